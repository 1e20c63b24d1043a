#include "module/terrain/MainScript.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing). Named
// apart from the platform's terrain registration, which has the plain name.
void RegisterTerrainCameraTypes();

void RegisterTerrainModuleTypes() {
  RegisterTypes<MainScript>();
  RegisterTerrainCameraTypes();
}

}  // namespace sandtray
