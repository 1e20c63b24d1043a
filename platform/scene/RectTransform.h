#pragma once

#include <array>

#include <glm/vec2.hpp>

#include "platform/scene/Transform.h"

namespace sandtray {

// A rectangle in the parent's rectangle (user-interface layout).
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  glm::vec2 min() const { return {x, y}; }
  glm::vec2 max() const { return {x + width, y + height}; }
  glm::vec2 size() const { return {width, height}; }
  glm::vec2 center() const { return {x + width / 2, y + height / 2}; }
  bool Contains(const glm::vec2& p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A Transform laid out by anchors in its parent's rectangle. The anchored position is the
// pivot's offset from the anchor reference point (the anchors' rectangle at the pivot); it is
// kept when the parent's size changes. A RectTransform without a RectTransform parent has the
// rectangle of its size delta (a canvas root: the screen size).
class RectTransform final : public Transform {
  SANDTRAY_TYPE(RectTransform, Transform)

 public:
  RectTransform();

  const glm::vec2& anchorMin() const { return m_anchor_min; }
  void SetAnchorMin(const glm::vec2& v) {
    m_anchor_min = v;
    RectLayoutChanged();
  }
  const glm::vec2& anchorMax() const { return m_anchor_max; }
  void SetAnchorMax(const glm::vec2& v) {
    m_anchor_max = v;
    RectLayoutChanged();
  }
  const glm::vec2& pivot() const { return m_pivot; }
  void SetPivot(const glm::vec2& v) {
    m_pivot = v;
    RectLayoutChanged();
  }
  const glm::vec2& anchoredPosition() const { return m_anchored_position; }
  void SetAnchoredPosition(const glm::vec2& v) {
    m_anchored_position = v;
    RectLayoutChanged();
  }
  const glm::vec2& sizeDelta() const { return m_size_delta; }
  void SetSizeDelta(const glm::vec2& v) {
    m_size_delta = v;
    RectLayoutChanged();
  }
  void SetSizeWithCurrentAnchors(int axis, float size);

  // In local space, relative to the pivot.
  Rect rect() const;
  // Bottom left, top left, top right, bottom right, in world space.
  std::array<glm::vec3, 4> GetWorldCorners() const;

  // The local position that the anchors place the pivot at (z is the stored z).
  glm::vec3 AnchoredLocalPosition() const;
  // The stored z of the local position (x and y come from the anchors).
  float localPositionZ() const { return m_local_position.z; }
  void SetLocalPositionKeepingAnchors(const glm::vec3& position);

 private:
  const RectTransform* ParentRect() const;

  glm::vec2 m_anchor_min{0.5f, 0.5f};
  glm::vec2 m_anchor_max{0.5f, 0.5f};
  glm::vec2 m_pivot{0.5f, 0.5f};
  glm::vec2 m_anchored_position{0.0f};
  glm::vec2 m_size_delta{100.0f, 100.0f};
};

}  // namespace sandtray
