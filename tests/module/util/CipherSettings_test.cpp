#include "module/util/CipherSettings.h"

#include <string>

#include <gtest/gtest.h>

#include "module/util/CryptoError.h"
#include "platform/runtime/Engine.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

TEST(CipherSettingsTest, ReadsTheKeysAndFallsBackToTheDesKeyForScripts) {
  const auto full = CipherSettings::Parse(
      R"({"other": 1, "ciphers": {"aesKey": "A1b2C3d4E5f6G7h8", "desKey": "Des0key1", "desIV": "Iv0vec12",
          "scriptKey": "Scr1pt00"}})");
  EXPECT_EQ(full.AesKey(), "A1b2C3d4E5f6G7h8");
  EXPECT_EQ(full.DesKey(), "Des0key1");
  EXPECT_EQ(full.DesIV(), "Iv0vec12");
  EXPECT_EQ(full.ScriptKey(), "Scr1pt00");
  EXPECT_EQ(CipherSettings::Parse(R"({"ciphers": {"desKey": "Des0key1"}})").ScriptKey(), "Des0key1");
}

TEST(CipherSettingsTest, MissingKeysAreReportedByNameWhenAskedFor) {
  const auto partial = CipherSettings::Parse(R"({"ciphers": {"desKey": "Des0key1"}})");
  EXPECT_EQ(partial.DesKey(), "Des0key1");
  struct Case {
    const char* name;
    const std::string& (CipherSettings::*get)() const;
    const char* json;
    const char* fragment;
  };
  const Case cases[] = {
      {"aesKey", &CipherSettings::AesKey, R"({"ciphers": {"desKey": "Des0key1"}})", "'ciphers.aesKey' is not set"},
      {"desIV", &CipherSettings::DesIV, R"({"ciphers": {"desKey": "Des0key1"}})", "'ciphers.desIV' is not set"},
      {"desKey", &CipherSettings::DesKey, R"({})", "'ciphers.desKey' is not set"},
      {"scriptKey", &CipherSettings::ScriptKey, R"({"ciphers": {}})", "'ciphers.scriptKey' (or 'ciphers.desKey')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto settings = CipherSettings::Parse(c.json);
    try {
      (settings.*c.get)();
      ADD_FAILURE() << "no error";
    } catch (const CryptoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

TEST(CipherSettingsTest, MalformedSettingsNameTheKeyButNeverTheValue) {
  struct Case {
    const char* json;
    const char* fragment;
    const char* secret;  // must not appear in the message
  };
  const Case cases[] = {
      {R"({"ciphers": {"aesKey": "Short1secret"}})", "'ciphers.aesKey' must be 16 ASCII letters or digits",
       "Short1secret"},
      {R"({"ciphers": {"aesKey": "Has-a-dash-16chr"}})", "'ciphers.aesKey' must be 16", "Has-a-dash-16chr"},
      {R"({"ciphers": {"desKey": "NineChars"}})", "'ciphers.desKey' must be 8", "NineChars"},
      {R"({"ciphers": {"desIV": "\u00e9\u00e9\u00e9\u00e9"}})", "'ciphers.desIV' must be 8", nullptr},
      {R"({"ciphers": {"scriptKey": "Sc ript1"}})", "'ciphers.scriptKey' must be 8", "Sc ript1"},
      {R"({"ciphers": {"desKey": 12345678}})", "'ciphers.desKey' must be a string", "12345678"},
      {R"({"ciphers": "Des0key1"})", "'ciphers' must be an object", "Des0key1"},
      {R"(["ciphers"])", "must be a JSON object", nullptr},
      {R"({"ciphers": {"desKey": "Des0key1")", "not valid JSON", "Des0key1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      CipherSettings::Parse(c.json);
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

TEST(CipherSettingsTest, CurrentNeedsARunningEngine) {
  ASSERT_EQ(Engine::TryCurrent(), nullptr);
  EXPECT_THROW(CipherSettings::Current(), CryptoError);
}

class CipherSettingsEngineTest : public testing::EngineTest {
 protected:
  void Configure(EngineSettings& settings) override {
    settings.settings_json = R"({"ciphers": {"aesKey": "Engine0Aes0Key16", "desKey": "EngDes08", "desIV": "EngIv008"}})";
  }
};

TEST_F(CipherSettingsEngineTest, CurrentReadsTheEngineSettings) {
  const auto settings = CipherSettings::Current();
  EXPECT_EQ(settings.AesKey(), "Engine0Aes0Key16");
  EXPECT_EQ(settings.DesIV(), "EngIv008");
  EXPECT_EQ(settings.ScriptKey(), "EngDes08");
}

}  // namespace
}  // namespace sandtray
