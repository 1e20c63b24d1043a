// `sandtray pack` with Lua scripts: one enciphered bundle per script, found by the script
// loader's asset name; a script that does not compile, two scripts of one module name or a
// missing script key stop the pack.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "apps/sandtray/PackCommand.h"
#include "module/resources/AssetBundleManager.h"
#include "module/script_host/LuaManager.h"
#include "module/resources/AssetBundleDataForm.h"
#include "module/resources/BundleNaming.h"
#include "module/util/EncryptHelper.h"
#include "platform/assets/BundleArchive.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path kContent = SANDTRAY_SOURCE_DIR "/content";
const fs::path kScripts = SANDTRAY_SOURCE_DIR "/tests/apps/sandtray/scripts";
// Written to the settings file and used again to decipher the bundles, so packing and checking
// share one key.
constexpr const char* kKey = "Pack0Key";

// The demo content with the fixture scripts under "lua/" instead of its own, listed by a scripts bundle in both
// resource trees, and a settings file holding the script key, in a directory of its own.
struct ScriptContent {
  // Only works out the path; nothing exists on disk until Make runs.
  explicit ScriptContent(const std::string& name)
      : root(fs::temp_directory_path() / ("sandtray-scriptpack-" + std::to_string(::getpid()) + "-" + name)) {}

  // Can be called repeatedly: it wipes the whole root first, earlier pack output included, then
  // rebuilds content and settings.
  void Make() const {
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy(kContent, content(), fs::copy_options::recursive);
    // Only the fixture's scripts: script bundles the demo content may list are left out.
    std::vector<fs::path> scriptFolders;
    // Folders are collected first and deleted after the walk, because removing entries under a
    // running directory_iterator leaves it unspecified what the iterator still visits.
    for (const auto& tree : fs::directory_iterator(content() / "resources"))
      if (tree.is_directory())
        for (const auto& folder : fs::directory_iterator(tree.path()))
          if (testing::ReadFile(folder.path() / "bundle.json").find("\"scripts\"") != std::string::npos)
            scriptFolders.push_back(folder.path());
    for (const fs::path& folder : scriptFolders) fs::remove_all(folder);
    fs::copy(kScripts, content() / "lua", fs::copy_options::recursive);
    for (const char* tree : {"v1", "v2"}) {
      fs::create_directories(content() / "resources" / tree / "scripts");
      // Both trees point at the same lua directory, so the shipped and the update set each get the
      // scripts. The path becomes the prefix of the debugName, as in "Lua/Main.lua.bytes".
      std::ofstream(content() / "resources" / tree / "scripts" / "bundle.json") << R"({"scripts": "lua", "path": "Lua"})";
    }
    // The raw string is split in two so that the key can be put between the quotes.
    std::ofstream(settings()) << R"({"ciphers": {"desKey": "Des0key1", "scriptKey": ")" << kKey << R"("}})";
  }
  void Remove() const { fs::remove_all(root); }

  fs::path content() const { return root / "content"; }
  fs::path out() const { return root / "out"; }
  fs::path settings() const { return root / "settings.json"; }

  int Pack(std::string* err = nullptr) const {
    PackOptions options{content().string(), out().string()};
    options.settings_file = settings().string();
    PackCommand command(options);
    std::ostringstream o, e;
    const int code = command.Execute(o, e);
    if (err) *err = e.str();
    return code;
  }

  fs::path root;
};

// Needs a running test. The fixtures may call it from a member initialiser because gtest sets the
// current test before it constructs the fixture object.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

class ScriptPackTest : public ::testing::Test {
 protected:
  void SetUp() override { m.Make(); }
  void TearDown() override { m.Remove(); }
  fs::path out() const { return m.out(); }
  int Pack(std::string* err = nullptr) const { return m.Pack(err); }

  ScriptContent m{TestName()};
};

