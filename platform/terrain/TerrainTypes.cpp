#include "platform/scene/TypeBuilder.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainCollider.h"
#include "platform/terrain/TerrainData.h"
#include "platform/terrain/TerrainLayer.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing).
void RegisterTerrainTypes() { RegisterTypes<TerrainLayer, TerrainData, Terrain, TerrainCollider>(); }

}  // namespace sandtray
