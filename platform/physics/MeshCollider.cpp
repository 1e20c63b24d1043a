/*
 * Stores a checked triangle list and builds a Bullet triangle mesh shape from it on request.
 * SetTriangles validates everything before it replaces the stored mesh and triggers a rebuild;
 * CreateShape then makes its own scaled copy, so a shape does not depend on the collider's
 * vectors.
 */
#include "platform/physics/MeshCollider.h"

#include <stdexcept>
#include <string>

#include <btBulletCollisionCommon.h>

namespace sandtray {

SANDTRAY_REGISTER(MeshCollider) {
  t.Property("triangleCount", &MeshCollider::triangleCount);
  t.Method("SetTriangles", [](MeshCollider& c, const std::vector<glm::vec3>& vertices, const std::vector<int>& indices) {
    std::vector<std::uint32_t> unsigned_indices;
    unsigned_indices.reserve(indices.size());
    // Negative indices are caught before the cast, which would turn -1 into 4294967295.
    for (int i : indices) {
      if (i < 0) throw std::invalid_argument("MeshCollider.SetTriangles: index " + std::to_string(i) + " is negative");
      unsigned_indices.push_back(static_cast<std::uint32_t>(i));
    }
    c.SetTriangles(vertices, unsigned_indices);
  });
}

void MeshCollider::SetTriangles(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices) {
  // Two empty lists pass both checks and clear the mesh.
  if (indices.size() % 3 != 0)
    throw std::invalid_argument("MeshCollider.SetTriangles: " + std::to_string(indices.size()) +
                                " indices are not whole triangles (three indices each)");
  for (std::size_t i = 0; i < indices.size(); ++i)
    if (indices[i] >= vertices.size())
      throw std::invalid_argument("MeshCollider.SetTriangles: index " + std::to_string(i) + " is " +
                                  std::to_string(indices[i]) + ", but there are only " +
                                  std::to_string(vertices.size()) + " vertices");
  m_vertices.assign(vertices.begin(), vertices.end());
  m_indices.assign(indices.begin(), indices.end());
  ShapeChanged();
}

namespace {

// The scaled vertices and the Bullet view of them, which the mesh shape points into.
struct MeshData {
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  btTriangleIndexVertexArray array;
};

}  // namespace

ColliderShape MeshCollider::CreateShape(const glm::vec3& scale) const {
  ColliderShape shape;
  if (m_indices.empty()) return shape;
  auto data = std::make_shared<MeshData>();
  data->vertices.reserve(m_vertices.size() * 3);
  // btScalar is float or double by Bullet's build, so the vertices are copied component by
  // component instead of being pointed at.
  for (const glm::vec3& v : m_vertices) {
    data->vertices.push_back(v.x * scale.x);
    data->vertices.push_back(v.y * scale.y);
    data->vertices.push_back(v.z * scale.z);
  }
  data->indices.assign(m_indices.begin(), m_indices.end());
  // The raw pointers set below stay valid only while both vectors keep their buffers, so neither
  // may be resized from here on.
  btIndexedMesh mesh;
  mesh.m_numTriangles = static_cast<int>(data->indices.size() / 3);
  mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(data->indices.data());
  mesh.m_triangleIndexStride = 3 * sizeof(int);
  mesh.m_numVertices = static_cast<int>(m_vertices.size());
  mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(data->vertices.data());
  mesh.m_vertexStride = 3 * sizeof(btScalar);
  data->array.addIndexedMesh(mesh, PHY_INTEGER);
  // The shape stores the address of the array and does not copy it; handing data to keep ties the
  // buffers' life to the shape's.
  shape.shape = std::make_shared<btBvhTriangleMeshShape>(&data->array, true);
  shape.concave = true;
  shape.keep = data;
  return shape;
}

}  // namespace sandtray