TEST_F(ScriptPackTest, EachScriptIsAnEncipheredBundleOfItsOwn) {
  std::string err;
  ASSERT_EQ(Pack(&err), 0) << err;
  for (const fs::path& dir : {out() / "package" / "AssetBundles", out() / "server" / "master" / PackCommand::ResourceDirectory()}) {
    auto set = ReadAssetBundleDataFile((dir / "dep.all").string());
    ASSERT_NE(set, nullptr);
    // The module name is the file name without its folder: Views/Login.lua is packed as plain
    // Login. That is why two Main.lua files in different folders clash in the test below.
    for (const auto& [module, source] : {std::pair{"Main", "Main.lua"}, std::pair{"Login", "Views/Login.lua"}}) {
      SCOPED_TRACE(module);
      const std::string asset = std::string(module) + ".lua.bytes";
      // Found as the loader asks for it: by the asset's name, lower-cased.
      const AssetBundleData* record = set->GetAssetBundleInfoByShortName(asset);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->debugName, "Lua/" + asset);
      BundleArchive::Error error;
      auto archive = BundleArchive::OpenFile((dir / record->fullName).string(), error);
      ASSERT_NE(archive, nullptr) << error.message;
      ASSERT_EQ(archive->entries().size(), 1u);
      EXPECT_EQ(archive->entries()[0].name, asset);
      const auto stored = archive->Bytes(archive->entries()[0]);
      const std::string plain = testing::ReadFile(kScripts / source);
      // Without this check, a pack that stored plain text could go unnoticed if deciphering failed
      // to change it.
      EXPECT_NE(std::string(stored.begin(), stored.end()), plain);
      const auto deciphered = EncryptHelper::PHDDecrypt(stored, kKey);
      // The whole text is compared, length included, so padding left over from the cipher would
      // fail here.
      EXPECT_EQ(std::string(deciphered.begin(), deciphered.end()), plain);
    }
  }
}

TEST_F(ScriptPackTest, BadScriptsOrAMissingKeyStopThePackAndWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(const ScriptContent&)> breakIt;
    std::string message;
  } cases[] = {
      {"a syntax error",
       [](const ScriptContent& t) { std::ofstream(t.content() / "lua" / "Broken.lua") << "local a = 1\nif a then\n  return {\nend\n"; },
       "/content/lua/Broken.lua' does not compile: lua/Broken.lua:4: "},
      {"two scripts of one module name",
       [](const ScriptContent& t) { fs::copy(t.content() / "lua" / "Main.lua", t.content() / "lua" / "Views" / "Main.lua"); },
       "have one module name"},
      {"a scripts directory outside the content",
       [](const ScriptContent& t) {
         // Replaces the list in the update tree only; the shipped tree stays valid, yet the pack
         // must still stop without writing a package.
         std::ofstream(t.content() / "resources" / "v2" / "scripts" / "bundle.json") << R"({"scripts": "../elsewhere"})";
       },
       ".scripts: '../elsewhere' is not a directory inside"},
      {"no script key",
       [](const ScriptContent& t) { std::ofstream(t.settings()) << R"({"ciphers": {}})"; },
       "ciphers.scriptKey"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp has already made the content once; making it again undoes the previous case's damage
    // and removes its output, so the package check below concerns this case alone.
    m.Make();
    c.breakIt(m);
    std::string err;
    EXPECT_EQ(Pack(&err), 1);
    EXPECT_THAT(err, HasSubstr(c.message));
    EXPECT_FALSE(fs::exists(out() / "package"));
  }
}

// The packed package run by the module: its script loader finds and deciphers what pack wrote.
class PackedScriptsRunTest : public testing::ModuleTest {
 protected:
  // Packs here, not in the test body, because the settings must name a finished package and carry
  // the key it was packed with. If the pack fails, the assertion returns before either setting is
  // filled in.
  void Configure(EngineSettings& settings) override {
    m.Make();
    std::string err;
    ASSERT_EQ(m.Pack(&err), 0) << err;
    settings.package_path = (m.out() / "package").string();
    settings.settings_json = testing::ReadFile(m.settings());
  }
  // The base fixture is torn down first, so the package directory is deleted only once that
  // teardown is over.
  void TearDown() override {
    testing::ModuleTest::TearDown();
    m.Remove();
  }

  ScriptContent m{TestName()};
};

TEST_F(PackedScriptsRunTest, RequireLoadsThePackedScripts) {
  bool ready = false;
  AssetBundleManager::Instance()->Init([&ready] { ready = true; });
  // Init reports through its callback while frames run, so the loop drives frames until then. The
  // bound of 5000 rounds, each sleeping at least 1 ms, turns a hang into a failed assertion after
  // some seconds.
  for (int i = 0; i < 5000 && !ready; ++i) {
    RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(ready);
  std::shared_ptr<LuaState> env = LuaManager::LuaEnv();
  // Main is required by its bare module name and Login is reached through it. The one result stays
  // on top of the Lua stack, where it is read at index -1 and then popped to leave the stack
  // balanced.
  ASSERT_TRUE(env->DoString("local main = require 'Main' return main.login.new().__name", "test", 1));
  EXPECT_STREQ(lua_tostring(env->L(), -1), "Login");
  lua_pop(env->L(), 1);
  EXPECT_FALSE(Logged(LogType::Error, ""));
}

}  // namespace
}  // namespace sandtray
