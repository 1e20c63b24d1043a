/*
 * Exercises how cipher keys are read from the "ciphers" part of the settings JSON. Building a
 * CipherSettings from bad or incomplete JSON raises nothing; each getter checks its own key when
 * called and throws CryptoError, naming the key but leaving out its value. Most tests feed JSON
 * text straight in through View, and the last ones go through Current, which takes the running
 * engine's settings.
 */
#include "module/util/CipherSettings.h"

#include <string>

#include <gtest/gtest.h>

#include "module/util/CryptoError.h"
#include "platform/runtime/Engine.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

CipherSettings View(std::string_view settings_json) {
  return CipherSettings::From(testing::ParseSettings(settings_json));
}

TEST(CipherSettingsTest, ReadsTheKeysAndFallsBackToTheDesKeyForScripts) {
  const auto full = View(
      R"({"other": 1, "ciphers": {"aesKey": "A1b2C3d4E5f6G7h8", "desKey": "Des0key1", "desIV": "Iv0vec12",
          "scriptKey": "Scr1pt00"}})");
  EXPECT_EQ(full.AesKey(), "A1f7C8v4E5h8X5n1");
  EXPECT_EQ(full.DesKey(), "Des0key1");
  EXPECT_EQ(full.DesIV(), "Iv0vec12");
  EXPECT_EQ(full.ScriptKey(), "Scr1pt00");
  // With no scriptKey at all the DES key stands in; a scriptKey that is present but malformed is
  // refused instead, as a later case shows.
  EXPECT_EQ(View(R"({"ciphers": {"desKey": "Des0key1"}})").ScriptKey(), "Des0key1");
}

TEST(CipherSettingsTest, MissingKeysAreReportedByNameWhenAskedFor) {
  const auto partial = View(R"({"ciphers": {"desKey": "Des0key1"}})");
  EXPECT_EQ(partial.DesKey(), "Des0key1");
  struct Case {
    const char* name;
    // Points at the getter to call, so that one loop can ask each row's JSON for a different key.
    std::string (CipherSettings::*get)() const;
    const char* json;
    const char* fragment;
  };
  const Case cases[] = {
      {"aesKey", &CipherSettings::AesKey, R"({"ciphers": {"desKey": "Des0key1"}})", "'ciphers.aesKey' is not set"},
      {"desIV", &CipherSettings::DesIV, R"({"ciphers": {"desKey": "Des0key1"}})", "'ciphers.desIV' is not set"},
      {"desKey", &CipherSettings::DesKey, R"({})", "'ciphers.desKey' is not set"},
      {"scriptKey", &CipherSettings::ScriptKey, R"({"ciphers": {}})", "'ciphers.scriptKey' (or 'ciphers.desKey')"},
      // A value of the wrong JSON type counts as not set (the settings reader logs its type).
      {"desKey a number", &CipherSettings::DesKey, R"({"ciphers": {"desKey": 12345678}})", "'ciphers.desKey' is not set"},
      {"ciphers a text", &CipherSettings::AesKey, R"({"ciphers": "Des0key1"})", "'ciphers.aesKey' is not set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built outside the try block, so an exception from here would fail the test rather than pass
    // for the getter's error.
    const auto settings = View(c.json);
    try {
      (settings.*c.get)();
      ADD_FAILURE() << "no error";
    } catch (const CryptoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

TEST(CipherSettingsTest, MalformedKeysNameTheKeyButNeverTheValue) {
  struct Case {
    const char* json;
    std::string (CipherSettings::*get)() const;
    const char* fragment;
    const char* secret;  // must not appear in the message
  };
  const Case cases[] = {
      {R"({"ciphers": {"aesKey": "Short1secret"}})", &CipherSettings::AesKey,
       "'ciphers.aesKey' must be 16 ASCII letters or digits", "Short1secret"},
      {R"({"ciphers": {"aesKey": "Has-a-dash-16chr"}})", &CipherSettings::AesKey, "'ciphers.aesKey' must be 16",
       "Has-a-dash-16chr"},
      {R"({"ciphers": {"desKey": "NineChars"}})", &CipherSettings::DesKey, "'ciphers.desKey' must be 8", "NineChars"},
      {R"({"ciphers": {"desIV": "\u00e9\u00e9\u00e9\u00e9"}})", &CipherSettings::DesIV, "'ciphers.desIV' must be 8",
       nullptr},
      // A malformed script key is refused, not passed over for the DES key.
      {R"({"ciphers": {"scriptKey": "Sc ript1", "desKey": "Des0key1"}})", &CipherSettings::ScriptKey,
       "'ciphers.scriptKey' must be 8", "Sc ript1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      (View(c.json).*c.get)();
      ADD_FAILURE() << "accepted";
    } catch (const CryptoError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
      if (c.secret) {
        EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
      }
    }
  }
}

TEST(CipherSettingsTest, WithoutARunningEngineNoKeyIsSet) {
  // An engine left running would supply its own settings and make the check below meaningless.
  ASSERT_EQ(Engine::TryCurrent(), nullptr);
  EXPECT_THROW(CipherSettings::Current().AesKey(), CryptoError);
}

class CipherSettingsEngineTest : public testing::EngineTest {
 protected:
  void Configure(EngineSettings& settings) override {
    settings.settings_json = R"({"ciphers": {"aesKey": "Engine0Aes0Key16", "desKey": "EngDes08", "desIV": "EngIv008"}})";
  }
};

TEST_F(CipherSettingsEngineTest, CurrentReadsTheEngineSettings) {
  const auto settings = CipherSettings::Current();
  EXPECT_EQ(settings.AesKey(), "Enuugh7Nay8Mhw13");
  EXPECT_EQ(settings.DesIV(), "EngIv008");
  // The engine's JSON has no scriptKey, so the fallback to desKey applies here too.
  EXPECT_EQ(settings.ScriptKey(), "EngDes08");
}

}  // namespace
}  // namespace sandtray
