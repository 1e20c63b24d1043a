#pragma once

#include <memory>

#include "platform/physics/Collider.h"
#include "platform/terrain/TerrainData.h"

namespace sandtray {

class TerrainHeightfield;

// The height map of `terrainData` as a static Bullet height field, its corner at the object's
// position. It follows the data: written heights apply at once (or at SyncHeightmap for delayed
// writes), a new resolution or size rebuilds the shape, and destroyed data removes it.
class TerrainCollider final : public Collider {
  SANDTRAY_TYPE(TerrainCollider, Collider)

 public:
  TerrainCollider() = default;

  void OnEnable() override;
  void OnDisable() override;

  TerrainData* terrainData() const { return m_data.get(); }
  void SetTerrainData(TerrainData* data);

  ColliderShape CreateShape(const glm::vec3& scale) const override;

 private:
  friend struct TypeBuilder<TerrainCollider>;
  void Follow(bool follow);
  void OnChange(const TerrainChange& change);

  Ref<TerrainData> m_data;
  Ref<TerrainData> m_followed;  // the data whose listener is installed
  int m_listener = 0;
  mutable std::weak_ptr<TerrainHeightfield> m_shape;  // the shape in the world, if any
};

}  // namespace sandtray
