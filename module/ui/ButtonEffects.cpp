/*
 * Gives buttons their pressed look and stretches rectangles over their parents. ButtonOffset hooks
 * handlers into an event listener in Awake and shifts the rectangle by relative steps, with
 * `pressed` and `enter` deciding which events move it. ButtonScale receives its pointer events
 * directly and runs one tween at a time.
 */
#include "module/ui/ButtonEffects.h"

#include "module/ui/UGUIEventListener.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/tween/Tweens.h"

namespace sandtray {

SANDTRAY_REGISTER(ButtonOffset) {
  t.Field("m_target", &ButtonOffset::m_target);
  t.Field("offset", &ButtonOffset::offset);
}

SANDTRAY_REGISTER(ButtonScale) { t.Field("scale", &ButtonScale::scale); }

SANDTRAY_REGISTER(AspectRatioFitterHelper) {}

void ButtonOffset::Awake() {
  // Stays null on an object without a RectTransform; Move and OnEnable then do nothing.
  rect = dynamic_cast<RectTransform*>(transform());
  if (rect) m_originalAnchoredPosition = rect->anchoredPosition();
  GameObject* target = m_target ? m_target.get() : gameObject();
  UGUIEventListener* listener = UGUIEventListener::Get(target);
  // The listener may sit on another object and outlive this one, so the handlers hold a Ref and
  // test it before use.
  Ref<ButtonOffset> self(this);
  listener->onPointerDown() = [self](PointerEventData&) {
    if (!self) return;
    self->pressed = true;
    if (self->enter) self->Move(self->offset);
  };
  listener->onPointerUp() = [self](PointerEventData&) {
    if (!self) return;
    self->pressed = false;
    if (self->enter) self->Move(-self->offset);
  };
  listener->onPointerEnter() = [self](PointerEventData&) {
    if (!self) return;
    self->enter = true;
    if (self->pressed) self->Move(self->offset);
  };
  // Pressing, leaving and then releasing moves by (0, -5), then (0, 5), then not at all, because
  // `enter` is false by the release: the button ends where it began.
  listener->onPointerExit() = [self](PointerEventData&) {
    if (!self) return;
    self->enter = false;
    if (self->pressed) self->Move(-self->offset);
  };
}

void ButtonOffset::OnEnable() {
  if (rect) rect->SetAnchoredPosition(m_originalAnchoredPosition);
}

void ButtonOffset::Move(const glm::vec2& by) {
  if (rect) rect->SetAnchoredPosition(rect->anchoredPosition() + by);
}

void ButtonScale::OnPointerDown(PointerEventData&) { ScaleTo(scale); }

// Release aims at the fixed scale 1, not at the scale the object had before the press.
void ButtonScale::OnPointerUp(PointerEventData&) { ScaleTo(glm::vec3(1.0f)); }

void ButtonScale::ScaleTo(const glm::vec3& to) {
  // A press during the release's tween (or the other way round) takes over from it instead of
  // both pulling at the scale.
  m_tween.Kill();
  m_tween = Tweens::Scale(Ref<Transform>(transform()), to, 0.1f);
}

void AspectRatioFitterHelper::Awake() {
  auto* rect = dynamic_cast<RectTransform*>(transform());
  if (rect == nullptr) {
    Debug::LogError("AspectRatioFitterHelper: " + gameObject()->name() + " has no RectTransform");
    return;
  }
  rect->SetAnchorMin(glm::vec2(0.0f));
  rect->SetAnchorMax(glm::vec2(1.0f));
}

}  // namespace sandtray
