// The launcher's rules that need no scene: progress texts, the loading style, which version
// texts may name a file, and the content server's base addresses.
#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "module/launch/ContentSettings.h"
#include "module/launch/LoadSceneManager.h"
#include "module/launch/SceneLayout.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

// Walks tables of inputs through static launcher functions and through settings objects built from
// short JSON texts, so no test here depends on another. In most tables a trace or a streamed text
// names the failing row. Where a refusal is expected, the message is checked as well as the
// result, because callers report that message. The rows sit mostly at the edges of a rule, such as
// 0.899 beside 0.9 or 64 characters beside 65, so a changed comparison shows up as one failing
// row.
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
  // Percentages are cut, not rounded: 0.899 reads 89% and 0.905 reads 90%. For a scene load the
  // bar is full from 0.9 on and the label stands at 99%, while the download label still reads 90%
  // there and reaches 100% at 1.0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    EXPECT_EQ(LoadSceneManager::DownloadProgressText(c.progress), c.download);
    EXPECT_FLOAT_EQ(LoadSceneManager::LoadProgressBarValue(c.progress), c.bar);
    EXPECT_EQ(LoadSceneManager::LoadProgressText(c.progress), c.load);
  }
  // Values outside the range show as 0%. The NaN needs its own guard, since converting NaN to an
  // integer is undefined in C++.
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
  // Matching is exact: "Message" with a capital and a path with a trailing slash do not count.
  // "H5" needs the path as well, and SabloLive turns the rule round, taking the new style for an
  // empty opening page and not for "message".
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

