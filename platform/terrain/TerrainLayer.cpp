/*
 * Registers the terrain layer type with its texture and tiling fields and a constructor for new
 * instances.
 */
#include "platform/terrain/TerrainLayer.h"

namespace sandtray {

SANDTRAY_REGISTER(TerrainLayer) {
  t.Field("diffuseTexture", &TerrainLayer::diffuseTexture);
  t.Field("tileSize", &TerrainLayer::tileSize);
  t.Field("tileOffset", &TerrainLayer::tileOffset);
  t.Constructor([] { return Object::New<TerrainLayer>(); });
}

}  // namespace sandtray
