/*
 * Collects vertices and triangle indices in parallel arrays and copies them into a mesh in one
 * step. The adding methods accept indices unchecked; FillMesh validates them all before it writes
 * to the mesh.
 */
#include "platform/ui/VertexHelper.h"

#include <stdexcept>
#include <string>

namespace sandtray {

void VertexHelper::Clear() {
  m_positions.clear();
  m_colors.clear();
  m_uv.clear();
  m_indices.clear();
}

// The three arrays grow together, so one index addresses the same vertex in each, and the position
// count serves as the vertex count.
void VertexHelper::AddVert(const glm::vec3& position, const Color& color, const glm::vec2& uv) {
  m_positions.push_back(position);
  m_colors.push_back(color);
  m_uv.push_back(uv);
}

void VertexHelper::AddTriangle(int i0, int i1, int i2) {
  m_indices.push_back(i0);
  m_indices.push_back(i1);
  m_indices.push_back(i2);
}

glm::vec3 VertexHelper::GetPosition(int index) const {
  if (index < 0 || index >= currentVertCount())
    throw std::out_of_range("VertexHelper: vertex " + std::to_string(index) + " does not exist (" +
                            std::to_string(currentVertCount()) + " vertices)");
  return m_positions[static_cast<std::size_t>(index)];
}

void VertexHelper::SetPosition(int index, const glm::vec3& position) {
  // Called for its exception; the returned position is dropped.
  GetPosition(index);  // range check
  m_positions[static_cast<std::size_t>(index)] = position;
}

void VertexHelper::FillMesh(UIMesh& mesh) const {
  const int count = currentVertCount();
  for (std::size_t i = 0; i < m_indices.size(); ++i) {
    int index = m_indices[i];
    // Three indices form a triangle, so a bad entry at i = 7 is reported as triangle 2.
    if (index < 0 || index >= count)
      throw std::invalid_argument("VertexHelper: triangle " + std::to_string(i / 3) + " names vertex " +
                                  std::to_string(index) + ", but there are " + std::to_string(count) + " vertices");
  }
  mesh.vertices = m_positions;
  mesh.colors = m_colors;
  mesh.uv = m_uv;
  mesh.triangles = m_indices;
}

void VertexHelper::AddQuad(const Rect& r, const Color& c, const Rect& uv) {
  // Indices start at the vertices already present: after one quad, the next uses 4, 5, 6 and 6, 7,
  // 4.
  const int first = currentVertCount();
  AddVert({r.x, r.y, 0.0f}, c, {uv.x, uv.y});
  AddVert({r.x, r.y + r.height, 0.0f}, c, {uv.x, uv.y + uv.height});
  AddVert({r.x + r.width, r.y + r.height, 0.0f}, c, {uv.x + uv.width, uv.y + uv.height});
  AddVert({r.x + r.width, r.y, 0.0f}, c, {uv.x + uv.width, uv.y});
  // Both triangles share the bottom-left to top-right diagonal and run in the same winding order.
  AddTriangle(first, first + 1, first + 2);
  AddTriangle(first + 2, first + 3, first);
}

}  // namespace sandtray
