#pragma once

#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/scene/Color.h"
#include "platform/scene/RectTransform.h"

namespace sandtray {

// The mesh a graphic draws: vertices in the graphic's local space (relative to its pivot) with
// a colour and a texture coordinate each, and triangles as three vertex indices each.
struct UIMesh {
  std::vector<glm::vec3> vertices;
  std::vector<Color> colors;
  std::vector<glm::vec2> uv;
  std::vector<int> triangles;

  void Clear() {
    vertices.clear();
    colors.clear();
    uv.clear();
    triangles.clear();
  }
};

// What a graphic's OnPopulateMesh fills: vertices and the triangles that index them. Indices
// are checked when the mesh is filled, so vertices and triangles may be added in any order.
class VertexHelper {
 public:
  void Clear();
  int currentVertCount() const { return static_cast<int>(m_positions.size()); }
  int currentIndexCount() const { return static_cast<int>(m_indices.size()); }

  void AddVert(const glm::vec3& position, const Color& color, const glm::vec2& uv);
  void AddTriangle(int i0, int i1, int i2);
  // Four vertices (bottom left, top left, top right, bottom right) over `rect` with the texture
  // coordinates of `uv`, and the two triangles between them.
  void AddQuad(const Rect& rect, const Color& color, const Rect& uv = {0, 0, 1, 1});
  // Vertex `index`'s values; throws std::out_of_range for an index that does not exist.
  glm::vec3 GetPosition(int index) const;
  void SetPosition(int index, const glm::vec3& position);

  // Replaces `mesh` with the helper's contents. Throws std::invalid_argument naming the first
  // triangle index that names no vertex; `mesh` is then left as it was.
  void FillMesh(UIMesh& mesh) const;

 private:
  std::vector<glm::vec3> m_positions;
  std::vector<Color> m_colors;
  std::vector<glm::vec2> m_uv;
  std::vector<int> m_indices;
};

}  // namespace sandtray
