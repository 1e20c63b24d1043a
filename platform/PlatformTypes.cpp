#include "platform/PlatformTypes.h"

namespace sandtray {

// One per platform folder with registered types, each defined in its folder (<folder>/*Types.cpp).
// web/ has none yet; a folder that gains types adds its function here.
void RegisterSceneTypes();
void RegisterAssetTypes();
void RegisterRenderTypes();
void RegisterHostTypes();
void RegisterUiTypes();
void RegisterPhysicsTypes();
void RegisterTerrainTypes();
void RegisterInputTypes();
void RegisterTweenTypes();

void RegisterPlatformTypes() {
  RegisterSceneTypes();
  RegisterAssetTypes();
  RegisterRenderTypes();
  RegisterHostTypes();
  RegisterUiTypes();
  RegisterPhysicsTypes();
  RegisterTerrainTypes();
  RegisterInputTypes();
  RegisterTweenTypes();
}

}  // namespace sandtray
