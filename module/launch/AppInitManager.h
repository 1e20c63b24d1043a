#pragma once

#include <string>

#include "module/core/SingletonBehaviour.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// The main scene's bootstrap service: runs the start-up chain, whose stages start one another
// through callbacks (nothing is timed):
//   1. the screen is kept from sleeping and the start-up loading window UIStartLoading opens
//      through the UI manager;
//   2. the bundle manager reads the shipped version and dependency files (AssetBundleManager::Init);
//   3. the update manager builds its dependency sets (UpdateAssetBundleManager::InitDepFileHelper);
//   4. the Lua runtime runs "Main" (LuaManager::LoadMain).
// A stage that never reports ready leaves the chain where it is, with the loading window open;
// a stage that fails (a dependency file that does not read) is logged and ends the chain there
// as well. A chain started anew (RefreshUI) supersedes one still waiting: the older one's late
// callbacks are ignored, so "Main" runs once per chain.
//
// The chain first runs on the service's first frame, after the UI manager (created before it)
// has built its UI root; later entries into a main scene run it again through RefreshUI while
// AppFirstInit is false. The remote console of development builds is not part of this engine:
// its absence is logged once, when the service is created. Main thread only.
class AppInitManager final : public SingletonBehaviour<AppInitManager> {
  SANDTRAY_TYPE(AppInitManager, SingletonBehaviour<AppInitManager>)

 public:
  // Where the current chain stands.
  enum class Stage {
    kNotStarted,       // no chain ran yet
    kStartLoading,     // the loading window is being opened
    kDependencyInfo,   // waiting for the bundle manager's dependency information
    kDependencySets,   // waiting for the update manager's dependency sets
    kMainRunning,      // "Main" was asked to run
  };

  // The log line written once, when the service is created.
  static constexpr const char* kNoRemoteConsole =
      "AppInitManager: no remote console component in this engine; none is added";

  // True once the main scene's start-up chain has run and must not run again when the main
  // scene is entered anew. Set by the scripts; the launcher's quit buttons clear it so that the
  // next product opened runs the chain again. Main thread only.
  static inline bool AppFirstInit = false;

  AppInitManager() = default;

  // Notes the absent remote console.
  void Awake() override;
  // Runs the chain for the first entry.
  void Start() override;

  // Runs the chain again (from stage 1) unless AppFirstInit is set.
  void RefreshUI();

  Stage stage() const { return m_stage; }
  // Chains started since the service was created.
  int chainsStarted() const { return m_chain; }
  static const char* StageName(Stage stage);

 private:
  void RunChain();
  void OnDependencyInfo(int chain);
  void OnDependencySets(int chain);
  void SetStage(Stage stage);

  Stage m_stage = Stage::kNotStarted;
  int m_chain = 0;
};

}  // namespace sandtray
