#include "module/script_host/LuaManager.h"
#include "module/script_host/LuaUtils.h"

#include <algorithm>
#include <exception>
#include <span>
#include <stdexcept>

#include "module/resources/LoadAssetBundleManager.h"
#include "module/ui/UIManager.h"
#include "module/util/CipherSettings.h"
#include "module/util/EncryptHelper.h"
#include "module/util/ExtendBehaviour.h"
#include "platform/assets/Resources.h"
#include "platform/assets/TextAsset.h"
#include "platform/lua/LuaBridge.h"
#include "platform/lua/json/LuaRapidJson.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Settings.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {
namespace {

constexpr const char* kScriptSuffix = ".lua.bytes";
// How an error's text begins in TryCatch's line: its kind.
constexpr const char* kErrorKind = "Lua error: ";

// Message handler of TryCatch's protected call: the error's text with a traceback.
int Traceback(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (message == nullptr) message = luaL_tolstring(L, 1, nullptr);
  luaL_traceback(L, L, message, 1);
  return 1;
}

// The key the demo content is enciphered with (content/settings/demo.json), for a run whose
// settings name no script key.
constexpr const char* kDemoScriptKey = "DemoDes8";

// The script key of the settings ("ciphers.scriptKey", else "ciphers.desKey"); the demo key when
// neither is set. A key that is set but malformed throws (CryptoError), naming the setting.
std::string ScriptKey() {
  const Settings& settings = Settings::Current();
  if (settings.Find("ciphers.scriptKey") == nullptr && settings.Find("ciphers.desKey") == nullptr) {
    static std::uint64_t warnedRun = 0;
    if (warnedRun != Engine::runGeneration()) {
      warnedRun = Engine::runGeneration();
      Debug::LogWarning("LuaManager: the settings set no ciphers.scriptKey; scripts are read under the demo key");
    }
    return kDemoScriptKey;
  }
  return CipherSettings::Current().ScriptKey();
}

// True while Lua code of the state runs (a call on its main thread is in progress).
bool Running(LuaState& env) {
  lua_Debug frame;
  return lua_getstack(env.L(), 0, &frame) != 0;
}

}  // namespace

// --- the environment -------------------------------------------------------------------------

void LuaManager::ForgetEndedRun() {
  const std::uint64_t run = Engine::runGeneration();
  if (s_run == run) return;
  ResetAll();
  s_run = run;
}

void LuaManager::ResetAll() {
  s_customLoader = nullptr;
  s_luaEnv.reset();
  s_retired.clear();
  s_made.clear();
  s_lastGCTime = 0;
  s_bridgeLuaName.clear();
  s_bridgeType = nullptr;
  m_unloadAssetTypeList.clear();
}

std::shared_ptr<LuaState> LuaManager::LuaEnv() {
  ForgetEndedRun();
  if (!s_luaEnv) MakeEnv();
  return s_luaEnv;
}

void LuaManager::MakeEnv() {
  if (Engine* engine = Engine::TryCurrent(); engine != nullptr && s_hookRun != s_run) {
    // The first environment of this engine run: everything is let go when the engine stops.
    const std::uint64_t run = s_run;
    s_hookRun = run;
    engine->AddShutdownHook([run] {
      if (s_run == run) ResetAll();
    });
  }
  auto env = std::make_shared<LuaState>();
  LuaBridge::Open(*env);
  env->Preload("rapidjson", &luaopen_rapidjson);
  env->AddSearcher(&LuaManager::SearchScript);
  LuaUtils::OpenScriptFunctions(*env);
  lua_State* L = env->L();
  LuaBridge::PushType(L, StaticType());
  lua_pushliteral(L, "TryCatch");
  lua_pushcfunction(L, &LuaManager::TryCatchFunction);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  std::erase_if(s_made, [](const std::weak_ptr<LuaState>& made) { return made.expired(); });
  s_made.push_back(env);
  s_customLoader = &LuaManager::SearchScript;
  s_luaEnv = std::move(env);
}

void LuaManager::SetLuaEnv(const std::shared_ptr<LuaState>&) {
  ForgetEndedRun();
  s_customLoader = nullptr;
  Release(std::move(s_luaEnv));
  s_luaEnv.reset();
}

std::shared_ptr<LuaState> LuaManager::EnvOf(lua_State* L) {
  if (L == nullptr) return nullptr;
  ForgetEndedRun();
  LuaState* state = &LuaState::From(L);
  for (const std::weak_ptr<LuaState>& made : s_made)
    if (std::shared_ptr<LuaState> env = made.lock(); env.get() == state) return env;
  return nullptr;
}

void LuaManager::Release(std::shared_ptr<LuaState> env) {
  if (!env) return;
  // Closing a state inside its own call would pull the stack from under it.
  if (Running(*env)) {
    s_retired.push_back(std::move(env));
    return;
  }
  env.reset();
}

void LuaManager::CloseRetired() {
  std::erase_if(s_retired, [](const std::shared_ptr<LuaState>& env) { return !Running(*env); });
}

// --- the loader ------------------------------------------------------------------------------

