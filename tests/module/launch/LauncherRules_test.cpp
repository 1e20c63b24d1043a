// The launcher's rules that need no scene: progress texts, the loading style, which version
// texts may name a file, and the content server's base addresses.
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "module/launch/ContentSettings.h"
#include "module/launch/LoadSceneManager.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

TEST(LauncherProgressTest, LabelsShowTheWholePercentAndASceneLoadStopsAt99) {
  struct Case {
    float progress;
    const char* download;  // DownloadProgressText
    float bar;             // LoadProgressBarValue
    const char* load;      // LoadProgressText
  };
  const Case cases[] = {
      {0.0f, "0%", 0.0f, "0%"},
      {0.5f, "50%", 0.5f, "50%"},
      {0.899f, "89%", 0.899f, "89%"},
      {0.9f, "90%", 1.0f, "99%"},
      {0.905f, "90%", 1.0f, "99%"},
      {0.999f, "99%", 1.0f, "99%"},
      {1.0f, "100%", 1.0f, "99%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    EXPECT_EQ(LoadSceneManager::DownloadProgressText(c.progress), c.download);
    EXPECT_FLOAT_EQ(LoadSceneManager::LoadProgressBarValue(c.progress), c.bar);
    EXPECT_EQ(LoadSceneManager::LoadProgressText(c.progress), c.load);
  }
  EXPECT_EQ(LoadSceneManager::DownloadProgressText(-0.5f), "0%");
  EXPECT_EQ(LoadSceneManager::DownloadProgressText(std::numeric_limits<float>::quiet_NaN()), "0%");
}

TEST(LauncherStyleTest, TheNewLoadingStyleFollowsTheOpeningPage) {
  struct Case {
    const char* product;
    const char* from;
    const char* path;
    bool expected;
  };
  const Case cases[] = {
      {"Sablo", "message", "", true},
      {"Sablo", "mine_page", "", true},
      {"Sablo", "hepan_dialog", "", true},
      {"Sablo", "H5", "/sab_lo/playbox", true},
      {"Sablo", "H5", "/sab_lo/playbox/", false},
      {"Sablo", "H5", "", false},
      {"Sablo", "", "", false},
      {"Sablo", "Message", "", false},
      {"SabloLive", "", "", true},
      {"SabloLive", "message", "", false},
      {"SabloLive", "H5", "/sab_lo/playbox", false},
      {"Tavimor", "message", "", false},
      {"Tavimor", "", "", false},
      {"Other", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " from '" + c.from + "' path '" + c.path + "'");
    EXPECT_EQ(LoadSceneManager::IsNewLoadingStyle(c.product, c.from, c.path), c.expected);
  }
}

TEST(LauncherVersionTest, OnlyVersionTextsThatStayInsideOneFileNameAreAccepted) {
  const std::vector<std::string> accepted = {
      "12", "1.8.1", "2024-06-01_rc 2", "版本12", std::string(64, '9'), ""};
  for (const std::string& version : accepted)
    EXPECT_EQ(LoadSceneManager::VersionRefusal(version), "") << ::testing::PrintToString(version);
  // 64 characters of three bytes each are still 64 characters.
  std::string wide;
  for (int i = 0; i < 64; ++i) wide += "版";
  EXPECT_EQ(LoadSceneManager::VersionRefusal(wide), "");
  EXPECT_NE(LoadSceneManager::VersionRefusal(wide + "版"), "");

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"a/b", "path separator"},     {"a\\b", "path separator"},    {"..", "\"..\""},
      {"1..2", "\"..\""},            {"12\n", "control character"}, {"\t12", "control character"},
      {std::string("1\0", 2), "NUL"}, {"1\x7f", "control character"}, {"1\xC2\x9F", "control character"},
      {std::string(65, '1'), "longer than 64 characters"},
  };
  for (const auto& [version, reason] : refused) {
    const std::string why = LoadSceneManager::VersionRefusal(version);
    EXPECT_NE(why.find(reason), std::string::npos) << ::testing::PrintToString(version) << ": " << why;
  }
}

TEST(ContentSettingsTest, BasesAreReadWithATrailingSlashAndUnusableOnesNamed) {
  const ContentSettings both = ContentSettings::From(testing::ParseSettings(
      R"({"content": {"releaseBase": "https://res.example.com/master", "testBase": "https://cos.example.com/test/"}})"));
  EXPECT_EQ(both.Base(true), "https://res.example.com/master/");
  EXPECT_EQ(both.Base(false), "https://cos.example.com/test/");

  const std::tuple<const char*, bool, const char*> unusable[] = {
      {R"({"signing": {}})", true, "content.releaseBase"},
      {R"({"content": "http://x/"})", true, "content.releaseBase"},
      {R"({"content": {"releaseBase": 5}})", true, "content.releaseBase"},
      {R"({"content": {"testBase": ""}})", false, "content.testBase"},
  };
  for (const auto& [text, release, key] : unusable) {
    try {
      ContentSettings::From(testing::ParseSettings(text)).Base(release);
      ADD_FAILURE() << "a base was returned from " << text;
    } catch (const ContentSettingsError& error) {
      EXPECT_NE(std::string(error.what()).find(std::string("'") + key + "' is not set"), std::string::npos)
          << text << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace sandtray
