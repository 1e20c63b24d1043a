/*
 * Compares HashUtil's SHA-1 digests of text, bytes and streams with those of the sha1sum program,
 * run on a file holding the same content. The fixture owns a scratch directory for those files and
 * removes it after each test. Stream digests begin at the current read position and leave the
 * stream closed. Hex formatting is tested separately with fixed byte lists.
 */
#include "module/util/HashUtil.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "module/util/CryptoError.h"
#include "tests/module/util/CryptoPeers.h"

namespace sandtray {
namespace {

using testing::PatternBytes;
using testing::Quote;
using testing::RunPeer;

class HashUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    m_dir = std::filesystem::temp_directory_path() / ("sandtray-hash-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // sha1sum's digest of `bytes`, upper-cased.
  std::string Sha1sum(const std::string& bytes) {
    const auto path = m_dir / "peer.bin";
    testing::WriteBytes(path, bytes);
    // sha1sum prints 40 hex digits followed by the file name; the cut keeps the digits.
    auto out = RunPeer("sha1sum " + Quote(path)).out.substr(0, 40);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }

  std::filesystem::path m_dir;
};

TEST_F(HashUtilTest, TextBytesAndStreamsMatchSha1sumInUpperCase) {
  // The explicit length of 3 is needed because the text starts with a NUL, where a plain literal
  // conversion would stop. The pattern sizes lie one byte under 64 KiB and well beyond it.
  const std::string contents[] = {"",
                                  "http://example.invalid/avatar/12.png",
                                  "\xE6\xB2\x99\xE7\x9B\x98 UTF-8 path",
                                  std::string("\0\x01\xff", 3),
                                  PatternBytes(64 * 1024 - 1, 5),
                                  PatternBytes(300000, 6)};
  for (const auto& content : contents) {
    SCOPED_TRACE(std::to_string(content.size()) + " bytes");
    const std::string expected = Sha1sum(content);
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(HashUtil::Get(content), expected);
    EXPECT_EQ(HashUtil::Get(testing::ToBytes(content)), expected);
    const auto path = m_dir / "input.bin";
    testing::WriteBytes(path, content);
    std::ifstream stream(path, std::ios::binary);
    EXPECT_EQ(HashUtil::Get(stream), expected);
    EXPECT_FALSE(stream.is_open());
  }
}

TEST_F(HashUtilTest, StreamDigestCoversOnlyTheRest) {
  const std::string content = PatternBytes(5000, 7);
  const auto path = m_dir / "input.bin";
  testing::WriteBytes(path, content);
  std::ifstream stream(path, std::ios::binary);
  stream.seekg(4999);
  EXPECT_EQ(HashUtil::Get(stream), Sha1sum(content.substr(4999)));
  // A stream that was never opened must throw instead of passing as empty content.
  std::ifstream closed;
  EXPECT_THROW(HashUtil::Get(closed), CryptoError);
}

TEST(HashUtilHexTest, ToHexStringWritesTwoUpperCaseDigitsPerByte) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* hex;
  };
  // The bytes 0x0F and 0x09 check that a leading zero digit is kept.
  const Case cases[] = {
      {{}, ""},
      {{0x00}, "00"},
      {{0x0F, 0xA0, 0xFF, 0x5C, 0x09}, "0FA0FF5C09"},
  };
  for (const auto& c : cases) EXPECT_EQ(HashUtil::ToHexString(c.bytes), c.hex);
}

}  // namespace
}  // namespace sandtray
