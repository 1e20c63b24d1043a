/*
 * Checks how settings given as JSON text are looked up by dotted path with a wanted type, and what
 * is reported when a key is missing or has another type. The fixtures override Configure to put a
 * text, or settings already read, into the engine's start settings; their tests then look keys up
 * through Settings::Current. Parse errors and lookups with no engine running are tested without a
 * fixture.
 */
#include "platform/runtime/Settings.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Some values are there to fail a lookup: "count" has a fraction, 1e300 is whole but too large for
// an int, and "flag" is the text "true", not a boolean.
constexpr const char* kSettings = R"({
  "content": {"releaseBase": "https://res.example.com/", "retries": 3, "ratio": 0.5, "fast": true,
              "whole": 2.0, "nested": {"deep": "yes"}},
  "signing": {"secret": "s3cr3t-value"},
  "count": 12.5, "big": 1e300, "flag": "true", "list": [1, 2]
})";

class SettingsTest : public testing::EngineTest {
 protected:
  void Configure(EngineSettings& settings) override { settings.settings_json = kSettings; }

  std::vector<std::string> Warnings() const {
    std::vector<std::string> lines;
    for (const auto& line : logs)
      if (line.type == LogType::Warning) lines.push_back(line.message);
    return lines;
  }
};

TEST_F(SettingsTest, TypedLookupsByDottedPathReadTheEngineSettings) {
  const Settings& settings = Settings::Current();
  EXPECT_EQ(settings.GetString("content.releaseBase"), "https://res.example.com/");
  EXPECT_EQ(settings.GetInt("content.retries"), 3);
  EXPECT_EQ(settings.GetInt("content.whole"), 2);  // a whole number written with a fraction
  EXPECT_EQ(settings.GetDouble("content.ratio"), 0.5);
  EXPECT_EQ(settings.GetDouble("content.retries"), 3.0);
  EXPECT_EQ(settings.GetBool("content.fast"), true);
  EXPECT_EQ(settings.GetString("content.nested.deep"), "yes");

  // Paths on the nested object are relative to it, while KeyName gives the path from the root,
  // which is also what its warnings show.
  const std::optional<Settings> content = settings.GetObject("content");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->GetInt("retries"), 3);
  EXPECT_EQ(content->GetString("nested.deep"), "yes");
  EXPECT_EQ(content->KeyName("nested.deep"), "content.nested.deep");
  EXPECT_TRUE(settings.GetObject(""));
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(SettingsTest, MissingOrMistypedKeysAreEmptyAndWarnedOnceByNameWithoutTheValue) {
  const Settings& settings = Settings::Current();
  struct Case {
    std::function<bool()> empty;  // true when the lookup gave nothing
    const char* warning;
  };
  // The lambdas negate the returned optional, not the value inside it, so a boolean false would
  // not count as empty. Each case uses its own key, because a repeated lookup gives no second
  // warning.
  const Case cases[] = {
      {[&] { return !settings.GetString("content.testBase"); }, "key 'content.testBase' is not set (expected a text)"},
      {[&] { return !settings.GetInt("count"); }, "key 'count' is a number that is not a whole number in range"},
      {[&] { return !settings.GetInt("big"); }, "key 'big' is a number that is not a whole number in range"},
      {[&] { return !settings.GetBool("flag"); }, "key 'flag' is a text, expected true or false"},
      {[&] { return !settings.GetString("signing"); }, "key 'signing' is an object, expected a text"},
      {[&] { return !settings.GetInt("signing.secret"); }, "key 'signing.secret' is a text, expected a whole number"},
      {[&] { return !settings.GetObject("list"); }, "key 'list' is an array, expected an object"},
      {[&] { return !settings.GetString("content.releaseBase.host"); },
       "'content.releaseBase' is a text, not an object"},
      {[&] { return !settings.GetObject("content")->GetDouble("nested.deep"); },
       "key 'content.nested.deep' is a text, expected a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    // Dropping the earlier lines makes the counts below belong to this case alone.
    logs.clear();
    EXPECT_TRUE(c.empty());
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_THAT(Warnings()[0], HasSubstr(c.warning));
    EXPECT_THAT(Warnings()[0], Not(HasSubstr("s3cr3t")));
    EXPECT_TRUE(c.empty());  // asked again: no second warning
    EXPECT_EQ(Warnings().size(), 1u);
  }
}

TEST_F(SettingsTest, FallbacksCoverMissingKeysSilentlyAndMistypedOnesWithAWarning) {
  const Settings& settings = Settings::Current();
  EXPECT_EQ(settings.GetInt("download.byteCap", 4096), 4096);
  EXPECT_EQ(settings.GetString("content.mirror", "none"), "none");
  EXPECT_EQ(settings.GetDouble("download.seconds", 1800.0), 1800.0);
  EXPECT_EQ(settings.GetBool("download.resume", true), true);
  // The key is present, so its value 3 wins over the fallback 9.
  EXPECT_EQ(settings.GetInt("content.retries", 9), 3);
  EXPECT_TRUE(Warnings().empty());

  // The text "true" is not converted: the result is the fallback false, and the wrong type is
  // still reported.
  EXPECT_EQ(settings.GetBool("flag", false), false);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_THAT(Warnings()[0], HasSubstr("key 'flag' is a text, expected true or false"));
}

TEST(SettingsParseTest, TextsThatAreNotOneObjectAreRefusedWithWhereAndWhy) {
  const std::pair<const char*, const char*> refused[] = {
      {"", "is not valid JSON: The document is empty. (line 1, column 1)"},
      {"{\"a\": 1,\n}", "is not valid JSON: Missing a name for object member. (line 2, column 1)"},
      {"[1]", "must be a JSON object, found an array"},
      {"\"text\"", "must be a JSON object, found a text"},
  };
  for (const auto& [text, fragment] : refused) {
    std::string error;
    EXPECT_FALSE(Settings::Parse(text, error)) << text;
    EXPECT_THAT(error, HasSubstr(fragment)) << text;
  }
  std::string deep = "{\"a\":";
  // One object and 1000 arrays make 1001 levels, above the limit of 512. The brackets are left
  // open, so the expected message shows that the depth is checked during reading, before the
  // missing ends are noticed.
  deep.append(1000, '[');
  std::string error;
  EXPECT_FALSE(Settings::Parse(deep, error));
  EXPECT_THAT(error, HasSubstr("nested deeper than 512 levels"));
}

class UnreadableSettingsTest : public testing::EngineTest {
 protected:
  // The text breaks off inside an object, so it cannot be parsed when the engine starts.
  void Configure(EngineSettings& settings) override { settings.settings_json = R"({"signing": {"secret": )"; }
};

TEST_F(UnreadableSettingsTest, TheEngineRunsWithEmptySettingsAndSaysWhy) {
  EXPECT_TRUE(Logged(LogType::Error, "Engine: the settings text is not valid JSON"));
  EXPECT_FALSE(Settings::Current().GetString("signing.secret"));
}

class ReadSettingsTest : public testing::EngineTest {
 protected:
  void Configure(EngineSettings& settings) override {
    // What the C interface hands over: already read, so the text is not read again.
    settings.settings_json = "not read again";
    settings.parsed_settings = testing::ParseSettings(R"({"content": {"releaseBase": "http://given/"}})");
  }
};

TEST_F(ReadSettingsTest, SettingsReadBeforeStartAreTakenAsTheyAre) {
  EXPECT_EQ(Settings::Current().GetString("content.releaseBase"), "http://given/");
  // The text set in Configure is not JSON, so reading it would have logged an error like the one
  // expected in UnreadableSettingsTest.
  EXPECT_FALSE(Logged(LogType::Error, "settings"));
}

TEST(SettingsWithoutEngineTest, LookupsAreEmpty) {
  // An engine left running by an earlier test would make the lookups below read its settings, so
  // the test ends here if there is one.
  ASSERT_EQ(Engine::TryCurrent(), nullptr);
  EXPECT_FALSE(Settings::Current().GetString("content.releaseBase"));
  EXPECT_EQ(Settings::Current().GetInt("a.b", 7), 7);
}

}  // namespace
}  // namespace sandtray
