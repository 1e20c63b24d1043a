#include "module/launch/AppInitManager.h"
#include "module/launch/ExitScenes.h"
#include "module/launch/LoadSceneManager.h"
#include "module/launch/Main.h"
#include "module/launch/UIStartLoading.h"
#include "module/launch/UserCtrl.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing).
void RegisterLaunchTypes() {
  RegisterTypes<LoadSceneManager, UserCtrl, AppInitManager, Main, UIStartLoading, EmptySceneManager, TestManager, Quit>();
}

}  // namespace sandtray
