#include "platform/terrain/TerrainCollider.h"

#include <algorithm>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <glm/common.hpp>

namespace sandtray {

// Bullet's height field over the data's samples (shared, not copied), with a way to refresh the
// bounds of the chunks a window touches instead of the whole map, and to follow the samples to
// new storage of the same resolution (a whole map swapped in).
class TerrainHeightfield final : public btHeightfieldTerrainShape {
 public:
  static constexpr int kChunk = 16;

  TerrainHeightfield(int resolution, const float* heights)
      : btHeightfieldTerrainShape(resolution, resolution, heights, 0.0f, 1.0f, 1, false) {
    buildAccelerator(kChunk);
  }

  const float* samples() const { return m_heightfieldDataFloat; }
  void SetSamples(const float* heights) { m_heightfieldDataFloat = heights; }

  // Recomputes the min and max of every chunk holding a sample of the window. Chunk (cx, cz)
  // covers samples cx × 16 … cx × 16 + 16 in x (its last column shared with the next chunk), so
  // a sample on a chunk border updates both.
  void Refresh(int x0, int z0, int x1, int z1) {
    if (m_vboundsGrid.size() == 0) return;
    const int cx0 = std::max(0, (x0 - 1) / kChunk), cz0 = std::max(0, (z0 - 1) / kChunk);
    const int cx1 = std::min(m_vboundsGridWidth - 1, x1 / kChunk);
    const int cz1 = std::min(m_vboundsGridLength - 1, z1 / kChunk);
    for (int cz = cz0; cz <= cz1; ++cz) {
      for (int cx = cx0; cx <= cx1; ++cx) {
        const int sx = cx * kChunk, sz = cz * kChunk;
        const int ex = std::min(sx + kChunk, m_heightStickWidth - 1), ez = std::min(sz + kChunk, m_heightStickLength - 1);
        float lo = m_heightfieldDataFloat[sz * m_heightStickWidth + sx], hi = lo;
        for (int z = sz; z <= ez; ++z) {
          const float* row = m_heightfieldDataFloat + static_cast<std::size_t>(z) * m_heightStickWidth;
          for (int x = sx; x <= ex; ++x) {
            lo = std::min(lo, row[x]);
            hi = std::max(hi, row[x]);
          }
        }
        m_vboundsGrid[cx + cz * m_vboundsGridWidth] = Range(lo, hi);
      }
    }
  }
};

SANDTRAY_REGISTER(TerrainCollider) {
  t.Field<Ref<TerrainData>>("terrainData", [](const TerrainCollider& c) { return c.m_data; },
                            [](TerrainCollider& c, Ref<TerrainData> d) { c.SetTerrainData(d.get()); });
}

void TerrainCollider::OnEnable() {
  Follow(true);
  Collider::OnEnable();
}

void TerrainCollider::OnDisable() {
  Follow(false);
  Collider::OnDisable();
}

void TerrainCollider::SetTerrainData(TerrainData* data) {
  if (m_data.get() == data) return;
  m_data = Ref<TerrainData>(data);
  if (inWorld()) {
    Follow(false);
    Follow(true);
  }
  ShapeChanged();
}

void TerrainCollider::Follow(bool follow) {
  if (TerrainData* followed = m_followed.get()) followed->RemoveChangeListener(m_listener);
  m_followed.reset();
  m_listener = 0;
  if (!follow) return;
  if (TerrainData* data = m_data.get()) {
    m_followed = m_data;
    m_listener = data->AddChangeListener([this](const TerrainChange& change) { OnChange(change); });
  }
}

void TerrainCollider::OnChange(const TerrainChange& change) {
  switch (change.kind) {
    case TerrainChange::Kind::Heights:
      if (auto shape = m_shape.lock()) {
        // The data may have taken a whole new map in other storage; the change names the whole
        // map then, so the refresh below covers every chunk.
        if (TerrainData* data = m_data.get(); data && shape->samples() != data->heights().data())
          shape->SetSamples(data->heights().data());
        shape->Refresh(change.x, change.y, change.x + change.width - 1, change.y + change.height - 1);
      }
      break;
    case TerrainChange::Kind::Layout:
      ShapeChanged();
      break;
    case TerrainChange::Kind::Destroyed:
      m_followed.reset();
      m_data.reset();
      ShapeChanged();
      break;
    case TerrainChange::Kind::Alphamaps:
      break;
  }
}

ColliderShape TerrainCollider::CreateShape(const glm::vec3& scale) const {
  ColliderShape shape;
  m_shape.reset();
  TerrainData* data = m_data.get();
  if (!data || data->destroying()) return shape;
  const int resolution = data->heightmapResolution();
  auto field = std::make_shared<TerrainHeightfield>(resolution, data->heights().data());
  const glm::vec3 step = data->heightmapScale() * glm::abs(scale);
  field->setLocalScaling(btVector3(step.x, step.y, step.z));
  m_shape = field;
  shape.shape = field;
  // Bullet centres the field on its bounds; the terrain's corner is the object's position.
  shape.offset = data->size() * glm::abs(scale) * 0.5f;
  shape.concave = true;
  return shape;
}

}  // namespace sandtray
