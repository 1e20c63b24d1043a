// `sandtray pack` with Lua scripts: one enciphered bundle per script, found by the script
// loader's asset name; a script that does not compile, two scripts of one module name or a
// missing script key stop the pack.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "apps/sandtray/PackCommand.h"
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
constexpr const char* kKey = "Pack0Key";

// The demo content with the fixture scripts under "lua/", listed by a scripts bundle in both
// resource trees, and a settings file holding the script key.
class ScriptPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("sandtray-scriptpack-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    fs::copy(kContent, content(), fs::copy_options::recursive);
    fs::remove_all(content() / "scripts");
    fs::copy(kScripts, content() / "lua", fs::copy_options::recursive);
    for (const char* tree : {"v1", "v2"}) {
      fs::create_directories(content() / "resources" / tree / "scripts");
      std::ofstream(content() / "resources" / tree / "scripts" / "bundle.json") << R"({"scripts": "lua", "path": "Lua"})";
    }
    std::ofstream(settings()) << R"({"ciphers": {"desKey": "Des0key1", "scriptKey": ")" << kKey << R"("}})";
  }
  void TearDown() override { fs::remove_all(m_root); }

 public:
  fs::path content() const { return m_root / "content"; }
  fs::path out() const { return m_root / "out"; }
  fs::path settings() const { return m_root / "settings.json"; }

 protected:
  int Pack(std::string* err = nullptr) {
    PackOptions options{content().string(), out().string()};
    options.settings_file = settings().string();
    PackCommand command(options);
    std::ostringstream o, e;
    const int code = command.Execute(o, e);
    if (err) *err = e.str();
    return code;
  }

  fs::path m_root;
};

TEST_F(ScriptPackTest, EachScriptIsAnEncipheredBundleOfItsOwn) {
  std::string err;
  ASSERT_EQ(Pack(&err), 0) << err;
  for (const fs::path& dir : {out() / "package" / "AssetBundles", out() / "server" / "master" / PackCommand::ResourceDirectory()}) {
    auto set = ReadAssetBundleDataFile((dir / "dep.all").string());
    ASSERT_NE(set, nullptr);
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
      EXPECT_NE(std::string(stored.begin(), stored.end()), plain);
      const auto deciphered = EncryptHelper::PHDDecrypt(stored, kKey);
      EXPECT_EQ(std::string(deciphered.begin(), deciphered.end()), plain);
    }
  }
}

TEST_F(ScriptPackTest, BadScriptsOrAMissingKeyStopThePackAndWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(const ScriptPackTest&)> breakIt;
    std::string message;
  } cases[] = {
      {"a syntax error",
       [](const ScriptPackTest& t) { std::ofstream(t.content() / "lua" / "Broken.lua") << "local a = 1\nif a then\n  return {\nend\n"; },
       "/content/lua/Broken.lua' does not compile: lua/Broken.lua:4: "},
      {"two scripts of one module name",
       [](const ScriptPackTest& t) { fs::copy(t.content() / "lua" / "Main.lua", t.content() / "lua" / "Views" / "Main.lua"); },
       "have one module name"},
      {"a scripts directory outside the content",
       [](const ScriptPackTest& t) {
         std::ofstream(t.content() / "resources" / "v2" / "scripts" / "bundle.json") << R"({"scripts": "../elsewhere"})";
       },
       ".scripts: '../elsewhere' is not a directory inside"},
      {"no script key",
       [](const ScriptPackTest& t) { std::ofstream(t.settings()) << R"({"ciphers": {}})"; },
       "ciphers.scriptKey"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.breakIt(*this);
    std::string err;
    EXPECT_EQ(Pack(&err), 1);
    EXPECT_THAT(err, HasSubstr(c.message));
    EXPECT_FALSE(fs::exists(out() / "package"));
  }
}

}  // namespace
}  // namespace sandtray
