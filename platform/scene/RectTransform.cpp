/*
 * Computes user-interface rectangles on demand from anchors, pivot, anchored position and size
 * delta. Sizes resolve up the parent chain through rect(), and positions build on the parent's
 * rectangle, so neither result is stored here. The methods that take a target position or size
 * work backwards to the stored values, then call RectLayoutChanged().
 */
#include "platform/scene/RectTransform.h"

#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(RectTransform) {
  t.Field("anchorMin", &RectTransform::m_anchor_min);
  t.Field("anchorMax", &RectTransform::m_anchor_max);
  t.Field("pivot", &RectTransform::m_pivot);
  t.Field("anchoredPosition", &RectTransform::m_anchored_position);
  t.Field("sizeDelta", &RectTransform::m_size_delta);
  // Scripts go through the setters, which mark the layout as changed.
  t.Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin);
  t.Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax);
  t.Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot);
  t.Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition);
  t.Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::SetSizeDelta);
  t.Property("rect", [](const RectTransform& r) {
    const Rect rect = r.rect();
    return ValueRecord{"Rect", {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}}};
  });
  t.Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors);
}

RectTransform::RectTransform() { m_is_rect = true; }

// Null for a root and for a plain Transform parent; the anchors then contribute nothing.
const RectTransform* RectTransform::ParentRect() const { return dynamic_cast<const RectTransform*>(m_parent); }

Rect RectTransform::rect() const {
  glm::vec2 size = m_size_delta;
  // The recursion ends at the first ancestor without a RectTransform parent. Equal anchors add
  // nothing, so the size delta is then the whole size.
  if (const RectTransform* parent = ParentRect()) size += parent->rect().size() * (m_anchor_max - m_anchor_min);
  return {-m_pivot.x * size.x, -m_pivot.y * size.y, size.x, size.y};
}

glm::vec3 RectTransform::AnchoredLocalPosition() const {
  glm::vec2 reference(0.0f);
  if (const RectTransform* parent = ParentRect()) {
    Rect pr = parent->rect();
    // With a 200 by 100 parent pivoted at its centre, pr.min() is (-100, -50); both anchors at (0,
    // 0) and an anchored position of (10, 20) give (-90, -30).
    glm::vec2 anchor = m_anchor_min + (m_anchor_max - m_anchor_min) * m_pivot;
    reference = pr.min() + pr.size() * anchor;
  }
  glm::vec2 xy = reference + m_anchored_position;
  return {xy.x, xy.y, m_local_position.z};
}

void RectTransform::SetLocalPositionKeepingAnchors(const glm::vec3& position) {
  glm::vec3 current = AnchoredLocalPosition();
  m_anchored_position += glm::vec2(position.x - current.x, position.y - current.y);
  m_local_position.z = position.z;
  RectLayoutChanged();
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  glm::vec2 parent_size(0.0f);
  if (const RectTransform* parent = ParentRect()) parent_size = parent->rect().size();
  // On axis 0 (x), a parent width of 200 with anchors 0.25 and 0.75 contributes 100, so a size of
  // 150 stores a delta of 50.
  float anchored = parent_size[axis] * (m_anchor_max[axis] - m_anchor_min[axis]);
  m_size_delta[axis] = size - anchored;
  RectLayoutChanged();
}

std::array<glm::vec3, 4> RectTransform::GetWorldCorners() const {
  Rect r = rect();
  glm::mat4 m = localToWorldMatrix();
  auto world = [&](float x, float y) { return glm::vec3(m * glm::vec4(x, y, 0.0f, 1.0f)); };
  return {world(r.x, r.y), world(r.x, r.y + r.height), world(r.x + r.width, r.y + r.height),
          world(r.x + r.width, r.y)};
}

}  // namespace sandtray
