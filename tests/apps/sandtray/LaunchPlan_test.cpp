// What `sandtray run --product` hands the launcher, and where it points the content bases.

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "apps/sandtray/LaunchPlan.h"
#include "apps/sandtray/RunSettings.h"
#include "module/ModuleTypes.h"
#include "module/launch/ContentSettings.h"
#include "platform/host/SecretMask.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// An empty file argument makes LaunchPlan::Make build its own demo text. The text is parsed and
// read by key, so the test does not depend on key order or spacing.
TEST(LaunchPlanTest, EachProductHasItsMainSceneAndADemoTextRoutedToIt) {
  RegisterModuleTypes();  // the module's secret names, which the masking below uses
  for (const auto& [product, scene] : {std::pair{"Tavimor", "MainScene"}, std::pair{"Sablo", "MainScene_Sablo"},
                                       std::pair{"SabloLive", "MainScene_SabloLive"}}) {
    SCOPED_TRACE(product);
    LaunchPlan plan;
    std::string error;
    ASSERT_TRUE(LaunchPlan::Make(product, "", plan, error)) << error;
    EXPECT_EQ(plan.main_scene, scene);
    rapidjson::Document document;
    document.Parse(plan.parameters.c_str());
    // A fatal check, because looking up a key in a rapidjson value that is not an object is an
    // assertion failure.
    ASSERT_TRUE(document.IsObject());
    EXPECT_STREQ(document["route"].GetString(), product);
    EXPECT_STREQ(document["from"].GetString(), "");
    // The demo secret is masked wherever the text is shown.
    EXPECT_THAT(SecretMask::Apply(plan.parameters), Not(HasSubstr(document["appSecret"].GetString())));
  }
  // Names must match exactly: another letter case, a trailing blank, an empty name and a scene
  // name in place of a product all give null.
  for (const char* name : {"sablo", "Sablo ", "", "MainScene"}) EXPECT_EQ(LaunchPlan::MainScene(name), nullptr) << name;
}

// Covers the other source of parameters, a file named by the caller. It must be a JSON object
// whose "route" is a text, and the text is then passed on without being rewritten.
TEST(LaunchPlanTest, AParameterFileIsTakenAsItIsWhenItRoutesToTheProduct) {
  const fs::path dir = fs::temp_directory_path() / ("sandtray-plan-" + std::to_string(::getpid()));
  const std::string text = R"({"route": "SabloLive", "from": "", "appSecret": "s"})";
  testing::WriteFile(dir / "host.json", text);
  LaunchPlan plan;
  std::string error;
  EXPECT_TRUE(LaunchPlan::Make("SabloLive", (dir / "host.json").string(), plan, error)) << error;
  // Parsing and writing the JSON again could change spacing or key order, so the comparison is
  // with the raw text.
  EXPECT_EQ(plan.parameters, text) << "the host's text goes over byte for byte";

  // The array holds an object with a fitting route, so only the type of the top level can be the
  // reason for the refusal.
  testing::WriteFile(dir / "array.json", R"([{"route": "Sablo"}])");
  EXPECT_FALSE(LaunchPlan::Make("Sablo", (dir / "array.json").string(), plan, error));
  EXPECT_THAT(error, HasSubstr("must be a JSON object"));
  testing::WriteFile(dir / "number.json", R"({"route": 5, "appSecret": "s3cr3t"})");
  EXPECT_FALSE(LaunchPlan::Make("Sablo", (dir / "number.json").string(), plan, error));
  EXPECT_THAT(error, HasSubstr("\"route\" is not a text"));
  // The error names the faulty key but must not quote the file, which also holds the secret.
  EXPECT_THAT(error, Not(HasSubstr("s3cr3t")));
  // The checks above are non-fatal EXPECTs, so this cleanup is reached even when one of them
  // fails.
  fs::remove_all(dir);
}

// SetContentBases edits settings_json in place: the old releaseBase is replaced, while "extra"
// beside it and the other top-level keys survive.
TEST(RunSettingsContentTest, TheContentBasesArePointedAtTheServerAndOtherKeysKept) {
  RunSettings settings;
  settings.settings_json =
      R"({"signing": {"secret": "x"}, "content": {"releaseBase": "https://old/master/", "extra": 1}, "n": [1]})";
  settings.SetContentBases("http://127.0.0.1:5000/master/", "http://127.0.0.1:5000/test/");
  // The result is read back through ContentSettings, so the keys written have to be the ones that
  // class reads. Base(true) gives the first argument and Base(false) the second.
  const ContentSettings content = ContentSettings::From(testing::ParseSettings(settings.settings_json));
  EXPECT_EQ(content.Base(true), "http://127.0.0.1:5000/master/");
  EXPECT_EQ(content.Base(false), "http://127.0.0.1:5000/test/");
  rapidjson::Document document;
  document.Parse(settings.settings_json.c_str());
  ASSERT_TRUE(document.IsObject());
  EXPECT_STREQ(document["signing"]["secret"].GetString(), "x");
  EXPECT_EQ(document["content"]["extra"].GetInt(), 1);
  EXPECT_EQ(document["n"][0].GetInt(), 1);

  RunSettings plain;  // "{}": the content object is made
  plain.SetContentBases("http://a/master/", "http://a/test/");
  EXPECT_EQ(ContentSettings::From(testing::ParseSettings(plain.settings_json)).Base(false), "http://a/test/");
  // A "content" value of the wrong type is replaced by an object, since the bases could not be
  // stored in a text.
  RunSettings odd;
  odd.settings_json = R"({"content": "not an object"})";
  odd.SetContentBases("http://a/master/", "http://a/test/");
  EXPECT_EQ(ContentSettings::From(testing::ParseSettings(odd.settings_json)).Base(true), "http://a/master/");
}

}  // namespace
}  // namespace sandtray
