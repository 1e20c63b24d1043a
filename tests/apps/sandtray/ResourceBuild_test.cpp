/*
 * Packs the demo content through PackCommand into a temporary directory and checks what lands on
 * disk; one test feeds those files to InspectCommand. A pack gives a shipped set under
 * package/AssetBundles and a newer one under server/master, each with a version.all, a dep.all and
 * the bundle files. The dep.all records lead to the rest: they carry a bundle's file name, its MD5
 * and its dependencies. Broken content must end in exit code 1 with no package directory. Both
 * commands run in process, so the tests get the exit code and the captured text directly.
 */
#include "apps/sandtray/ResourceBuild.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "apps/sandtray/InspectCommand.h"
#include "apps/sandtray/PackCommand.h"
#include "module/resources/AssetBundleDataForm.h"
#include "module/resources/BundleNaming.h"
#include "module/util/MD5Utils.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path kContent = SANDTRAY_SOURCE_DIR "/content";

class ResourcePackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // directories; the remove_all below clears leftovers if an id comes round again.
    m_root = fs::temp_directory_path() / ("sandtray-respack-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override { fs::remove_all(m_root); }

  int Pack(const fs::path& content, const fs::path& out, bool binary_dep, std::string* err = nullptr) {
    PackOptions options{content.string(), out.string()};
    options.binary_dep = binary_dep;
    PackCommand command(options);
    std::ostringstream o, e;
    const int code = command.Execute(o, e);
    if (err) *err = e.str();
    return code;
  }
  // Both strings are overwritten on each call, so an error text streamed into an assertion belongs
  // to the call it follows.
  int Inspect(InspectOptions options, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const int code = InspectCommand(std::move(options)).Execute(o, e);
    out = o.str();
    err = e.str();
    return code;
  }

  fs::path m_root;
};

TEST_F(ResourcePackTest, ShippedAndNewerSetsHoldNamedBundlesWithTheirMd5AndDependencies) {
  const fs::path out = m_root / "out";
  ASSERT_EQ(Pack(kContent, out, false), 0);
  const fs::path shipped = out / "package" / "AssetBundles";
  const fs::path update = out / "server" / "master" / PackCommand::ResourceDirectory();
  EXPECT_EQ(testing::ReadFile(shipped / "version.all"), "1");
  EXPECT_EQ(testing::ReadFile(update / "version.all"), "2");
  // The test and master servers must offer identical dependency files; the checks below therefore
  // read only master's.
  EXPECT_EQ(testing::ReadFile(out / "server" / "test" / PackCommand::ResourceDirectory() / "dep.all"),
            testing::ReadFile(update / "dep.all"));

  auto old_set = ReadAssetBundleDataFile((shipped / "dep.all").string());
  auto new_set = ReadAssetBundleDataFile((update / "dep.all").string());
  ASSERT_NE(old_set, nullptr);
  ASSERT_NE(new_set, nullptr);
  for (auto* set : {old_set.get(), new_set.get()}) {
    const fs::path dir = set == old_set.get() ? shipped : update;
    ASSERT_EQ(set->infoMap.size(), 15u);  // seven resource folders and the eight demo scripts
    for (auto& [name, record] : set->infoMap) {
      // The file name is derived from debugName, and the hash covers the bundle's bytes on disk,
      // so a rename or a rewrite after hashing shows up here.
      EXPECT_EQ(record->fullName, BundleFullName(record->debugName));
      EXPECT_EQ(record->hash, MD5Utils::GetMD5FromContent(testing::ReadFile(dir / record->fullName))) << name;
      // Dependencies are pointers to other records; a null one would be a name that was not
      // resolved.
      for (auto* dependency : record->dependList) EXPECT_NE(dependency, nullptr) << name;
    }
  }
  // The prefab needs the atlas and the shared material; the atlas needs the material too.
  const AssetBundleData* prefab = old_set->GetAssetBundleInfoByShortName("TrayToolbar.prefab");
  ASSERT_NE(prefab, nullptr);
  EXPECT_EQ(prefab->compositeType, AssetBundleExportType::Root);
  ASSERT_EQ(prefab->dependList.size(), 2u);
  EXPECT_EQ(prefab->dependList[0]->debugName, "Art/UI/TrayIcons.spriteatlas");
  EXPECT_EQ(prefab->dependList[1]->debugName, "Art/Materials/Sand.mat");
  // This compares addresses: the atlas must point to the very record the prefab lists second, not
  // to an equal copy.
  EXPECT_EQ(prefab->dependList[0]->dependList, std::vector<AssetBundleData*>{prefab->dependList[1]});

  // Unchanged bundles keep their hash across versions; changed ones do not.
  for (auto& [name, record] : old_set->infoMap) {
    // The lookup uses the old set's map key, so a bundle must keep its key from one version to the
    // next.
    const AssetBundleData* newer = new_set->GetAssetBundleInfo(name);
    ASSERT_NE(newer, nullptr) << record->debugName;
    const bool changed = record->debugName == "Prefabs/UI/TrayToolbar.prefab" || record->debugName == "Config/Texts/Welcome.txt";
    // The comparison works both ways: the two bundles named above must get a new hash, and the
    // other 13 of the 15 must not.
    EXPECT_EQ(newer->hash != record->hash, changed) << record->debugName;
  }
}

