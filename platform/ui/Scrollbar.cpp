/*
 * Turns a value from 0 to 1 into the position of a handle inside its parent, and drags of that
 * handle back into a value. UpdateVisuals writes the handle's anchors from the value, size and
 * direction, while UpdateDrag does the reverse and ends in SetValue. m_value holds the unrounded
 * position; value() rounds it to the steps.
 */
#include "platform/ui/Scrollbar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransformUtility.h"

namespace sandtray {

SANDTRAY_REGISTER(Scrollbar) {
  t.Field("handleRect", &Scrollbar::m_handle_rect);
  t.Field("direction", &Scrollbar::m_direction);
  t.Field("value", &Scrollbar::m_value);
  t.Field("size", &Scrollbar::m_size);
  t.Field("numberOfSteps", &Scrollbar::m_number_of_steps);
  t.Property("value", &Scrollbar::value, &Scrollbar::SetValue);
  t.Property("size", &Scrollbar::size, &Scrollbar::SetSize);
  t.Property("numberOfSteps", &Scrollbar::numberOfSteps, &Scrollbar::SetNumberOfSteps);
  t.Method("SetValueWithoutNotify", &Scrollbar::SetValueWithoutNotify);
  t.Event("onValueChanged", &Scrollbar::onValueChanged);
}

void Scrollbar::OnEnable() {
  Selectable::OnEnable();
  // The registered fields write these members directly, past the clamping in the setters, so the
  // range is restored here.
  m_value = std::clamp(m_value, 0.0f, 1.0f);
  m_size = std::clamp(m_size, 0.0f, 1.0f);
  UpdateVisuals();
}

float Scrollbar::value() const {
  if (m_number_of_steps > 1) {
    // Five steps leave four intervals, so 0.3 reads as round(1.2) / 4 = 0.25. Counts of 0 and 1
    // mean no rounding, which also avoids dividing by zero.
    float steps = static_cast<float>(m_number_of_steps - 1);
    return std::round(m_value * steps) / steps;
  }
  return m_value;
}

void Scrollbar::Set(float value, bool notify) {
  if (std::isnan(value)) {
    Debug::LogError("Scrollbar on '" + (gameObject() ? gameObject()->name() : std::string("?")) +
                    "': value is not a number; it stays " + std::to_string(m_value));
    return;
  }
  float before = this->value();
  m_value = std::clamp(value, 0.0f, 1.0f);
  float after = this->value();
  // Compares rounded values: with five steps, going from 0.3 to 0.35 reads 0.25 both times and
  // raises nothing, while 0.4 reads 0.5 and notifies.
  if (after == before) return;
  UpdateVisuals();
  if (notify) m_on_value_changed.Invoke(after);
}

void Scrollbar::SetSize(float size) {
  if (std::isnan(size)) return;
  m_size = std::clamp(size, 0.0f, 1.0f);
  UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int steps) {
  m_number_of_steps = std::max(0, steps);
  Set(m_value, true);
  UpdateVisuals();
}

void Scrollbar::SetDirection(Direction direction) {
  m_direction = direction;
  UpdateVisuals();
}

void Scrollbar::SetHandleRect(RectTransform* rect) {
  m_handle_rect = rect;
  UpdateVisuals();
}

// A non-null result also means the handle is set, so the drag methods that check it use the handle
// without a test of their own.
RectTransform* Scrollbar::ContainerRect() const {
  RectTransform* handle = m_handle_rect.get();
  return handle ? dynamic_cast<RectTransform*>(handle->parent()) : nullptr;
}

void Scrollbar::UpdateVisuals() {
  RectTransform* handle = m_handle_rect.get();
  if (!handle) return;
  const int a = axis();
  glm::vec2 min(0.0f), max(1.0f);
  // The handle covers m_size of the container, so only the rest is left for travel: size 0.2 and
  // value 0.5 give anchors 0.4 to 0.6.
  const float movement = std::clamp(value(), 0.0f, 1.0f) * (1.0f - m_size);
  if (reversed()) {
    min[a] = 1.0f - movement - m_size;
    max[a] = 1.0f - movement;
  } else {
    min[a] = movement;
    max[a] = movement + m_size;
  }
  handle->SetAnchorMin(min);
  handle->SetAnchorMax(max);
}

bool Scrollbar::MayDrag(const PointerEventData& eventData) const {
  return isActiveAndEnabled() && IsInteractable() && eventData.button == InputButton::Left;
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.useDragThreshold = false; }

void Scrollbar::OnBeginDrag(PointerEventData& eventData) {
  if (!MayDrag(eventData) || !ContainerRect()) return;
  m_offset = glm::vec2(0.0f);
  RectTransform* handle = m_handle_rect.get();
  // Remembers where on the handle the press landed, so the handle does not jump under the pointer.
  // A press outside it leaves the offset at zero, which centres the handle on the pointer.
  glm::vec2 press = eventData.pointerPressRaycast.screenPosition;
  glm::vec2 local;
  if (RectTransformUtility::RectangleContainsScreenPoint(*handle, press) &&
      RectTransformUtility::ScreenPointToLocalPointInRectangle(*handle, press, local))
    m_offset = local - handle->rect().center();
}

void Scrollbar::OnDrag(PointerEventData& eventData) {
  if (MayDrag(eventData) && ContainerRect()) UpdateDrag(eventData);
}

void Scrollbar::UpdateDrag(const PointerEventData& eventData) {
  RectTransform* container = ContainerRect();
  RectTransform* handle = m_handle_rect.get();
  glm::vec2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*container, eventData.position, local)) return;
  const Rect cr = container->rect();
  glm::vec2 centre = local - m_offset - cr.min();
  // The size without sizeDelta is the span between the anchors, the part UpdateVisuals controls.
  // In a container of 200 with size 0.2 that span is 40, so a centre at 60 gives corner 40, and 40
  // / 160 = 0.25, or 0.75 reversed.
  glm::vec2 corner = centre - (handle->rect().size() - handle->sizeDelta()) * 0.5f;
  const int a = axis();
  const float remaining = cr.size()[a] * (1.0f - m_size);
  // A handle that fills the container has no travel, and the division below would be by zero.
  if (remaining <= 0.0f) return;
  float v = corner[a] / remaining;
  SetValue(reversed() ? 1.0f - v : v);
}

}  // namespace sandtray
