#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/scene/Behaviour.h"
#include "platform/scene/RectTransform.h"
#include "platform/tween/Tween.h"
#include "platform/ui/EventHandlers.h"

namespace sandtray {

// Moves a button by `offset` while it is pressed and the pointer is over it: down and enter
// move it by +offset when the other condition holds, up and exit move it back. The events come
// from `m_target` (the own object when empty); the moved object is always the own one. Each
// time the component is enabled the button goes back to where it was at creation.
class ButtonOffset final : public Behaviour {
  SANDTRAY_TYPE(ButtonOffset, Behaviour)

 public:
  void Awake() override;
  void OnEnable() override;

  Ref<GameObject> m_target;
  glm::vec2 offset{0.0f, -5.0f};
  bool pressed = false;
  bool enter = true;
  glm::vec2 m_originalAnchoredPosition{0.0f};
  Ref<RectTransform> rect;

 private:
  void Move(const glm::vec2& by);
};

// Shrinks a button to `scale` over 0.1 s while it is pressed and tweens it back to (1, 1, 1)
// over 0.1 s on release.
class ButtonScale final : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
  SANDTRAY_TYPE(ButtonScale, Behaviour)

 public:
  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;

  glm::vec3 scale{0.85f, 0.85f, 0.85f};

 private:
  void ScaleTo(const glm::vec3& to);
  Tween m_tween;
};

// Stretches its rectangle over the parent's: anchors (0, 0) to (1, 1), set at creation.
class AspectRatioFitterHelper final : public Behaviour {
  SANDTRAY_TYPE(AspectRatioFitterHelper, Behaviour)

 public:
  void Awake() override;
};

}  // namespace sandtray
