#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module/core/IOnUIChange.h"
#include "module/core/SingletonBehaviour.h"
#include "platform/lua/LuaState.h"
#include "platform/scene/TypeBuilder.h"
#include "platform/ui/UIEvent.h"

namespace sandtray {

class Component;
class GameObject;
class Object;
struct TypeInfo;

// The Lua runtime's service: owns the process's one Lua environment, teaches `require` to find
// the enciphered script assets of the resource bundles, runs "Main", keeps the environment's
// housekeeping going, collects garbage after user-interface state changes, and passes pause and
// focus on to scripts. Also the guarded call for scripts (TryCatch), the attachment of a script
// component (Bridge) and the registry of asset types unloaded with a script object.
//
// The environment (a LuaState with the bridge, the built-in module "rapidjson" and the script
// loader) is made on the first read of LuaEnv() and replaced by a write (SetLuaEnv) or LoadMain.
// It is shared: whoever keeps Lua values of it across frames (a behaviour's Lua object, a held
// callback) keeps the shared pointer too, and a replaced environment is closed when the last
// holder lets go. It is never closed in the middle of one of its own calls: an environment let
// go while Lua code of it runs is closed at the next frame.
//
// Script modules are text assets named after the module name's last "."-separated segment plus
// ".lua.bytes" ("Views.Login" and "Login" are both "Login.lua.bytes"), loaded through the asset
// cache and deciphered with the PHD cipher under the script key (CipherSettings::ScriptKey: the
// settings key "ciphers.scriptKey", else "ciphers.desKey"; with neither set, the demo content's
// key, with a warning); the chunk is reported under the segment's name.
//
// The static state belongs to the engine run: it is emptied (and the environment let go) when
// the engine stops. Main thread only.
class LuaManager final : public SingletonBehaviour<LuaManager>, public IOnUIChange {
  SANDTRAY_TYPE(LuaManager, SingletonBehaviour<LuaManager>)

 public:
  // Seconds of game time between two housekeeping steps (at least).
  static constexpr double GCInterval = 1.0;
  // The prefix of TryCatch's log line.
  static constexpr const char* kTryCatchPrefix = "LuaManager TryCatch Error: ";

  LuaManager() = default;

  // Registers with the user-interface manager as an observer of state changes.
  void Start() override;
  // Housekeeping: at most one step per GCInterval of game time; closes environments let go
  // while they were running.
  void Update() override;
  // Resets the environment and forgets the UI registration.
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;

  // --- the environment ---
  // The environment, made first when there is none.
  static std::shared_ptr<LuaState> LuaEnv();
  // A write of LuaEnv, whatever the value: the loader is cleared and the current environment let
  // go, so that the next read makes a new one.
  static void SetLuaEnv(const std::shared_ptr<LuaState>& ignored = nullptr);
  // The environment that `L` (a thread of it) belongs to, while it is open and was made here;
  // null otherwise. For native code that keeps Lua values it received in a call.
  static std::shared_ptr<LuaState> EnvOf(lua_State* L);
  // Whether an environment exists now (reads nothing, makes nothing).
  static bool HasLuaEnv() { return s_luaEnv != nullptr; }
  // The searcher the current environment's `require` consults; null while there is none.
  static lua_CFunction CustomLoader() { return s_customLoader; }

  // Resets the environment and, one frame later, runs "require 'Main'" (chunk name "chunk") in
  // a new one. Errors of Main are logged.
  void LoadMain();

  // --- scripts' services ---
  // Stores `luaName` and `type` in BridgeLuaName and BridgeType (kept afterwards) and attaches a
  // new component of `type` to `go`, whose creation handler reads BridgeLuaName. Returns the
  // component, null when `go` is null or `type` is not a component type.
  static Component* Bridge(GameObject* go, const std::string& luaName, const TypeInfo& type);
  static const std::string& BridgeLuaName() { return s_bridgeLuaName; }
  static const TypeInfo* BridgeType() { return s_bridgeType; }

  // Calls `action` (nothing when it is not a function). If it raises an error, logs one error
  // line "LuaManager TryCatch Error: " + the error's full text (kind, message and traceback),
  // then calls `error` with that text when it is a function. The error goes no further. Scripts
  // call it as sandtray.LuaManager.TryCatch(action [, error]).
  static void TryCatch(const LuaRef& action, const LuaRef& error = {});

  // Adds the asset type to the unload list unless it is there.
  static void AddUnloadAssetType(const TypeInfo& assetType);
  // Unloads `obj` (Resources::UnloadAsset) when its exact type is on the list.
  static void UnloadAsset(Object* obj);
  static const std::vector<const TypeInfo*>& UnloadAssetTypes() { return m_unloadAssetTypeList; }

  // Game time of the last housekeeping step; 0 at start.
  static double LastGCTime() { return s_lastGCTime; }

  // --- IOnUIChange ---
  void OnBeforeChange(const std::string& previous, const std::string& next) override;
  // One full garbage collection of the environment (when there is one).
  void OnAfterChange(const std::string& previous, const std::string& next, UIBaseInit* nextUI) override;

  // Raised with the pause flag and the focus flag; scripts subscribe with
  // manager.OnAppPause:AddListener(fn).
  UIEvent<bool>& OnAppPause() { return m_onAppPause; }
  UIEvent<bool>& OnAppFocus() { return m_onAppFocus; }

 private:
  static void MakeEnv();
  // package.searchers entry: the module name's script asset, deciphered and compiled.
  static int SearchScript(lua_State* L);
  // sandtray.LuaManager.TryCatch for scripts.
  static int TryCatchFunction(lua_State* L);
  // Lets go of `env`: closed now when no Lua code of it runs and nothing else holds it; kept
  // until the next frame when it is running.
  static void Release(std::shared_ptr<LuaState> env);
  static void CloseRetired();
  // Empties the static state when it belongs to an engine run that has ended.
  static void ForgetEndedRun();
  static void ResetAll();

  UIEvent<bool> m_onAppPause;
  UIEvent<bool> m_onAppFocus;
  bool m_observing = false;

  // Process-wide, for one engine run (see the class comment).
  static inline std::shared_ptr<LuaState> s_luaEnv;
  static inline lua_CFunction s_customLoader = nullptr;
  static inline double s_lastGCTime = 0;
  static inline std::string s_bridgeLuaName;
  static inline const TypeInfo* s_bridgeType = nullptr;
  static inline std::vector<const TypeInfo*> m_unloadAssetTypeList;
  // Environments made here (for EnvOf), and those let go while running.
  static inline std::vector<std::weak_ptr<LuaState>> s_made;
  static inline std::vector<std::shared_ptr<LuaState>> s_retired;
  static inline std::uint64_t s_run = 0;      // Engine::runGeneration() the state belongs to
  static inline std::uint64_t s_hookRun = 0;  // the run whose shutdown hook is registered
};

}  // namespace sandtray
