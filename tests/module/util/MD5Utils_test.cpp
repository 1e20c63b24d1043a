/*
 * Compares the MD5 helpers for files, text, bytes and streams with the md5sum program run on the
 * same content. The fixture writes inputs under the engine test's root directory, and its log
 * records show which messages a call produced. Missing paths and empty text give an empty string
 * with an ordinary log line, while unreadable streams throw CryptoError. FileIsUpdate is checked
 * against md5sum's digests too, including the empty digest of a missing file.
 */
#include "module/util/MD5Utils.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/util/CryptoError.h"
#include "tests/module/util/CryptoPeers.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using testing::PatternBytes;
using testing::Quote;
using testing::RunPeer;

class MD5UtilsTest : public testing::EngineTest {
 protected:
  // md5sum's digest of the file.
  std::string Md5sum(const std::filesystem::path& path) {
    const auto result = RunPeer("md5sum " + Quote(path));
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(result.status, 0);
    return result.out.substr(0, 32);
  }

  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    const auto path = m_root / name;
    testing::WriteBytes(path, bytes);
    return path;
  }
};

TEST_F(MD5UtilsTest, EveryInputFormMatchesMd5sum) {
  // The explicit length 10 keeps the embedded NUL and what follows it. The pattern sizes place the
  // end of the data on, just past and far beyond the 64 KiB mark.
  const std::string contents[] = {"a",
                                  "The quick brown fox jumps over the lazy dog",
                                  "\xE6\xB2\x99\xE7\x9B\x98\xE4\xB8\x96\xE7\x95\x8C",
                                  std::string("nul\0inside", 10),
                                  PatternBytes(64 * 1024, 1),
                                  PatternBytes(64 * 1024 + 1, 2),
                                  PatternBytes(200000, 3)};
  int index = 0;
  for (const auto& content : contents) {
    SCOPED_TRACE(std::to_string(content.size()) + " bytes");
    const auto path = Write("file" + std::to_string(index++) + ".bin", content);
    const std::string expected = Md5sum(path);
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(MD5Utils::GetMD5FromFile(path.string()), expected);
    // GetMD5 with a type must agree with the specific method for that kind of input, so both are
    // called on the same data.
    EXPECT_EQ(MD5Utils::GetMD5(path.string(), MD5Type::FromFile), expected);
    EXPECT_EQ(MD5Utils::GetMD5FromContent(content), expected);
    EXPECT_EQ(MD5Utils::GetMD5(content, MD5Type::FromContent), expected);
    EXPECT_EQ(MD5Utils::GetMD5FormByte(testing::ToBytes(content)), expected);
    std::ifstream stream(path, std::ios::binary);
    EXPECT_EQ(MD5Utils::GetMD5FromStream(stream), expected);
    EXPECT_FALSE(stream.is_open());
  }
}

TEST_F(MD5UtilsTest, EmptyFilesAndBytesHaveTheirDigestButEmptyTextHasNone) {
  const auto path = Write("empty.bin", "");
  EXPECT_EQ(MD5Utils::GetMD5FromFile(path.string()), Md5sum(path));
  EXPECT_EQ(MD5Utils::GetMD5FormByte({}), Md5sum(path));
  // The text form disagrees with the byte form on empty input, so one must not be swapped for the
  // other where the input may be empty.
  EXPECT_EQ(MD5Utils::GetMD5FromContent(""), "");
  EXPECT_TRUE(Logged(LogType::Log, "content to digest is empty"));
}

TEST_F(MD5UtilsTest, StreamDigestStartsAtTheReadPosition) {
  const std::string content = PatternBytes(100000, 4);
  const auto path = Write("whole.bin", content);
  // The tail file holds the 87655 bytes from offset 12345 on, which is what the stream still has
  // to give after the seek.
  const auto tail = Write("tail.bin", content.substr(12345));
  std::ifstream stream(path, std::ios::binary);
  stream.seekg(12345);
  EXPECT_EQ(MD5Utils::GetMD5FromStream(stream), Md5sum(tail));
  EXPECT_FALSE(stream.is_open());
}

TEST_F(MD5UtilsTest, MissingFilesAndDirectoriesGiveEmptyTextAndAMessage) {
  const std::string missing = (m_root / "no such file.bin").string();
  EXPECT_EQ(MD5Utils::GetMD5FromFile(missing), "");
  EXPECT_TRUE(Logged(LogType::Log, "does not exist: " + missing));
  // A directory is treated as a missing file, with the same message.
  EXPECT_EQ(MD5Utils::GetMD5(m_root.string(), MD5Type::FromFile), "");
  EXPECT_TRUE(Logged(LogType::Log, "does not exist: " + m_root.string()));
  EXPECT_EQ(MD5Utils::GetMD5("", MD5Type::FromFile), "");
  EXPECT_EQ(MD5Utils::GetMD5("content", static_cast<MD5Type>(2)), "");
  // None of these cases may log at Error level; a missing file counts as an ordinary outcome.
  EXPECT_TRUE(LinesOf(LogType::Error).empty());
}

TEST_F(MD5UtilsTest, StreamsThatCannotBeReadThrowAndAreClosed) {
  std::ifstream closed;
  EXPECT_THROW(MD5Utils::GetMD5FromStream(closed), CryptoError);
  std::ifstream directory(m_root, std::ios::binary);  // opens, but every read fails
  ASSERT_TRUE(directory.is_open());
  // Caught by hand, because the message is checked as well as the type.
  try {
    MD5Utils::GetMD5FromStream(directory);
    ADD_FAILURE() << "a failed read gave a digest";
  } catch (const CryptoError& e) {
    EXPECT_NE(std::string(e.what()).find("reading the stream failed"), std::string::npos) << e.what();
  }
  // The stream must be closed on the throwing path too.
  EXPECT_FALSE(directory.is_open());
}

TEST_F(MD5UtilsTest, FileIsUpdateIsTrueOnlyWhenTheDigestDiffers) {
  const auto path = Write("data.txt", "version 1");
  const std::string digest = Md5sum(path);
  std::string upper = digest;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string missing = (m_root / "missing.txt").string();
  struct Case {
    std::string str;
    std::string expected_digest;
    MD5Type type;
    bool changed;
  };
  // The near-miss digests differ by one final digit or one trailing blank. A missing file has the
  // empty digest, so against a stored digest it counts as changed and against an empty one as
  // unchanged.
  const Case cases[] = {
      {path.string(), digest, MD5Type::FromFile, false},
      {path.string(), upper, MD5Type::FromFile, false},  // letter case does not count
      {path.string(), digest.substr(0, 31) + (digest[31] == '0' ? "1" : "0"), MD5Type::FromFile, true},
      {path.string(), digest + " ", MD5Type::FromFile, true},
      {path.string(), "", MD5Type::FromFile, true},
      {"version 1", upper, MD5Type::FromContent, false},
      {"version 2", digest, MD5Type::FromContent, true},
      {missing, digest, MD5Type::FromFile, true},
      {missing, "", MD5Type::FromFile, false},
      {"", "", MD5Type::FromContent, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.str + " against '" + c.expected_digest + "'");
    EXPECT_EQ(MD5Utils::FileIsUpdate(c.str, c.expected_digest, c.type), c.changed);
  }
}

}  // namespace
}  // namespace sandtray
