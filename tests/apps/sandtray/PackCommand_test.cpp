// The packer in-process: the trees it writes, that its bundles open and their scenes load, and
// that a failed pack changes nothing.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/sandtray/ContentManifest.h"
#include "apps/sandtray/PackCommand.h"
#include "platform/assets/AssetBundle.h"
#include "platform/render/Camera.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const fs::path kContent = SANDTRAY_SOURCE_DIR "/content";

// Every entry under `dir`: files with their bytes, directories as "<dir>".
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string relative = entry.path().lexically_relative(dir).generic_string();
    entries[relative] = entry.is_directory() ? "<dir>" : testing::ReadFile(entry.path());
  }
  return entries;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PackTest : public testing::ModuleTest {
 protected:
  struct Result {
    int code;
    std::string out, err;
  };
  Result Pack(const fs::path& content, const fs::path& out, bool verbose = false) {
    PackCommand command({content.string(), out.string(), verbose});
    std::ostringstream o, e;
    int code = command.Execute(o, e);
    return {code, o.str(), e.str()};
  }
  // A copy of the repository's content that a test may break.
  fs::path CopyOfContent() {
    const fs::path copy = m_root / "content";
    fs::copy(kContent, copy, fs::copy_options::recursive);
    return copy;
  }
};

TEST_F(PackTest, WritesThePackageAndTheSceneDirectoryOfEveryProduct) {
  const fs::path out = m_root / "out";
  Result packed = Pack(kContent, out);
  ASSERT_EQ(packed.code, 0) << packed.out << packed.err;
  EXPECT_THAT(packed.err, IsEmpty());

  // The package is the content's package, byte for byte, with the shipped resource bundles
  // (tests/apps/sandtray/ResourceBuild_test.cpp) beside it.
  auto package = Snapshot(out / "package");
  std::erase_if(package, [](auto& entry) { return entry.first.starts_with("AssetBundles"); });
  EXPECT_EQ(package, Snapshot(kContent / "package"));
  EXPECT_THAT(Names(out), ElementsAre("package", "server"));  // no staging left behind

  ContentManifest manifest;
  std::string error;
  ASSERT_TRUE(ContentManifest::Read(kContent / "server" / "products.json", manifest, error)) << error;
  EXPECT_EQ(Names(out / "server"), manifest.bases());  // listed in order: "master", "test"
  for (const std::string& base : manifest.bases()) {
    SCOPED_TRACE(base);
    EXPECT_THAT(Names(out / "server" / base), ElementsAre("1.8.1"));
    EXPECT_THAT(Names(out / "server" / base / "1.8.1"), ElementsAre("AssetBundles", "Scene"));
    const fs::path scene_dir = out / "server" / base / "1.8.1" / "Scene";
    std::vector<std::string> expected_files;
    for (const ContentProduct& product : manifest.products()) {
      // The whole text of the version file is the version: no line break.
      EXPECT_EQ(testing::ReadFile(scene_dir / product.version_file), product.version) << product.key;
      expected_files.push_back(product.version_file);
      for (const std::string& bundle : product.bundles) {
        const std::string name = bundle + "_" + product.version;
        expected_files.push_back(name);
        EXPECT_THAT(packed.out, HasSubstr("server/" + base + "/1.8.1/Scene/" + name + "  " +
                                          std::to_string(fs::file_size(scene_dir / name)) + " bytes"));
      }
    }
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(Names(scene_dir), expected_files);
    EXPECT_THAT(packed.out, HasSubstr("server/" + base + "/1.8.1/Scene/version.txt  2 bytes"));
  }
  EXPECT_THAT(packed.out, Not(HasSubstr("package/Resources/"))) << "package files are listed with --verbose only";
  EXPECT_THAT(packed.out, HasSubstr("packed "));

  const Result listed = Pack(kContent, out, true);
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("package/Resources/lumo.txt  " +
                                    std::to_string(fs::file_size(kContent / "package/Resources/lumo.txt")) + " bytes"));
}

