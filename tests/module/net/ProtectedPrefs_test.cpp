// Store values kept encrypted at rest, and the host parameters read through them.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/net/HttpRequestManager.h"
#include "module/net/ProtectedPrefs.h"
#include "platform/runtime/PlayerPrefs.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

class ProtectedPrefsTest : public testing::EngineTest {
 protected:
  fs::path KeyFile() const { return m_root / "persistent" / ProtectedPrefs::kKeyFileName; }

  static std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(ProtectedPrefsTest, AValueReadsBackButIsNeitherPlainNorRepeatedAtRest) {
  const std::string text = R"({"appSecret": "s3cr3t", "route": "Sablo"})";
  ASSERT_TRUE(ProtectedPrefs::SetString("parametersMap", text));
  const std::string first = PlayerPrefs::GetString("parametersMap");
  EXPECT_TRUE(ProtectedPrefs::IsProtected(first)) << first;
  EXPECT_EQ(first.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(ProtectedPrefs::GetString("parametersMap"), text);

  ASSERT_TRUE(ProtectedPrefs::SetString("parametersMap", text));
  EXPECT_NE(PlayerPrefs::GetString("parametersMap"), first) << "each value gets its own nonce";
  EXPECT_EQ(HttpRequestManager::ReadParameterText(true), text);

  ASSERT_TRUE(ProtectedPrefs::SetString("empty", ""));
  EXPECT_EQ(ProtectedPrefs::GetString("empty", "default"), "");
  EXPECT_EQ(ProtectedPrefs::GetString("never stored", "default"), "default");
}

TEST_F(ProtectedPrefsTest, TheKeyIsAnOwnerOnlyFileMadeOnceApartFromTheStore) {
  ASSERT_TRUE(ProtectedPrefs::SetString("a", "1"));
  EXPECT_EQ(ProtectedPrefs::KeyFilePath(), KeyFile().string());
  EXPECT_NE(KeyFile().string(), PlayerPrefs::StorePath());
  struct stat info {};
  ASSERT_EQ(::stat(KeyFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  const std::string key = Bytes(KeyFile());

  ASSERT_TRUE(ProtectedPrefs::SetString("b", "2"));
  EXPECT_EQ(Bytes(KeyFile()), key) << "the key is made once";
  for (const auto& entry : fs::directory_iterator(KeyFile().parent_path()))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  EXPECT_EQ(ProtectedPrefs::GetString("a"), "1");
}

TEST_F(ProtectedPrefsTest, AValueThatDoesNotDecryptReadsAsEmptyWithAnError) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& key_file);
  };
  const Case cases[] = {
      {"another installation's key", [](const fs::path& key) { testing::WriteFile(key, std::string(32, 'k')); }},
      {"a damaged key file", [](const fs::path& key) { testing::WriteFile(key, "short"); }},
      {"no key file", [](const fs::path& key) { fs::remove(key); }},
      {"a damaged value",
       [](const fs::path&) {
         std::string stored = PlayerPrefs::GetString("parametersMap");
         stored[stored.size() / 2] = stored[stored.size() / 2] == 'A' ? 'B' : 'A';
         PlayerPrefs::SetString("parametersMap", stored);
       }},
      {"a value that is not Base64",
       [](const fs::path&) { PlayerPrefs::SetString("parametersMap", std::string(ProtectedPrefs::kPrefix) + "**"); }},
      {"a value moved from another key",
       [](const fs::path&) {
         ProtectedPrefs::SetString("other", R"({"route": "Tavimor"})");
         PlayerPrefs::SetString("parametersMap", PlayerPrefs::GetString("other"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(KeyFile());
    ASSERT_TRUE(ProtectedPrefs::SetString("parametersMap", R"({"route": "Sablo", "appSecret": "s3cr3t"})"));
    c.spoil(KeyFile());
    const std::size_t errors = LinesOf(LogType::Error).size();
    EXPECT_EQ(ProtectedPrefs::GetString("parametersMap"), "");
    ASSERT_EQ(LinesOf(LogType::Error).size(), errors + 1);
    const std::string message = LinesOf(LogType::Error).back().message;
    EXPECT_NE(message.find("parametersMap"), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
    // The host parameters read nothing rather than fail.
    EXPECT_EQ(HttpRequestManager::ReadParameterText(true), "");
  }
}

TEST_F(ProtectedPrefsTest, AnUnusableKeyFileIsSetAsideAndAFreshKeyTakesOver) {
  const std::string cases[] = {"", "short", std::string(33, 'k')};
  for (const std::string& damaged : cases) {
    SCOPED_TRACE(std::to_string(damaged.size()) + "-byte key file");
    fs::remove_all(KeyFile().parent_path());
    ASSERT_TRUE(ProtectedPrefs::SetString("parametersMap", R"({"route": "Sablo", "appSecret": "s3cr3t"})"));
    testing::WriteFile(KeyFile(), damaged);
    const std::size_t errors = LinesOf(LogType::Error).size();

    // Storing works again at once, under a new key; the old file is kept, byte for byte.
    ASSERT_TRUE(ProtectedPrefs::SetString("parametersMap", R"({"route": "Tavimor"})"));
    EXPECT_EQ(ProtectedPrefs::GetString("parametersMap"), R"({"route": "Tavimor"})");
    EXPECT_EQ(fs::file_size(KeyFile()), 32u);
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(KeyFile().parent_path()))
      if (entry.path().filename().string().starts_with(std::string(ProtectedPrefs::kKeyFileName) + ".damaged-"))
        aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Bytes(aside[0]), damaged);
    EXPECT_TRUE(Logged(LogType::Warning, "set aside"));
    EXPECT_EQ(LinesOf(LogType::Error).size(), errors) << "a recovered key is no error";
  }
}

TEST_F(ProtectedPrefsTest, ReadingWithAnUnusableKeyFileFindsNothingAndTheNextStoreRecovers) {
  ASSERT_TRUE(ProtectedPrefs::SetString("parametersMap", R"({"route": "Sablo"})"));
  testing::WriteFile(KeyFile(), "");
  EXPECT_EQ(ProtectedPrefs::GetString("parametersMap", "none"), "none");
  EXPECT_TRUE(Logged(LogType::Error, "was damaged and has been set aside"));
  EXPECT_FALSE(fs::exists(KeyFile()));
  EXPECT_EQ(HttpRequestManager::ReadParameterText(true), "") << "the encrypted text is simply absent";
  ASSERT_TRUE(ProtectedPrefs::SetString("parametersMap", R"({"route": "Tavimor"})"));
  EXPECT_EQ(ProtectedPrefs::GetString("parametersMap"), R"({"route": "Tavimor"})");
}

TEST_F(ProtectedPrefsTest, AStoreThatCannotHoldTheKeyRefusesToStore) {
  ASSERT_TRUE(ProtectedPrefs::SetString("parametersMap", "kept"));
  // A directory where the key file should be: no key can be read or made.
  fs::remove(KeyFile());
  fs::create_directories(KeyFile());
  EXPECT_FALSE(ProtectedPrefs::SetString("parametersMap", "new"));
  EXPECT_TRUE(Logged(LogType::Error, "cannot store 'parametersMap'"));
  EXPECT_TRUE(ProtectedPrefs::IsProtected(PlayerPrefs::GetString("parametersMap"))) << "the previous value stays";
}

TEST_F(ProtectedPrefsTest, APlainValueFromBeforeIsReadAsItIs) {
  PlayerPrefs::SetString("parametersMap", R"({"route": "Tavimor"})");
  EXPECT_EQ(ProtectedPrefs::GetString("parametersMap"), R"({"route": "Tavimor"})");
  EXPECT_TRUE(LinesOf(LogType::Error).empty());
  EXPECT_FALSE(fs::exists(KeyFile())) << "reading makes no key";
}

}  // namespace
}  // namespace sandtray
