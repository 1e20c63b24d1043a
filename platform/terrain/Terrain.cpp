/*
 * Keeps one list of the enabled terrains, shared by the whole program, and answers height queries
 * against the TerrainData a terrain refers to. A world position becomes a fraction of the data's
 * size, which the data turns into a height. Weight changes stay with the data until Flush passes
 * them on.
 */
#include "platform/terrain/Terrain.h"

#include <algorithm>

#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/terrain/TerrainCollider.h"

namespace sandtray {
namespace {

// Filled by OnEnable and emptied by OnDisable, which also runs when a terrain or its object is
// destroyed.
std::vector<Terrain*>& EnabledTerrains() {
  static std::vector<Terrain*> terrains;
  return terrains;
}

}  // namespace

SANDTRAY_REGISTER(Terrain) {
  t.Field("terrainData", &Terrain::m_data);
  t.StaticProperty("activeTerrain", &Terrain::activeTerrain);
  t.StaticProperty("activeTerrains", [] { return Terrain::activeTerrains(); });
  t.StaticMethod("CreateTerrainGameObject", &Terrain::CreateTerrainGameObject);
  t.Property("terrainData", &Terrain::terrainData, &Terrain::SetTerrainData);
  t.Method("SampleHeight", &Terrain::SampleHeight);
  t.Method("GetPosition", &Terrain::GetPosition);
  t.Method("Flush", &Terrain::Flush);
}

void Terrain::OnEnable() {
  auto& terrains = EnabledTerrains();
  if (std::find(terrains.begin(), terrains.end(), this) == terrains.end()) terrains.push_back(this);
}

void Terrain::OnDisable() { std::erase(EnabledTerrains(), this); }

Terrain* Terrain::activeTerrain() {
  const auto& terrains = EnabledTerrains();
  // A terrain that is disabled and enabled again goes to the back of the list, so the next in line
  // takes its place here.
  return terrains.empty() ? nullptr : terrains.front();
}

const std::vector<Terrain*>& Terrain::activeTerrains() { return EnabledTerrains(); }

GameObject* Terrain::CreateTerrainGameObject(TerrainData* data) {
  auto* object = GameObject::Create("Terrain");
  object->AddComponent<Terrain>()->SetTerrainData(data);
  object->AddComponent<TerrainCollider>()->SetTerrainData(data);
  return object;
}

float Terrain::SampleHeight(const glm::vec3& world_position) const {
  TerrainData* data = m_data.get();
  if (!data || !gameObject()) return 0.0f;
  const glm::vec3 local = world_position - transform()->position();
  const glm::vec3 size = data->size();
  // With size.x 1000, a local x of 250 gives u = 0.25. A size of 0 gives 0 instead of a division
  // by zero, and GetInterpolatedHeight clamps fractions outside 0 … 1.
  const float u = size.x > 0.0f ? local.x / size.x : 0.0f;
  const float v = size.z > 0.0f ? local.z / size.z : 0.0f;
  return data->GetInterpolatedHeight(u, v);
}

glm::vec3 Terrain::GetPosition() const { return gameObject() ? transform()->position() : glm::vec3(0.0f); }

void Terrain::Flush() {
  if (TerrainData* data = m_data.get()) {
    // Recorded before the listeners run, so one that reads flushedAlphamapVersion already sees the
    // version it is told about.
    m_flushed_alphamap_version = data->alphamapVersion();
    data->SyncAlphamaps();
  }
}

}  // namespace sandtray