int LuaManager::SearchScript(lua_State* L) {
  std::size_t size = 0;
  const char* requested = luaL_checklstring(L, 1, &size);
  const std::string_view name(requested, size);
  const std::string segment(name.substr(name.rfind('.') == std::string_view::npos ? 0 : name.rfind('.') + 1));
  const std::string asset = segment + kScriptSuffix;

  std::string chunk;
  std::string failure;
  bool found = false;
  try {
    LoadAssetBundleManager* cache = LoadAssetBundleManager::Instance();
    auto* text = cache ? dynamic_cast<TextAsset*>(cache->TryLoad(asset, TextAsset::StaticType())) : nullptr;
    if (text != nullptr) {
      found = true;
      chunk = text->text();
      const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size());
      EncryptHelper::PHDApply(bytes, bytes, ScriptKey());
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!failure.empty())
    return luaL_error(L, "error loading module '%s' from script asset '%s': %s", requested, asset.c_str(),
                      failure.c_str());
  if (!found) {
    lua_pushfstring(L, "no script asset '%s'", asset.c_str());
    return 1;
  }
  const std::string chunkName = "@" + segment;
  if (luaL_loadbufferx(L, chunk.data(), chunk.size(), chunkName.c_str(), "t") != LUA_OK)
    return luaL_error(L, "error loading module '%s' from script asset '%s':\n\t%s", requested, asset.c_str(),
                      lua_tostring(L, -1));
  lua_pushstring(L, asset.c_str());
  return 2;
}

// --- LoadMain, housekeeping, UI changes, application state ------------------------------------

void LuaManager::LoadMain() {
  SetLuaEnv();
  ExtendBehaviour::WaitOneFrame(this, [] { LuaEnv()->DoString("require 'Main'", "chunk"); });
}

void LuaManager::Start() {
  UIManager::RegisterUIChangeObserver(this);
  m_observing = true;
}

void LuaManager::Update() {
  ForgetEndedRun();
  CloseRetired();
  const double now = Time::time();
  if (now - s_lastGCTime > GCInterval) {
    LuaEnv()->Step();
    s_lastGCTime = now;
  }
}

void LuaManager::OnDestroy() {
  if (m_observing) UIManager::UnRegisterUIChangeObserver(this);
  m_observing = false;
  SetLuaEnv();
}

void LuaManager::OnBeforeChange(const std::string&, const std::string&) {}

void LuaManager::OnAfterChange(const std::string&, const std::string&, UIBaseInit*) {
  ForgetEndedRun();
  if (s_luaEnv) s_luaEnv->Collect();
}

void LuaManager::OnApplicationPause(bool paused) { m_onAppPause.Invoke(paused); }

void LuaManager::OnApplicationFocus(bool focused) { m_onAppFocus.Invoke(focused); }

// --- scripts' services -----------------------------------------------------------------------

Component* LuaManager::Bridge(GameObject* go, const std::string& luaName, const TypeInfo& type) {
  ForgetEndedRun();
  s_bridgeLuaName = luaName;
  s_bridgeType = &type;
  if (go == nullptr || !type.is_component) return nullptr;
  return go->AddComponent(type);
}

void LuaManager::TryCatch(const LuaRef& action, const LuaRef& error) {
  LuaState* env = action.state();
  if (env == nullptr || action.type() != LUA_TFUNCTION) return;
  lua_State* L = env->L();
  action.Push(L);
  std::string text;
  if (env->PCall(0, 0, &text)) return;
  text.insert(0, kErrorKind);
  Debug::LogError(std::string(kTryCatchPrefix) + text);
  if (error.type() != LUA_TFUNCTION) return;
  error.Push(L);
  lua_pushlstring(L, text.data(), text.size());
  env->PCall(1, 0, "LuaManager TryCatch error handler");
}

int LuaManager::TryCatchFunction(lua_State* L) {
  if (lua_type(L, 1) != LUA_TFUNCTION) return 0;
  lua_settop(L, 2);
  lua_pushcfunction(L, &Traceback);
  lua_pushvalue(L, 1);
  if (lua_pcall(L, 0, 0, 3) == LUA_OK) return 0;
  lua_pushstring(L, kErrorKind);
  lua_insert(L, -2);
  lua_concat(L, 2);
  Debug::LogError(std::string(kTryCatchPrefix) + lua_tostring(L, -1));
  if (lua_type(L, 2) != LUA_TFUNCTION) return 0;
  lua_pushvalue(L, 2);
  lua_insert(L, -2);
  lua_call(L, 1, 0);
  return 0;
}

void LuaManager::AddUnloadAssetType(const TypeInfo& assetType) {
  ForgetEndedRun();
  if (std::find(m_unloadAssetTypeList.begin(), m_unloadAssetTypeList.end(), &assetType) == m_unloadAssetTypeList.end())
    m_unloadAssetTypeList.push_back(&assetType);
}

void LuaManager::UnloadAsset(Object* obj) {
  ForgetEndedRun();
  if (obj == nullptr) return;
  const TypeInfo* type = &obj->GetType();
  if (std::find(m_unloadAssetTypeList.begin(), m_unloadAssetTypeList.end(), type) != m_unloadAssetTypeList.end())
    Resources::UnloadAsset(obj);
}

namespace {

const TypeInfo& TypeNamed(const std::string& name) {
  const TypeInfo* type = TypeRegistry::Find(name);
  if (type == nullptr) throw std::invalid_argument("no registered type '" + name + "'");
  return *type;
}

}  // namespace

SANDTRAY_REGISTER(LuaManager) {
  using M = LuaManager;
  t.StaticProperty("Instance", +[]() -> LuaManager* { return LuaManager::Instance(); });
  t.Method("LoadMain", &M::LoadMain);
  t.StaticMethod("Bridge", +[](GameObject* go, const std::string& luaName, const std::string& type) -> Component* {
    return LuaManager::Bridge(go, luaName, TypeNamed(type));
  });
  t.StaticProperty("BridgeLuaName", +[]() -> std::string { return LuaManager::BridgeLuaName(); });
  t.StaticMethod("AddUnloadAssetType", +[](const std::string& type) { LuaManager::AddUnloadAssetType(TypeNamed(type)); });
  t.StaticMethod("UnloadAsset", +[](Object* obj) { LuaManager::UnloadAsset(obj); });
  t.Event("OnAppPause", &M::OnAppPause);
  t.Event("OnAppFocus", &M::OnAppFocus);
}

}  // namespace sandtray
