#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/render/Ray.h"
#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Triangle geometry in the object's local space: positions, normals and texture coordinates per
// vertex, and triangles as three vertex indices each, counter-clockwise seen from the front (the
// side the normals point to).
//
// Normals and texture coordinates are either empty or one per vertex. SetTriangles refuses (with
// an error, nothing changed) an index list whose length is not a multiple of 3 or that names a
// vertex the mesh does not have; setting fewer vertices drops the triangles that named the
// removed ones' indices, so a mesh is never left indexing past its vertices. The bounds follow
// every vertex change. Main thread only.
class Mesh final : public Object {
  SANDTRAY_TYPE(Mesh, Object)

 public:
  Mesh() = default;

  const std::vector<glm::vec3>& vertices() const { return m_vertices; }
  // Normals or texture coordinates of another length than the vertices are cleared.
  void SetVertices(std::vector<glm::vec3> vertices);
  const std::vector<glm::vec3>& normals() const { return m_normals; }
  // False (with an error) unless empty or one per vertex.
  bool SetNormals(std::vector<glm::vec3> normals);
  const std::vector<glm::vec2>& uv() const { return m_uv; }
  bool SetUV(std::vector<glm::vec2> uv);
  const std::vector<int>& triangles() const { return m_triangles; }
  bool SetTriangles(std::vector<int> triangles);

  std::size_t vertexCount() const { return m_vertices.size(); }
  const Bounds& bounds() const { return m_bounds; }

  // Area-weighted normals from the triangles (vertices shared by several triangles are smoothed;
  // split the vertices for hard edges).
  void RecalculateNormals();
  void RecalculateBounds();
  void Clear();

  // Moves on every change, so that a renderer knows when to upload the mesh again.
  std::uint64_t version() const { return m_version; }

 private:
  bool CheckPerVertex(std::size_t count, std::string_view what) const;

  std::vector<glm::vec3> m_vertices;
  std::vector<glm::vec3> m_normals;
  std::vector<glm::vec2> m_uv;
  std::vector<int> m_triangles;
  Bounds m_bounds;
  std::uint64_t m_version = 0;
};

}  // namespace sandtray
