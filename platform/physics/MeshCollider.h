#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/physics/Collider.h"

namespace sandtray {

// A triangle mesh in the object's space, given as vertices and a list of indices (three per
// triangle). Meshes collide as static or kinematic geometry: on an object with a non-kinematic
// rigid body the collider is left out of the body (a warning is logged).
class MeshCollider final : public Collider {
  SANDTRAY_TYPE(MeshCollider, Collider)

 public:
  MeshCollider() = default;

  // Copies the triangles. Refused with std::invalid_argument when the index count is not a
  // multiple of three or an index names no vertex; the previous mesh stays.
  void SetTriangles(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices);
  const std::vector<glm::vec3>& vertices() const { return m_vertices; }
  const std::vector<std::uint32_t>& indices() const { return m_indices; }
  int triangleCount() const { return static_cast<int>(m_indices.size() / 3); }

  ColliderShape CreateShape(const glm::vec3& scale) const override;

 private:
  std::vector<glm::vec3> m_vertices;
  std::vector<std::uint32_t> m_indices;
};

}  // namespace sandtray
