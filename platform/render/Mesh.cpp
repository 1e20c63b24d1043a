/*
 * Keeps the arrays of a mesh consistent with one another while they are replaced one at a time.
 * The vertices lead: normals, texture coordinates and triangles are checked against the current
 * vertex count, so a caller sets the vertices first and the rest after. A refused setter logs an
 * error and returns before touching any state, while an accepted change raises the version.
 */
#include "platform/render/Mesh.h"

#include <algorithm>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "platform/runtime/Debug.h"

namespace sandtray {

SANDTRAY_REGISTER(Mesh) {}

// Normals of an unchanged count are kept as they were, so after moving vertices they stay old
// until RecalculateNormals runs.
void Mesh::SetVertices(std::vector<glm::vec3> vertices) {
  m_vertices = std::move(vertices);
  if (m_normals.size() != m_vertices.size()) m_normals.clear();
  if (m_uv.size() != m_vertices.size()) m_uv.clear();
  const int count = static_cast<int>(m_vertices.size());
  // Going from 4 vertices to 3 with the triangles 0 1 2 and 0 2 3 finds the index 3 and keeps only
  // 0 1 2.
  if (std::ranges::any_of(m_triangles, [count](int i) { return i >= count; })) {
    std::vector<int> kept;
    for (std::size_t t = 0; t + 2 < m_triangles.size(); t += 3)
      if (m_triangles[t] < count && m_triangles[t + 1] < count && m_triangles[t + 2] < count)
        kept.insert(kept.end(), m_triangles.begin() + t, m_triangles.begin() + t + 3);
    m_triangles = std::move(kept);
  }
  RecalculateBounds();
}

bool Mesh::CheckPerVertex(std::size_t count, std::string_view what) const {
  // An empty array passes, which is how normals or texture coordinates are removed.
  if (count == 0 || count == m_vertices.size()) return true;
  Debug::LogError("Mesh '" + name() + "': " + std::string(what) + " has " + std::to_string(count) +
                  " entries for " + std::to_string(m_vertices.size()) + " vertices");
  return false;
}

bool Mesh::SetNormals(std::vector<glm::vec3> normals) {
  if (!CheckPerVertex(normals.size(), "normals")) return false;
  m_normals = std::move(normals);
  ++m_version;
  return true;
}

bool Mesh::SetUV(std::vector<glm::vec2> uv) {
  if (!CheckPerVertex(uv.size(), "uv")) return false;
  m_uv = std::move(uv);
  ++m_version;
  return true;
}

bool Mesh::SetTriangles(std::vector<int> triangles) {
  if (triangles.size() % 3 != 0) {
    Debug::LogError("Mesh '" + name() + "': triangles has " + std::to_string(triangles.size()) +
                    " indices, not a multiple of 3");
    return false;
  }
  const int count = static_cast<int>(m_vertices.size());
  for (int index : triangles) {
    if (index < 0 || index >= count) {
      Debug::LogError("Mesh '" + name() + "': triangle index " + std::to_string(index) + " is outside the " +
                      std::to_string(count) + " vertices");
      return false;
    }
  }
  m_triangles = std::move(triangles);
  ++m_version;
  return true;
}

void Mesh::RecalculateNormals() {
  std::vector<glm::vec3> normals(m_vertices.size(), glm::vec3(0.0f));
  for (std::size_t t = 0; t + 2 < m_triangles.size(); t += 3) {
    const int a = m_triangles[t], b = m_triangles[t + 1], c = m_triangles[t + 2];
    // The cross product's length is twice the area: larger faces weigh more.
    const glm::vec3 n = glm::cross(m_vertices[b] - m_vertices[a], m_vertices[c] - m_vertices[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  // A vertex in no triangle, or one whose sum cancels out, has no direction to normalise; it gets
  // +Y instead of a division by zero.
  for (auto& n : normals) n = glm::dot(n, n) > 0.0f ? glm::normalize(n) : glm::vec3(0, 1, 0);
  m_normals = std::move(normals);
  ++m_version;
}

void Mesh::RecalculateBounds() {
  if (m_vertices.empty()) {
    m_bounds = {};
  } else {
    // Starting from the first vertex rather than from zero keeps the origin out of the box: x from
    // 2 to 6 gives centre 4 and extents 2.
    glm::vec3 lo = m_vertices.front(), hi = lo;
    for (const auto& v : m_vertices) {
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
    m_bounds = Bounds::FromMinMax(lo, hi);
  }
  ++m_version;
}

void Mesh::Clear() {
  m_vertices.clear();
  m_normals.clear();
  m_uv.clear();
  m_triangles.clear();
  RecalculateBounds();
}

}  // namespace sandtray