TEST_F(ResourcePackTest, BinaryDepWritesTheSameRecordsInTheBinaryForm) {
  ASSERT_EQ(Pack(kContent, m_root / "text", false), 0);
  ASSERT_EQ(Pack(kContent, m_root / "binary", true), 0);
  const std::string text = testing::ReadFile(m_root / "text" / "package" / "AssetBundles" / "dep.all");
  const std::string binary = testing::ReadFile(m_root / "binary" / "package" / "AssetBundles" / "dep.all");
  ASSERT_EQ(DetectAssetBundleDataForm(binary), AssetBundleDataForm::Binary);
  auto a = ReadAssetBundleData(text), b = ReadAssetBundleData(binary);
  ASSERT_EQ(a->CurrentRecords().size(), b->CurrentRecords().size());
  // Records are paired by index, so both forms must also keep the same order.
  for (std::size_t i = 0; i < a->CurrentRecords().size(); ++i)
    EXPECT_TRUE(a->CurrentRecords()[i]->SameFields(*b->CurrentRecords()[i]));
  // The server's copy stays text: the update reads it with the text reader.
  EXPECT_EQ(DetectAssetBundleDataForm(testing::ReadFile(m_root / "binary" / "server" / "master" /
                                                        PackCommand::ResourceDirectory() / "dep.all")),
            AssetBundleDataForm::Text);
}

TEST_F(ResourcePackTest, BrokenResourceContentIsRefusedNamingTheProblemAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> breakIt;
    const char* message;
  } cases[] = {
      {"unknown dependency",
       [](const fs::path& c) {
         // The temporary stream is destroyed at the end of the statement, which closes the file
         // before Pack reads it. A dependency has to name another bundle's main asset.
         std::ofstream(c / "resources/v1/texts/bundle.json")
             << R"({"main": "Config/Texts/Welcome.txt", "kind": "Asset", "dependencies": ["Nope.png"], "assets": ["Welcome.txt"]})";
       },
       "dependency 'Nope.png' is the main asset of no bundle"},
      {"unknown kind",
       [](const fs::path& c) {
         // Only the v2 tree is broken here, so the update tree has to be checked before the
         // shipped package is written.
         std::ofstream(c / "resources/v2/texts/bundle.json")
             << R"({"main": "Config/Texts/Welcome.txt", "kind": "Big", "assets": ["Welcome.txt"]})";
       },
       ".kind: must be Asset, Root, RootAsset or Standalone"},
      {"asset outside the folder",
       [](const fs::path& c) {
         std::ofstream(c / "resources/v1/texts/bundle.json")
             << R"({"main": "Config/Texts/Welcome.txt", "kind": "Asset", "assets": ["../x.txt"]})";
       },
       "'../x.txt' is not a plain file name"},
      {"versions out of order",
       [](const fs::path& c) {
         // The update's version 2 is below the shipped version 3, the reverse of the required
         // order.
         std::ofstream(c / "resources/resources.json")
             << R"({"shipped": {"version": 3, "tree": "v1"}, "update": {"version": 2, "tree": "v2"}})";
       },
       "must be greater than shipped.version"},
      {"missing asset file", [](const fs::path& c) { fs::remove(c / "resources/v2/tray_atlas/TrayIconsTexture.png"); },
       "TrayIconsTexture.png"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path content = m_root / "content";
    // Each case starts from a new copy of the content; otherwise the damage of the previous case
    // would still be there and could be reported first.
    fs::remove_all(content);
    fs::copy(kContent, content, fs::copy_options::recursive);
    c.breakIt(content);
    std::string err;
    EXPECT_EQ(Pack(content, m_root / "out", false, &err), 1);
    EXPECT_THAT(err, HasSubstr(c.message));
    // The output directory is shared by all cases, so a package written by one would fail the
    // later ones as well.
    EXPECT_FALSE(fs::exists(m_root / "out" / "package"));
  }
}

