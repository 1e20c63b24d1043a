#pragma once

#include <array>
#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/scene/Behaviour.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace sandtray {

// An axis-aligned box in a rectangle's local space.
struct UIBounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  bool empty = true;
};

// Measures, every frame, how far the content of the enclosing scroll view is pulled past its
// viewport (the overscroll), in the viewport's local space, on the axes the view scrolls:
//   horizontal: view.min.x − content.min.x when the view's left edge lies left of the
//               content's, else view.max.x − content.max.x when its right edge lies right of it;
//   vertical:   view.max.y − content.max.y when the view's top lies above the content's, else
//               view.min.y − content.min.y when its bottom lies below it.
// Zero for an unrestricted view, and on an axis where the content covers the view. Placed on
// the content or one of its descendants; without an enclosing scroll view it logs an error at
// start and measures nothing.
class ScrollRectOffset final : public Behaviour {
  SANDTRAY_TYPE(ScrollRectOffset, Behaviour)

 public:
  void Start() override;
  void Update() override;

  // The overscroll measured in the last frame.
  glm::vec2 Offset() const { return offset; }

  Ref<ScrollRect> scroll;
  Ref<RectTransform> m_Content;
  Ref<RectTransform> viewRect;
  UIBounds m_ContentBounds;
  UIBounds m_ViewBounds;
  glm::vec2 offset{0.0f};
  std::array<glm::vec3, 4> m_Corners{};

 private:
  void Measure();
};

// Pins the content of a scroll view once it is pulled past a limit: for each side (top,
// bottom, right, left, in that order) that the enclosing ScrollRectOffset's offset exceeds
// (offset.y > top, offset.y < −bottom, offset.x > right, offset.x < −left), the content's
// anchored position is remembered the first time, and on every later frame the side is
// exceeded the content is put back there and the view's velocity set to zero. Remembered
// positions are kept for the component's life. Placed on the content.
class ScrollRectContentMoveLimit final : public Behaviour {
  SANDTRAY_TYPE(ScrollRectContentMoveLimit, Behaviour)

 public:
  void Start() override;
  void Update() override;

  float top = 0.0f;
  float bottom = 0.0f;
  float left = 0.0f;
  float right = 0.0f;
  std::optional<glm::vec2> limitTop;
  std::optional<glm::vec2> limitBottom;
  std::optional<glm::vec2> limitLeft;
  std::optional<glm::vec2> limitRight;
  Ref<ScrollRect> m_scroll;
  Ref<ScrollRectOffset> m_offset;

 private:
  void Limit(bool exceeded, std::optional<glm::vec2>& remembered);
};

}  // namespace sandtray