TEST(SceneLayoutTest, AVersionTextIsTrimmedAndThenOnlyPlainAsciiNamesAreAccepted) {
  // Only the exact texts "." and ".." name directories, so "..." and "1..2" are accepted. 64
  // characters is the longest accepted text; 65 is refused in the table below.
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"12", "12"},           {"12\n", "12"},     {"\r\n 1.8.1\t\r\n", "1.8.1"}, {"2024-06-01_rc2", "2024-06-01_rc2"},
      {"...", "..."},         {"1..2", "1..2"},   {std::string(64, '9'), std::string(64, '9')},
  };
  for (const auto& [text, version] : accepted) {
    std::string why;
    const auto read = SceneLayout::ReadVersion(text, why);
    // Stops the test on a refusal, because the next check dereferences the optional.
    ASSERT_TRUE(read.has_value()) << SceneLayout::Escaped(text) << ": " << why;
    EXPECT_EQ(*read, version);
  }

  // Each refusal names the text, escaped: the message itself is plain printable ASCII.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "\"\" is empty"},
      {" \n\t", "\" \\n\\t\" is empty"},
      {".", "names a directory"},
      {"..\n", "names a directory"},
      {std::string(65, '1'), "65 bytes long, more than 64"},
      {"\xEF\xBB\xBF" "12", "\"\\xef\\xbb\\xbf12\" holds \"\\xef\" at byte 0"},
      {"12\xE2\x80\xAE", "\\xe2"},                          // a bidi control
      {"1\xFF\x80", "\\xff"},                               // not UTF-8 at all
      {"版本12", "\\xe7"},
      {"%2e%2e", "holds \"%\""},
      {R"({"version": "12"})", "holds \"{\""},
      {"a/b", "holds \"/\""},
      {"a\\b", "holds \"\\\\\""},
      {std::string("1\0", 2), "\\x00"},
      {"1 2", "holds \" \" at byte 1"},
  };
  // Positions in the messages count bytes from 0, so the space in "1 2" is at byte 1. The text
  // with a NUL is built with an explicit length, as a plain literal would end before it.
  for (const auto& [text, fragment] : refused) {
    std::string why;
    EXPECT_FALSE(SceneLayout::ReadVersion(text, why).has_value()) << SceneLayout::Escaped(text);
    EXPECT_NE(why.find(fragment), std::string::npos) << SceneLayout::Escaped(text) << ": " << why;
    // Holds whether char is signed or not: a byte such as 0xEF is negative when signed and fails
    // the first comparison, otherwise it fails the second.
    EXPECT_TRUE(std::all_of(why.begin(), why.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << why;
  }
}

TEST(SceneLayoutTest, TheSceneDirectoryAndFileNamesAreOneDefinition) {
  EXPECT_EQ(SceneLayout::Directory("https://res.example.com/master/", "1.8.1"), "https://res.example.com/master/1.8.1/Scene/");
  // The base gets a slash when it lacks one, but an empty base gets none, which keeps the result
  // relative instead of starting at the root.
  EXPECT_EQ(SceneLayout::Directory("master", "1.8.1"), "master/1.8.1/Scene/");
  EXPECT_EQ(SceneLayout::Directory("", "1.8.1"), "1.8.1/Scene/");
  EXPECT_EQ(SceneLayout::BundleFile("mainscene_android", "12"), "mainscene_android_12");
  // A long text is cut in the message, with its size.
  EXPECT_EQ(SceneLayout::Escaped(std::string(100, 'a'), 4), "\"aaaa\"... (100 bytes)");
}

TEST(LauncherLeftOversTest, OnlyUnfinishedFilesBesideSceneBundlesOfGoneProcessesAreLeftOvers) {
  const std::string gone_pid = "999999999";  // above any pid the system hands out
  const std::string this_pid = std::to_string(::getpid());
  const std::vector<std::pair<std::string, bool>> names = {
      {"mainscene_android_12~received", true},
      {"mainscenesablo_ios_3~received.0123456789ab.part", true},
      {"mainscenesablolive_android_1.0123456789ab.part", true},
      {"mainscene_android_12.tmp-" + gone_pid + "-0", true},
      {"mainscene_android_12.tmp-" + this_pid + "-0", false},  // a conversion of this process
      {"mainscene_android_12.tmp-1-0", false},                  // pid 1 always runs
      {"mainscene_android_12", false},
      {"mainscene_android_12.part", false},
      {"other_bundle_12~received", false},
      {"playerprefs.json.tmp-" + gone_pid + "-0", false},
      {"avatar.0123456789ab.part", false},
  };
  // For ".tmp-<pid>-<n>" names the process id decides: a running process may still be writing its
  // file, so only a file of a process that is gone counts. The bundle name in front must match
  // too, which spares the files of other writers.
  for (const auto& [name, left_over] : names) EXPECT_EQ(LoadSceneManager::IsLeftOverFile(name), left_over) << name;
}

TEST(ContentSettingsTest, BasesAreReadWithATrailingSlashAndUnusableOnesNamed) {
  const ContentSettings both = ContentSettings::From(testing::ParseSettings(
      R"({"content": {"releaseBase": "https://res.example.com/master", "testBase": "https://cos.example.com/test/"}})"));
  EXPECT_EQ(both.Base(true), "https://res.example.com/master/");
  EXPECT_EQ(both.Base(false), "https://cos.example.com/test/");

  const ContentSettings limited =
      ContentSettings::From(testing::ParseSettings(R"({"downloads": {"maxBytes": 4096, "timeLimitSeconds": 9}})"));
  EXPECT_EQ(limited.downloadMaxBytes(), 4096u);
  EXPECT_EQ(limited.downloadTimeLimitSeconds(), 9);
  const ContentSettings none = ContentSettings::From(testing::ParseSettings(R"({"signing": {}})"));
  // With no "downloads" section the defaults apply: 2^30 bytes (1 GiB) and 1800 seconds.
  EXPECT_EQ(none.downloadMaxBytes(), std::uint64_t{1} << 30);
  EXPECT_EQ(none.downloadTimeLimitSeconds(), 30 * 60);
  const std::pair<const char*, const char*> bad_limits[] = {
      {R"({"downloads": {"maxBytes": 0}})", "downloads.maxBytes"},
      {R"({"downloads": {"maxBytes": -1}})", "downloads.maxBytes"},
      {R"({"downloads": {"maxBytes": "big"}})", "downloads.maxBytes"},
      {R"({"downloads": {"timeLimitSeconds": 1.5}})", "downloads.timeLimitSeconds"},
      {R"({"downloads": {"timeLimitSeconds": 4294967296}})", "downloads.timeLimitSeconds"},
  };
  for (const auto& [text, key] : bad_limits) {
    // Reading the settings must accept a bad limit; the error comes from the getter. This line is
    // therefore outside the try, where a throw would fail the test. 4294967296 is 2^32, which
    // would turn into 0 if it were cut to 32 bits.
    const ContentSettings settings = ContentSettings::From(testing::ParseSettings(text));
    try {
      // The casts give both branches the type void, so the getters need not return the same type.
      std::string(key) == "downloads.maxBytes" ? (void)settings.downloadMaxBytes() : (void)settings.downloadTimeLimitSeconds();
      ADD_FAILURE() << "a limit was returned from " << text;
    } catch (const ContentSettingsError& error) {
      EXPECT_NE(std::string(error.what()).find(key), std::string::npos) << text << ": " << error.what();
    }
  }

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
      // A missing section, a section of the wrong type, a number and an empty text all end in the
      // same message, which names the full key.
      EXPECT_NE(std::string(error.what()).find(std::string("'") + key + "' is not set"), std::string::npos)
          << text << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace sandtray