TEST_F(ResourcePackTest, InspectShowsConvertsAndRefusesDamagedFiles) {
  const fs::path out = m_root / "out";
  ASSERT_EQ(Pack(kContent, out, false), 0);
  const fs::path dep = out / "package" / "AssetBundles" / "dep.all";
  // Bundles are stored under a name computed from debugName, so the test derives it to find the
  // atlas file and its line in the listing.
  const std::string atlas = BundleFullName("Art/UI/TrayIcons.spriteatlas");
  std::string o, e;
  ASSERT_EQ(Inspect({dep.string()}, o, e), 0) << e;
  EXPECT_THAT(o, HasSubstr("text form, 15 records"));  // seven resource folders and the eight demo scripts
  EXPECT_THAT(o, HasSubstr(atlas + "  tray_icons"));

  // Text to binary and back gives the same bytes.
  const fs::path bin = m_root / "dep.bin", back = m_root / "dep.txt";
  // The option fields go by position: input file, JSON output, binary file to write, text file to
  // write. The next call turns the result back into text.
  ASSERT_EQ(Inspect({dep.string(), false, bin.string(), ""}, o, e), 0) << e;
  ASSERT_EQ(Inspect({bin.string(), false, "", back.string()}, o, e), 0) << e;
  // Equal bytes mean that the binary form keeps everything the text form holds, order included.
  EXPECT_EQ(testing::ReadFile(back), testing::ReadFile(dep));
  ASSERT_EQ(Inspect({bin.string(), true}, o, e), 0) << e;
  EXPECT_THAT(o, HasSubstr("\"form\": \"binary\""));
  EXPECT_THAT(o, HasSubstr("\"fullName\": \"" + atlas + "\""));

  ASSERT_EQ(Inspect({(out / "package" / "AssetBundles" / atlas).string()}, o, e), 0) << e;
  EXPECT_THAT(o, HasSubstr("TrayIconsTexture  image"));
  // The input is a bundle, not a dependency file, so it cannot be converted; that gives code 2,
  // while the unreadable files below give 1.
  EXPECT_EQ(Inspect({(out / "package" / "AssetBundles" / atlas).string(), false, bin.string(), ""}, o, e), 2);

  std::string damaged = testing::ReadFile(bin);
  // Losing the last three bytes leaves a file that is still recognised as binary, so the error can
  // name the form and the byte where reading stopped.
  damaged.resize(damaged.size() - 3);
  std::ofstream(m_root / "cut.bin", std::ios::binary) << damaged;
  EXPECT_EQ(Inspect({(m_root / "cut.bin").string()}, o, e), 1);
  EXPECT_THAT(e, HasSubstr("damaged: dependency file (binary) at byte"));
  std::ofstream(m_root / "other.txt") << "hello world";
  EXPECT_EQ(Inspect({(m_root / "other.txt").string()}, o, e), 1);
  EXPECT_THAT(e, HasSubstr("neither a dependency file"));
  EXPECT_EQ(Inspect({(m_root / "missing").string()}, o, e), 1);
  EXPECT_THAT(e, HasSubstr("cannot be read"));
}

}  // namespace
}  // namespace sandtray
