// The Lua runtime's service: its script loader over enciphered bundle assets, the environment's
// replacement and release, LoadMain, housekeeping, TryCatch, Bridge, the unload registry, and
// pause and focus for scripts. The scripts are the fixtures in tests/module/script_host/lua/.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/script_host/LuaManager.h"
#include "module/util/CipherSettings.h"
#include "module/util/EncryptHelper.h"
#include "platform/assets/Resources.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/lua/LuaBridge.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Settings.h"
#include "platform/runtime/Time.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "tests/module/resources/BundleFixture.h"

namespace sandtray {

// Records the script name it was bridged with while it is being attached.
class BridgeProbe final : public Behaviour {
  SANDTRAY_TYPE(BridgeProbe, Behaviour)
 public:
  // Awake runs during the attach itself, so seen holds the name only if Bridge sets it before
  // adding the component; a name set afterwards would come too late for this copy.
  void Awake() override { seen = LuaManager::BridgeLuaName(); }
  std::string seen;
};
SANDTRAY_REGISTER(BridgeProbe) {}

namespace testing {
namespace {

// AddScript enciphers under this key and Configure hands the same one to the engine, so the two
// must stay equal for a script to load.
constexpr const char* kScriptKey = "Scr1pt00";

class LuaManagerTest : public BundleTest {
 protected:
  void Configure(EngineSettings& settings) override {
    BundleTest::Configure(settings);
    // The raw string stops right after the opening quote of the scriptKey value, and the last
    // piece closes that quote and both objects. The key is inserted unescaped, so it must hold no
    // quote or backslash.
    settings.settings_json = std::string(R"({"ciphers": {"desKey": "Des0key1", "scriptKey": ")") + kScriptKey + "\"}}";
  }

  // The fixture script `name`.lua, enciphered under the script key, as the bundle of
  // "Lua/<name>.lua.bytes"; Ship() writes the dependency file.
  void AddScript(const std::string& name, const std::string& key = kScriptKey) {
    const std::string plain = ReadFile(std::filesystem::path(SANDTRAY_SOURCE_DIR) / "tests/module/script_host/lua" /
                                       (name + ".lua"));
    // The span only views the buffer of plain, so plain has to outlive this call.
    const auto bytes = EncryptHelper::PHDEncrypt(
        std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), key);
    // Built from a pair of iterators, the string keeps zero bytes in the ciphertext, which a C
    // string would cut short.
    Add("Lua/" + name + ".lua.bytes", {}, AssetFormat::Bytes, std::string(bytes.begin(), bytes.end()));
  }

  // Adds every script before the single Ship(), so that the dependency file is written once the
  // whole set is known. Call it before the first require of any of these scripts.
  void ShipScripts(std::initializer_list<const char*> names) {
    for (const char* name : names) AddScript(name);
    Ship();
    Manager();
  }

