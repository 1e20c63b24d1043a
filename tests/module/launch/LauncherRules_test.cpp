// The launcher's rules that need no scene: progress texts, the loading style, which version
// texts may name a file, and the content server's base addresses.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/launch/ContentSettings.h"
#include "module/launch/LoadSceneManager.h"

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

TEST(ContentSettingsTest, BasesAreReadWithATrailingSlashAndBadValuesNamed) {
  const ContentSettings both = ContentSettings::Parse(
      R"({"content": {"releaseBase": "https://res.example.com/master", "testBase": "https://cos.example.com/test/"}})");
  EXPECT_EQ(both.Base(true), "https://res.example.com/master/");
  EXPECT_EQ(both.Base(false), "https://cos.example.com/test/");

  const ContentSettings limited = ContentSettings::Parse(R"({"downloads": {"maxBytes": 4096, "timeLimitSeconds": 9}})");
  EXPECT_EQ(limited.downloadMaxBytes(), 4096u);
  EXPECT_EQ(limited.downloadTimeLimitSeconds(), 9);

  const ContentSettings none = ContentSettings::Parse(R"({"signing": {}})");
  EXPECT_EQ(none.downloadMaxBytes(), std::uint64_t{1} << 30);
  EXPECT_EQ(none.downloadTimeLimitSeconds(), 30 * 60);
  try {
    none.Base(true);
    ADD_FAILURE() << "an unset base was returned";
  } catch (const ContentSettingsError& error) {
    EXPECT_NE(std::string(error.what()).find("content.releaseBase"), std::string::npos) << error.what();
  }

  const std::pair<const char*, const char*> malformed[] = {
      {"[1]", "must be a JSON object"},
      {"{", "not valid JSON"},
      {R"({"content": "http://x/"})", "'content' must be an object"},
      {R"({"content": {"releaseBase": 5}})", "content.releaseBase"},
      {R"({"content": {"testBase": ""}})", "content.testBase"},
      {R"({"downloads": 5})", "'downloads' must be an object"},
      {R"({"downloads": {"maxBytes": 0}})", "downloads.maxBytes"},
      {R"({"downloads": {"maxBytes": -1}})", "downloads.maxBytes"},
      {R"({"downloads": {"timeLimitSeconds": 1.5}})", "downloads.timeLimitSeconds"},
      {R"({"downloads": {"timeLimitSeconds": 4294967296}})", "downloads.timeLimitSeconds"},
  };
  for (const auto& [text, fragment] : malformed) {
    try {
      ContentSettings::Parse(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const ContentSettingsError& error) {
      EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << text << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace sandtray
