/*
 * Runs the start-up chain as a series of callbacks in which each stage is started by the
 * completion of the one before. RunChain numbers the chain, opens the loading window and starts
 * the bundle manager; OnDependencyInfo and OnDependencySets pass that number on until Main is
 * asked to run. The counter m_chain decides which callback still counts, and m_stage records how
 * far the current chain came.
 */
#include "module/launch/AppInitManager.h"

#include <exception>

#include "module/launch/UIStartLoading.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/UpdateAssetBundleManager.h"
#include "module/script_host/LuaManager.h"
#include "module/ui/UIManager.h"
#include "platform/runtime/Debug.h"
#include "platform/ui/Screen.h"

namespace sandtray {

// Scripts read and set the start-up flag and may run the chain again.
SANDTRAY_REGISTER(AppInitManager) {
  t.StaticProperty("Instance", [] { return AppInitManager::Instance(); });
  t.StaticProperty("AppFirstInit", [] { return AppInitManager::AppFirstInit; },
                   [](bool value) { AppInitManager::AppFirstInit = value; });
  t.Method("RefreshUI", &AppInitManager::RefreshUI);
}

const char* AppInitManager::StageName(Stage stage) {
  switch (stage) {
    case Stage::kNotStarted: return "not started";
    case Stage::kStartLoading: return "opening the loading window";
    case Stage::kDependencyInfo: return "reading the dependency information";
    case Stage::kDependencySets: return "building the dependency sets";
    case Stage::kMainRunning: return "running Main";
  }
  return "?";
}

void AppInitManager::Awake() { Debug::Log(kNoRemoteConsole); }

void AppInitManager::Start() { RunChain(); }

void AppInitManager::RefreshUI() {
  if (AppFirstInit) return;
  RunChain();
}

// Stores the stage before logging it, so the last such line on the log names the stage at which a
// stopped chain stands.
void AppInitManager::SetStage(Stage stage) {
  m_stage = stage;
  Debug::Log(std::string("AppInitManager: ") + StageName(stage));
}

void AppInitManager::RunChain() {
  // Each chain keeps its own number. If chain 1 still waits when RefreshUI starts chain 2, the
  // late callback arrives with 1, finds m_chain at 2 and returns.
  const int chain = ++m_chain;
  Screen::SetSleepTimeout(Screen::kSleepNeverSleep);
  SetStage(Stage::kStartLoading);
  // Without a UI manager only the window is missing and the chain goes on; a missing bundle
  // manager ends it.
  if (UIManager* ui = UIManager::Instance()) ui->Open<UIStartLoading>();
  SetStage(Stage::kDependencyInfo);
  AssetBundleManager* bundles = AssetBundleManager::Instance();
  if (bundles == nullptr) {
    Debug::LogError("AppInitManager: there is no bundle manager; the start-up chain stops");
    return;
  }
  bundles->Init([self = Ref<AppInitManager>(this), chain] {
    if (AppInitManager* alive = self.get()) alive->OnDependencyInfo(chain);
  });
}

void AppInitManager::OnDependencyInfo(int chain) {
  if (chain != m_chain) return;  // a newer chain took over
  SetStage(Stage::kDependencySets);
  UpdateAssetBundleManager* update = UpdateAssetBundleManager::Instance();
  if (update == nullptr) {
    Debug::LogError("AppInitManager: there is no update manager; the start-up chain stops");
    return;
  }
  // An exception leaves m_stage at kDependencySets, and OnDependencySets is not reached through
  // this handler.
  try {
    update->InitDepFileHelper([self = Ref<AppInitManager>(this), chain] {
      if (AppInitManager* alive = self.get()) alive->OnDependencySets(chain);
    });
  } catch (const std::exception& error) {
    // A version file that is not a number, or a dependency file that does not read.
    Debug::LogError(std::string("AppInitManager: the dependency sets could not be built (") + error.what() +
                    "); the start-up chain stops");
  }
}

void AppInitManager::OnDependencySets(int chain) {
  if (chain != m_chain) return;
  SetStage(Stage::kMainRunning);
  if (LuaManager* lua = LuaManager::Instance())
    lua->LoadMain();
  else
    Debug::LogError("AppInitManager: there is no Lua runtime; Main does not run");
}

}  // namespace sandtray
