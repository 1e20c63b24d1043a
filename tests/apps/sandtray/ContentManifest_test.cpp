// The content manifest: the demo's own manifest names what the launcher fetches, and a bad
// manifest is refused with the place of the problem.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/sandtray/ContentManifest.h"

namespace sandtray {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ContentManifest, TheDemoManifestNamesTheLaunchersFilesAndScenes) {
  ContentManifest manifest;
  std::string error;
  ASSERT_TRUE(ContentManifest::Read(SANDTRAY_SOURCE_DIR "/content/server/products.json", manifest, error)) << error;
  // The release server's paths begin "/master/", the test bucket's "/test/".
  EXPECT_THAT(manifest.bases(), ElementsAre("master", "test"));
  ASSERT_EQ(manifest.products().size(), 3u);

  // The launcher's table: version file, main scene and the bundles on Android and elsewhere.
  struct Row {
    std::string key, version_file, scene, android, other;
  };
  const std::vector<Row> rows = {
      {"Tavimor", "version.txt", "MainScene", "mainscene_android", "mainscene_ios"},
      {"Sablo", "versionsablo.txt", "MainScene_Sablo", "mainscenesablo_android", "mainscenesablo_ios"},
      {"SabloLive", "versionsablolive.txt", "MainScene_SabloLive", "mainscenesablolive_android",
       "mainscenesablolive_ios"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ContentProduct& product = manifest.products()[i];
    EXPECT_EQ(product.key, rows[i].key);
    EXPECT_EQ(product.version_file, rows[i].version_file) << product.key;
    EXPECT_EQ(product.scene, rows[i].scene) << product.key;
    EXPECT_THAT(product.bundles, ElementsAre(rows[i].android, rows[i].other)) << product.key;
  }
  EXPECT_EQ(manifest.products()[0].version, "12");
}

// One product as text, with `members` replacing the body.
std::string Manifest(const std::string& members) {
  return R"({"bases": ["master"], "products": {"Tavimor": {)" + members + "}}}";
}

const std::string kGood =
    R"("versionFile": "version.txt", "version": "12", "scene": "MainScene", "bundles": ["mainscene_android"])";

TEST(ContentManifest, AcceptsAVersionTheLauncherAcceptsAndKeepsItTrimmed) {
  const std::vector<std::pair<std::string, std::string>> versions = {
      {"12", "12"}, {"1.0.3-beta", "1.0.3-beta"}, {std::string(64, '9'), std::string(64, '9')}, {"12\\n", "12"},
      {"1..2", "1..2"}};
  for (const auto& [version, kept] : versions) {
    ContentManifest manifest;
    std::string error;
    ASSERT_TRUE(ContentManifest::Parse(
        Manifest(R"("versionFile": "v.txt", "version": ")" + version + R"(", "scene": "S", "bundles": ["b"])"),
        "m.json", manifest, error))
        << version << ": " << error;
    EXPECT_EQ(manifest.products().at(0).version, kept);
  }
}

TEST(ContentManifest, RefusesABadManifestNamingTheFileAndThePlace) {
  struct Case {
    std::string text;
    std::string message;  // follows "content manifest 'm.json': "
  };
  const std::vector<Case> cases = {
      {"{\"products\": {\n  \"Tavimor\": {,}}}", "line 2, column 15: not valid JSON"},
      {"[]", "the top level must be an object"},
      {R"({"products": {}})", "bases: must be a list of one or more directory names"},
      {R"({"bases": [], "products": {}})", "bases: must be a list of one or more directory names"},
      {R"({"bases": ["master", 1]})", "bases[1]: must be a text"},
      {R"({"bases": ["master/x"]})", "bases[0]: 'master/x' holds a path separator"},
      {R"({"bases": [".."]})", "bases[0]: '..' is not a file name"},
      {R"({"bases": ["master", "master"]})", "bases[1]: 'master' is listed twice"},
      {R"({"bases": ["master"]})", "products: must be an object with one or more products"},
      {R"({"bases": ["master"], "products": {}})", "products: must be an object with one or more products"},
      {R"({"bases": ["master"], "products": [], "x": 1})", "unknown member 'x'"},
      {R"({"bases": ["master"], "products": {"Tavimor": 3}})", "products.Tavimor: must be an object"},
      {Manifest(R"("version": "12", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor: member 'versionFile' is missing"},
      {Manifest(kGood + R"(, "bundle": "b")"), "products.Tavimor: unknown member 'bundle'"},
      {Manifest(R"("versionFile": "version.txt", "version": 12, "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.version: must be a text"},
      {Manifest(R"("versionFile": "version.txt", "version": "", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.version: the version text \"\" is empty"},
      {Manifest(R"("versionFile": "version.txt", "version": "1/2", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.version: the version text \"1/2\" holds \"/\" at byte 1"},
      {Manifest(R"("versionFile": "version.txt", "version": "1\\2", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.version: the version text \"1\\\\2\" holds \"\\\\\""},
      {Manifest(R"("versionFile": "version.txt", "version": "..", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.version: the version text \"..\" names a directory"},
      {Manifest(R"("versionFile": "version.txt", "version": "\u7248", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.version: the version text \"\\xe7\\x89\\x88\" holds \"\\xe7\" at byte 0"},
      {Manifest(R"("versionFile": "version.txt", "version": "1\u00002", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.version: the version text \"1\\x002\" holds \"\\x00\""},
      {Manifest(R"("versionFile": "version.txt", "version": ")" + std::string(65, '1') +
                R"(", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.version: the version text \"" + std::string(65, '1') + "\" is 65 bytes long, more than 64"},
      {Manifest(R"("versionFile": "../version.txt", "version": "12", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.versionFile: '../version.txt' holds a path separator"},
      {Manifest(R"("versionFile": "..", "version": "12", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.versionFile: '..' is not a file name"},
      {Manifest(R"("versionFile": "version.txt", "version": "12", "scene": "a/MainScene", "bundles": ["b"])"),
       "products.Tavimor.scene: 'a/MainScene' holds a path separator"},
      {Manifest(R"("versionFile": "version.txt", "version": "12", "scene": "MainScene", "bundles": [])"),
       "products.Tavimor.bundles: must be a list of one or more bundle names"},
      {Manifest(R"("versionFile": "version.txt", "version": "12", "scene": "MainScene", "bundles": "b")"),
       "products.Tavimor.bundles: must be a list of one or more bundle names"},
      {Manifest(R"("versionFile": "version.txt", "version": "12", "scene": "MainScene", "bundles": ["b", 4])"),
       "products.Tavimor.bundles[1]: must be a text"},
      {Manifest(R"("versionFile": "version.txt", "version": "12", "scene": "MainScene", "bundles": [""])"),
       "products.Tavimor.bundles[0]: must not be empty"},
      {Manifest(R"("versionFile": "version.txt", "version": "12", "scene": "MainScene", "bundles": [")" +
                std::string(253, 'b') + R"("])"),
       "products.Tavimor.bundles[0]: is longer than 255 bytes"},  // with "_12" appended
      {Manifest(R"("versionFile": "version.txt", "version": "12", "scene": "MainScene", "bundles": ["b", "b"])"),
       "products.Tavimor.bundles[1]: the file 'b_12' is also written for products.Tavimor.bundles[0]"},
      {Manifest(R"("versionFile": "b_12", "version": "12", "scene": "MainScene", "bundles": ["b"])"),
       "products.Tavimor.bundles[0]: the file 'b_12' is also written for products.Tavimor.versionFile"},
      {R"({"bases": ["master"], "products": {"Tavimor": {)" + kGood + R"(}, "Sablo": {)" + kGood + "}}}",
       "products.Sablo.versionFile: the file 'version.txt' is also written for products.Tavimor.versionFile"},
  };
  for (const Case& c : cases) {
    ContentManifest manifest;
    std::string error;
    EXPECT_FALSE(ContentManifest::Parse(c.text, "m.json", manifest, error)) << c.text;
    EXPECT_THAT(error, StartsWith("content manifest 'm.json': ")) << c.text;
    EXPECT_THAT(error, HasSubstr(c.message)) << c.text;
    EXPECT_TRUE(manifest.products().empty()) << c.text;
  }
}

TEST(ContentManifest, AFileThatCannotBeReadIsNamed) {
  ContentManifest manifest;
  std::string error;
  EXPECT_FALSE(ContentManifest::Read("/nonexistent/products.json", manifest, error));
  EXPECT_THAT(error, HasSubstr("content manifest '/nonexistent/products.json': cannot be read"));
}

}  // namespace
}  // namespace sandtray