TEST_F(PackTest, EachBundleOpensInTheDownloadFormAndItsSceneLoads) {
  const fs::path out = m_root / "out";
  ASSERT_EQ(Pack(kContent, out).code, 0);
  ContentManifest manifest;
  std::string error;
  ASSERT_TRUE(ContentManifest::Read(kContent / "server" / "products.json", manifest, error)) << error;

  int opened_count = 0;
  for (const std::string& base : manifest.bases()) {
    for (const ContentProduct& product : manifest.products()) {
      for (const std::string& bundle : product.bundles) {
        const fs::path file = out / "server" / base / "1.8.1" / "Scene" / (bundle + "_" + product.version);
        ++opened_count;
        AssetBundle* opened = AssetBundle::LoadFromFile(file.string());
        ASSERT_NE(opened, nullptr) << file;
        EXPECT_EQ(opened->form(), BundleForm::Download) << file;
        EXPECT_THAT(opened->GetAllAssetNames(), ElementsAre(product.scene)) << file;
        EXPECT_THAT(opened->GetAllScenePaths(), ElementsAre(product.scene)) << file;

        ASSERT_TRUE(SceneManager::LoadScene(product.scene)) << file;
        RunFrame();
        EXPECT_EQ(SceneManager::GetActiveScene().name(), product.scene);
        // The product's own root holds the camera; the scene also carries its start-up objects.
        const auto& roots = SceneManager::GetActiveScene().GetRootGameObjects();
        ASSERT_FALSE(roots.empty()) << file;
        EXPECT_EQ(roots[0]->name(), product.key);
        EXPECT_NE(GameObject::Find("Main"), nullptr) << file;
        ASSERT_NE(Camera::main(), nullptr) << file;
        EXPECT_EQ(Camera::main()->gameObject()->transform()->parent(), roots[0]->transform());
        // The bundles of a product hold the same contents: one may be open at a time.
        opened->Unload(false);
      }
    }
  }
  EXPECT_EQ(opened_count, 12);  // 2 bases, 3 products, 2 bundles each
  // Each main scene starts its start-up chain, which opens the loading window (its first state
  // change finds no "Default" screen to close) and asks for the main script, which this
  // package does not ship. Nothing else may complain.
  for (const LogLine& line : LinesOf(LogType::Error))
    EXPECT_THAT(line.message, HasSubstr("module 'Main' not found"));
  for (const LogLine& line : LinesOf(LogType::Warning))
    EXPECT_EQ(line.message, "Delete UI Is Not Exist!! The UI Is : Default");
}

TEST_F(PackTest, RepackingGivesTheSameTreesAndLeavesOtherFilesAlone) {
  const fs::path out = m_root / "out";
  ASSERT_EQ(Pack(kContent, out).code, 0);
  const auto first = Snapshot(out);

  // A stale file inside the trees goes; a file of someone else's beside them stays.
  testing::WriteFile(out / "server" / "master" / "1.8.1" / "Scene" / "mainscene_android_11", "old build");
  testing::WriteFile(out / "notes.txt", "mine");
  Result again = Pack(kContent, out);
  ASSERT_EQ(again.code, 0) << again.err;
  auto second = Snapshot(out);
  EXPECT_EQ(second.erase("notes.txt"), 1u);
  EXPECT_EQ(second, first);

  // Another output directory gets the same bytes.
  ASSERT_EQ(Pack(kContent, m_root / "elsewhere").code, 0);
  EXPECT_EQ(Snapshot(m_root / "elsewhere"), first);
}

