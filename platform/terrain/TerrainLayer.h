#pragma once

#include <glm/vec2.hpp>

#include "platform/assets/Texture2D.h"
#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// One texture of a terrain's weight map: the image drawn where its weight is high, tiled every
// `tileSize` world units from `tileOffset`.
class TerrainLayer final : public Object {
  SANDTRAY_TYPE(TerrainLayer, Object)

 public:
  TerrainLayer() = default;

  Ref<Texture2D> diffuseTexture;
  glm::vec2 tileSize{15.0f, 15.0f};
  glm::vec2 tileOffset{0.0f, 0.0f};
};

}  // namespace sandtray
