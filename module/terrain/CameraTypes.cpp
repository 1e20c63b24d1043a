#include "module/terrain/CameraControl.h"
#include "module/terrain/TerrainCamera.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds the tray's camera types, so that documents and scripts find them by name; the terrain
// folder's registration calls it.
void RegisterTerrainCameraTypes() { RegisterTypes<CameraControl, TerrainCamera>(); }

}  // namespace sandtray
