#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "platform/scene/Behaviour.h"
#include "platform/terrain/TerrainData.h"

namespace sandtray {

class GameObject;

// Shows a TerrainData in the world, its corner at the object's position (terrains are not
// rotated or scaled). Renderers draw the weight map as it was at the last Flush.
class Terrain final : public Behaviour {
  SANDTRAY_TYPE(Terrain, Behaviour)

 public:
  Terrain() = default;

  void OnEnable() override;
  void OnDisable() override;

  // The first enabled terrain on an active object, or null.
  static Terrain* activeTerrain();
  // Enabled terrains on active objects, in the order they were enabled.
  static const std::vector<Terrain*>& activeTerrains();
  // A new object "Terrain" with a Terrain and a TerrainCollider on `data`.
  static GameObject* CreateTerrainGameObject(TerrainData* data);

  TerrainData* terrainData() const { return m_data.get(); }
  void SetTerrainData(TerrainData* data) { m_data = Ref<TerrainData>(data); }

  // The terrain's height in world units under `world_position` (x, z), measured from the
  // terrain's own position; positions outside the terrain take its nearest edge. 0 without data.
  float SampleHeight(const glm::vec3& world_position) const;
  glm::vec3 GetPosition() const;
  // Hands the weight changes written since the last Flush to renderers.
  void Flush();
  // The data's weight-map version at the last Flush.
  std::uint64_t flushedAlphamapVersion() const { return m_flushed_alphamap_version; }

 private:
  friend struct TypeBuilder<Terrain>;
  Ref<TerrainData> m_data;
  std::uint64_t m_flushed_alphamap_version = 0;
};

}  // namespace sandtray