TEST_F(PackTest, AFailedPackNamesTheFileAndChangesNothing) {
  struct Case {
    std::string what;
    std::function<void(const fs::path& content)> breakIt;
    std::string file;     // relative to the content directory
    std::string message;  // what the error says about it
  };
  const std::vector<Case> cases = {
      {"manifest missing", [](const fs::path& c) { fs::remove(c / "server/products.json"); }, "server/products.json",
       "cannot be read"},
      {"manifest not JSON",
       [](const fs::path& c) { testing::WriteFile(c / "server/products.json", "{\"products\": {\"Tavimor\": }"); },
       "server/products.json", "line 1, column 26: not valid JSON"},
      {"manifest with a hostile version",
       [](const fs::path& c) {
         testing::WriteFile(
             c / "server/products.json",
             R"({"bases": ["master"], "products": {"Tavimor": {"versionFile": "version.txt", "version": "../12",)"
             R"( "scene": "MainScene", "bundles": ["mainscene_android"]}}})");
       },
       "server/products.json", "products.Tavimor.version: the version text \"../12\" holds \"/\" at byte 2"},
      {"scene document missing", [](const fs::path& c) { fs::remove(c / "scenes/MainScene_Sablo.scene.json"); },
       "scenes/MainScene_Sablo.scene.json", "(main scene of Sablo): cannot be read"},
      {"scene document not JSON",
       [](const fs::path& c) { testing::WriteFile(c / "scenes/MainScene_SabloLive.scene.json", "{\"objects\": ["); },
       "scenes/MainScene_SabloLive.scene.json", "(main scene of SabloLive): line 1, column 14: not valid JSON"},
      {"scene document not a scene",
       [](const fs::path& c) { testing::WriteFile(c / "scenes/MainScene.scene.json", "{\"objects\": [{}]}"); },
       "scenes/MainScene.scene.json", "objects[0]: an object needs a 'name' text"},
      {"package missing", [](const fs::path& c) { fs::remove_all(c / "package"); }, "package",
       "application package directory"},
  };
  const fs::path out = m_root / "out";
  ASSERT_EQ(Pack(kContent, out).code, 0);
  const auto before = Snapshot(out);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path content = CopyOfContent();
    c.breakIt(content);
    Result failed = Pack(content, out);
    EXPECT_EQ(failed.code, 1);
    EXPECT_THAT(failed.err, HasSubstr("'" + (content / c.file).string() + "'"));
    EXPECT_THAT(failed.err, HasSubstr(c.message));
    EXPECT_EQ(Snapshot(out), before);
    fs::remove_all(content);
  }
}

TEST_F(PackTest, ARefusedPackMakesNoOutputDirectory) {
  const fs::path content = CopyOfContent();
  testing::WriteFile(content / "server/products.json", "[]");
  Result refused = Pack(content, m_root / "fresh");
  EXPECT_EQ(refused.code, 1);
  EXPECT_THAT(refused.err, HasSubstr("the top level must be an object"));
  EXPECT_FALSE(fs::exists(m_root / "fresh"));

  // An output path that is a file cannot hold the trees; the file is left alone.
  testing::WriteFile(m_root / "a-file", "mine");
  Result blocked = Pack(kContent, m_root / "a-file");
  EXPECT_EQ(blocked.code, 1);
  EXPECT_THAT(blocked.err, HasSubstr("output directory '" + (m_root / "a-file").string() + "' cannot be made"));
  EXPECT_EQ(testing::ReadFile(m_root / "a-file"), "mine");
}

TEST_F(PackTest, AnOutputThatOverlapsTheContentIsRefused) {
  const fs::path content = CopyOfContent();
  const auto before = Snapshot(content);
  // The content itself, a folder inside it, and a parent whose package/ is the content.
  fs::create_directories(m_root / "parent");
  fs::rename(content, m_root / "parent" / "package");
  const fs::path nested = m_root / "parent" / "package";
  for (const auto& [source, out] : std::vector<std::pair<fs::path, fs::path>>{
           {nested, nested}, {nested, nested / "server"}, {nested, m_root / "parent"}}) {
    Result refused = Pack(source, out);
    EXPECT_EQ(refused.code, 2) << out;
    EXPECT_THAT(refused.err, HasSubstr("overlaps the content directory")) << out;
    EXPECT_EQ(Snapshot(nested), before) << out;
  }
}

TEST_F(PackTest, AStagingDirectoryLeftByAKilledPackIsRemoved) {
  const fs::path out = m_root / "out";
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);  // its id now names no process
  testing::WriteFile(out / (".pack-staging-" + std::to_string(child)) / "package" / "half", "half");
  testing::WriteFile(out / (".pack-staging-" + std::to_string(getppid())) / "x", "a live process's");

  ASSERT_EQ(Pack(kContent, out).code, 0);
  EXPECT_FALSE(fs::exists(out / (".pack-staging-" + std::to_string(child))));
  EXPECT_TRUE(fs::exists(out / (".pack-staging-" + std::to_string(getppid()))));
}

}  // namespace
}  // namespace sandtray