  // Runs `code` in the environment and returns its result as Lua sees it through `read`.
  template <class Read>
  auto Eval(const std::string& code, Read read) {
    // This shared pointer keeps the state open until the stack is restored, even when the code
    // itself replaces the environment.
    std::shared_ptr<LuaState> env = LuaManager::LuaEnv();
    lua_State* L = env->L();
    const int top = lua_gettop(L);
    EXPECT_TRUE(env->DoString(code, "test", 1)) << code;
    // A chunk that leaves nothing behind, for instance because it failed, gets a nil, so that
    // index -1 in read is never an older value from below top.
    if (lua_gettop(L) == top) lua_pushnil(L);
    // The result must own its data: once the stack is cut back to top, Lua may free a string that
    // was only pointed to. Text therefore copies into a std::string.
    auto result = read(L);
    lua_settop(L, top);
    return result;
  }
  // Numbers count as strings here and come back as text; nil, booleans and tables give an empty
  // string.
  std::string Text(const std::string& code) {
    return Eval(code, [](lua_State* L) { return std::string(lua_isstring(L, -1) ? lua_tostring(L, -1) : ""); });
  }
  // A value that does not convert to an integer reads as 0, so an expected 0 would not tell a real
  // zero from nil.
  lua_Integer Integer(const std::string& code) {
    return Eval(code, [](lua_State* L) { return lua_tointeger(L, -1); });
  }
  // The text of the error that running `code` raises (empty when it raises none).
  std::string ErrorOf(const std::string& code) {
    // The pcall catches the error inside Lua, so the outer chunk succeeds and Eval reports no
    // failure. The code becomes part of that chunk, so it must at least parse: a syntax error
    // would fail the chunk instead of being returned.
    return Text("local ok, e = pcall(function() " + code + " end) return ok and '' or tostring(e)");
  }
};

TEST_F(LuaManagerTest, RequireFindsTheScriptByItsLastSegment) {
  ShipScripts({"Main"});
  // Each name is a module of its own, both from the one asset, reported under the segment.
  EXPECT_EQ(Integer("return require('A.B.Main').loads"), 1);
  // Loaded modules are keyed by the full name given to require, so this second name runs the
  // script again in the same environment and its count goes from 1 to 2.
  EXPECT_EQ(Integer("return require('Main').loads"), 2);
  EXPECT_EQ(Text("return require('A.B.Main').source"), "@Main");
  EXPECT_EQ(Text("return require('Main').asset"), "Main.lua.bytes");
  EXPECT_EQ(Text("return require('A.B.Main').name"), "A.B.Main");
  // Cached by the environment: a second require runs nothing.
  EXPECT_EQ(Integer("require('Main') return MainLoads"), 2);
  EXPECT_NE(LuaManager::CustomLoader(), nullptr);
}

TEST_F(LuaManagerTest, MissingAndBrokenScriptsRaiseFromRequire) {
  ShipScripts({"Broken"});
  struct Case {
    const char* module;
    std::vector<const char*> fragments;
  };
  const Case cases[] = {
      {"Views.Nowhere", {"module 'Views.Nowhere' not found", "no script asset 'Nowhere.lua.bytes'"}},
      {"Broken", {"error loading module 'Broken' from script asset 'Broken.lua.bytes'", "Broken:4:"}},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf(std::string("require '") + c.module + "'");
    for (const char* fragment : c.fragments) EXPECT_NE(error.find(fragment), std::string::npos) << error;
  }
  // The script key never appears in what is logged or raised.
  for (const LogLine& line : logs) EXPECT_EQ(line.message.find(kScriptKey), std::string::npos) << line.message;
}

// Settings without any cipher key.
class LuaManagerWithoutKeyTest : public LuaManagerTest {
 protected:
  void Configure(EngineSettings& settings) override {
    LuaManagerTest::Configure(settings);
    // Replacing the text after the base call drops the script key but keeps whatever else the base
    // configured.
    settings.settings_json = "{}";
  }
};

TEST_F(LuaManagerWithoutKeyTest, ScriptsAreReadUnderTheDemoContentsKey) {
  std::string error;
  const auto demo = Settings::Parse(ReadFile(std::filesystem::path(SANDTRAY_SOURCE_DIR) / "content/settings/demo.json"), error);
  ASSERT_TRUE(demo) << error;
  // The key is read from the demo settings rather than written here, so the test follows that
  // file; the engine, running on empty settings, has to arrive at the same key by itself.
  AddScript("Main", CipherSettings::From(*demo).ScriptKey());
  Ship();
  Manager();
  // Two module names run the one script twice, giving 1 + 2 = 3, so both loads were deciphered.
  EXPECT_EQ(Integer("return require('Main').loads + require('A.Main').loads"), 3);
  // Two scripts were loaded but one warning is expected: it must not be repeated for each load.
  EXPECT_EQ(LinesOf(LogType::Warning).size(), 1u);
  EXPECT_TRUE(Logged(LogType::Warning, "demo key"));
}

TEST_F(LuaManagerTest, TheBuiltInJsonModuleIsThere) {
  // The null has to survive the round trip. Decoded to a plain nil, the key "a" would vanish from
  // its table and the inner object would come back empty.
  EXPECT_EQ(Text("local json = require 'rapidjson' return json.encode(json.decode('[1,{\"a\":null}]'))"),
            "[1,{\"a\":null}]");
}

TEST_F(LuaManagerTest, ReadingTheEnvironmentKeepsItWritingReplacesIt) {
  std::shared_ptr<LuaState> first = LuaManager::LuaEnv();
  EXPECT_EQ(LuaManager::LuaEnv(), first);
  // The braced list copies first before the loop starts, so the second pass writes the original
  // environment, not the one made in the first pass. Handing in a live state must drop the current
  // one just as null does, without adopting what was written.
  for (const std::shared_ptr<LuaState>& written : {std::shared_ptr<LuaState>(), first}) {
    LuaManager::SetLuaEnv(written);
    EXPECT_FALSE(LuaManager::HasLuaEnv());
    EXPECT_EQ(LuaManager::CustomLoader(), nullptr);
    std::shared_ptr<LuaState> next = LuaManager::LuaEnv();
    // Comparing addresses is meaningful because first still owns the old state, so its memory
    // cannot have been reused for the new one.
    EXPECT_NE(next, first);
    EXPECT_NE(LuaManager::CustomLoader(), nullptr);
    first = next;
  }
}

TEST_F(LuaManagerTest, AReplacedEnvironmentClosesWhenTheLastHolderLetsGo) {
  // Held by native code (a behaviour's Lua object): it stays open until that lets go.
  std::weak_ptr<LuaState> held = LuaManager::LuaEnv();
  // Gets the owning pointer back from the raw state; it becomes the only strong reference the test
  // keeps, as held is weak.
  std::shared_ptr<LuaState> holder = LuaManager::EnvOf(held.lock()->L());
  ASSERT_NE(holder, nullptr);
  LuaManager::SetLuaEnv();
  EXPECT_FALSE(held.expired());
  holder.reset();
  EXPECT_TRUE(held.expired());

  // Held by nobody: closed at once.
  std::weak_ptr<LuaState> unheld = LuaManager::LuaEnv();
  LuaManager::SetLuaEnv();
  EXPECT_TRUE(unheld.expired());

  // Replaced by its own script: closed at the next frame, not under the running call.
  LuaManager* manager = LuaManager::Instance();
  ASSERT_NE(manager, nullptr);
  std::weak_ptr<LuaState> running = LuaManager::LuaEnv();
  // The temporary pointer returned by LuaEnv() ends with this statement. If the state is still
  // alive on the next line, something other than the test is holding it until the frame.
  EXPECT_TRUE(LuaManager::LuaEnv()->DoString("sandtray.LuaManager.Instance:LoadMain()"));
  EXPECT_FALSE(running.expired());
  RunFrame();
  EXPECT_TRUE(running.expired());
}

TEST_F(LuaManagerTest, LoadMainRunsMainAgainInANewEnvironmentOneFrameLater) {
  ShipScripts({"Main"});
  LuaManager* manager = LuaManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(Integer("return require('Main').loads"), 1);
  // A weak pointer, since a strong one would itself keep the old environment open and defeat the
  // expired check below.
  std::weak_ptr<LuaState> before = LuaManager::LuaEnv();

  manager->LoadMain();
  EXPECT_FALSE(LuaManager::HasLuaEnv());
  EXPECT_TRUE(before.expired());
  RunFrame();
  ASSERT_TRUE(LuaManager::HasLuaEnv());
  // Main's top level ran once more, in the new environment, through "require 'Main'".
  EXPECT_EQ(Integer("return MainLoads"), 1);
  // Reads package.loaded directly, because a require here would load Main itself and hide a
  // LoadMain that never did.
  EXPECT_EQ(Integer("return package.loaded.Main.loads"), 1);
  EXPECT_FALSE(Logged(LogType::Error, ""));
}

TEST_F(LuaManagerTest, TryCatchLogsOneLineAndCallsTheHandlerOnce) {
  ShipScripts({"Guarded"});
  const lua_Integer handled = Integer("return #require('Guarded')");
  EXPECT_EQ(handled, 1);
  // The second require returns the cached table without running the script again, so the count of
  // error lines below stays at one.
  EXPECT_NE(Text("return require('Guarded')[1]").find("the sand slipped"), std::string::npos);
  const auto errors = LinesOf(LogType::Error);
  ASSERT_EQ(errors.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // message begins with the prefix.
  EXPECT_EQ(errors[0].message.rfind(LuaManager::kTryCatchPrefix, 0), 0u) << errors[0].message;
  EXPECT_NE(errors[0].message.find("the sand slipped"), std::string::npos);
  EXPECT_NE(errors[0].message.find("stack traceback"), std::string::npos);

  // The native entry behaves the same.
  std::shared_ptr<LuaState> env = LuaManager::LuaEnv();
  lua_State* L = env->L();
  // The chunk leaves two functions on the stack, the action at -2 and the handler at -1. Both
  // references are taken before the pop, and the second index is right only while taking the first
  // leaves the stack height unchanged.
  ASSERT_TRUE(env->DoString("nativeHandled = 0 return function() error('native slip') end, "
                            "function(e) nativeHandled = nativeHandled + 1 end",
                            "test", 2));
  const LuaRef action(L, -2);
  const LuaRef handler(L, -1);
  lua_pop(L, 2);
  LuaManager::TryCatch(action, handler);
  // An empty action must be a no-op: the handler count stays at 1, and the error lines stay at 2,
  // one from Guarded and one from the native action.
  LuaManager::TryCatch(LuaRef(), handler);
  EXPECT_EQ(Integer("return nativeHandled"), 1);
  ASSERT_EQ(LinesOf(LogType::Error).size(), 2u);
  EXPECT_NE(LinesOf(LogType::Error)[1].message.find("native slip"), std::string::npos);
}

TEST_F(LuaManagerTest, UnloadTypesAreKeptOnceAndMatchExactly) {
  // The same type is registered once from C++ and once from Lua, and the set must still hold a
  // single entry.
  LuaManager::AddUnloadAssetType(Texture2D::StaticType());
  EXPECT_TRUE(LuaManager::LuaEnv()->DoString("sandtray.LuaManager.AddUnloadAssetType(sandtray.Texture2D)"));
  ASSERT_EQ(LuaManager::UnloadAssetTypes().size(), 1u);

  WriteFile(package() / "Resources" / "Grain.png", Image(".png"));
  WriteFile(package() / "Resources" / "Note.txt", "sand");
  Texture2D* texture = Resources::Load<Texture2D>("Grain");
  TextAsset* text = Resources::Load<TextAsset>("Note");
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(text, nullptr);
  // These references turn false once their object is destroyed, so they can be tested after
  // UnloadAsset, when the raw pointers may no longer be used.
  Ref<Texture2D> textureRef(texture);
  Ref<TextAsset> textRef(text);
  // Only Texture2D is registered, so the text asset must outlive its own unload call while the
  // texture does not.
  LuaManager::UnloadAsset(text);
  LuaManager::UnloadAsset(texture);
  EXPECT_FALSE(textureRef);
  EXPECT_TRUE(textRef);
}

// Frames of 0.5 s of game time.
class LuaManagerHalfSecondTest : public LuaManagerTest {
 protected:
  void Configure(EngineSettings& settings) override {
    LuaManagerTest::Configure(settings);
    settings.clock = std::make_unique<SimulatedClock>(0.5);
  }
};

TEST_F(LuaManagerHalfSecondTest, HousekeepingNeverRunsTwiceWithinASecond) {
  ASSERT_NE(LuaManager::Instance(), nullptr);
  Engine::Current().time.max_delta = 1.0f;  // take every 0.5 s step whole
  std::vector<double> runs;
  std::vector<int> frames;
  double last = LuaManager::LastGCTime();
  // 24 frames of 0.5 s make 12 s of game time. A housekeeping run shows as a changed LastGCTime
  // after a frame.
  for (int frame = 0; frame < 24; ++frame) {
    RunFrame();
    if (LuaManager::LastGCTime() != last) {
      last = LuaManager::LastGCTime();
      runs.push_back(last);
      frames.push_back(frame);
    }
  }
  ASSERT_GE(runs.size(), 6u);
  EXPECT_TRUE(LuaManager::HasLuaEnv());  // the first step made the environment
  // One frame is only 0.5 s, two make 1.0 s and three 1.5 s. The gap must be strictly greater than
  // GCInterval, so two or three frames are accepted, depending on how an exact boundary falls.
  for (std::size_t i = 1; i < runs.size(); ++i) {
    EXPECT_GT(runs[i] - runs[i - 1], LuaManager::GCInterval);
    EXPECT_GE(frames[i] - frames[i - 1], 2);
    EXPECT_LE(frames[i] - frames[i - 1], 3);
  }
}

TEST_F(LuaManagerTest, AStateChangeCollectsTheGarbage) {
  std::shared_ptr<LuaState> env = LuaManager::LuaEnv();
  // Collecting first gives a baseline without leftovers from setting up the environment.
  env->Collect();
  const std::size_t settled = env->memory_used();
  // The tables become unreachable when the chunk ends but stay counted until a collection. At
  // 20,000 tables, even 5 bytes each would reach the 100,000 byte margin.
  ASSERT_TRUE(env->DoString("local t = {} for i = 1, 20000 do t[i] = {i} end"));
  ASSERT_GT(env->memory_used(), settled + 100000);
  LuaManager* manager = LuaManager::Instance();
  // The step before the change must leave the garbage alone; only the one after it collects. The
  // 20,000 byte allowance there leaves room for small leftovers.
  manager->OnBeforeChange("A", "B");
  EXPECT_GT(env->memory_used(), settled + 100000);
  manager->OnAfterChange("A", "B", nullptr);
  EXPECT_LT(env->memory_used(), settled + 20000);
}

TEST_F(LuaManagerTest, BridgeNamesTheScriptForTheNewComponent) {
  GameObject* go = GameObject::Create("Bridged");
  Component* component = LuaManager::Bridge(go, "Views.Login", BridgeProbe::StaticType());
  auto* probe = dynamic_cast<BridgeProbe*>(component);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->gameObject(), go);
  EXPECT_EQ(probe->seen, "Views.Login");
  // The name and type stay readable after Bridge returns; they are replaced by the next call, not
  // cleared.
  EXPECT_EQ(LuaManager::BridgeLuaName(), "Views.Login");
  EXPECT_EQ(LuaManager::BridgeType(), &BridgeProbe::StaticType());
  // Not a component type: nothing attached, the fields still set.
  EXPECT_EQ(LuaManager::Bridge(go, "Other", TextAsset::StaticType()), nullptr);
  EXPECT_EQ(LuaManager::BridgeLuaName(), "Other");
}

TEST_F(LuaManagerTest, ScriptsHearPauseAndFocus) {
  ShipScripts({"Listener"});
  LuaManager::Instance();
  // seen is a global so that the later chunk can read it; a local would end with this one.
  EXPECT_TRUE(LuaManager::LuaEnv()->DoString("seen = require 'Listener'"));
  // No frame runs between the broadcasts and the check, so scripts must hear each one during the
  // call, in the order sent.
  Engine::Current().BroadcastPause(true);
  Engine::Current().BroadcastFocus(false);
  Engine::Current().BroadcastPause(false);
  EXPECT_EQ(Text("return table.concat(seen, ',')"), "pause true,focus false,pause false");
}

}  // namespace
}  // namespace testing
}  // namespace sandtray
