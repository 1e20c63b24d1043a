/*
 * Keeps a number between two bounds and turns presses, drags and directional moves into changes of
 * it. Every accepted change passes through Set, which clamps, compares, lays out the rectangles
 * and then notifies. Pointer input goes from a screen point to a track fraction in UpdateDrag and
 * on to SetNormalizedValue. m_offset is written by a press and read by the drags after it, so
 * OnPointerDown has to come before OnDrag.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransformUtility.h"

namespace sandtray {

SANDTRAY_REGISTER(Slider) {
  t.Field("fillRect", &Slider::m_fill_rect);
  t.Field("handleRect", &Slider::m_handle_rect);
  t.Field("direction", &Slider::m_direction);
  t.Field("minValue", &Slider::m_min_value);
  t.Field("maxValue", &Slider::m_max_value);
  t.Field("wholeNumbers", &Slider::m_whole_numbers);
  t.Field("value", &Slider::m_value);
  using D = Slider::Direction;
  t.Enum<D>("Direction", {{"LeftToRight", D::LeftToRight}, {"RightToLeft", D::RightToLeft},
                          {"BottomToTop", D::BottomToTop}, {"TopToBottom", D::TopToBottom}});
  t.Property("value", &Slider::value, &Slider::SetValue);
  t.Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue);
  t.Property("minValue", &Slider::minValue, &Slider::SetMinValue);
  t.Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue);
  t.Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers);
  t.Property("direction", &Slider::direction, &Slider::SetDirection);
  t.Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify);
  t.Event("onValueChanged", &Slider::onValueChanged);
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // The value is also registered as a field bound straight to m_value, so it may hold a number
  // that never went through Set. This brings it into range without raising the event.
  Set(m_value, false);
  // Needed as well, because Set returns before the layout when the value is already in range.
  UpdateVisuals();
}

float Slider::Clamp(float value) const {
  // std::clamp requires its low bound not to exceed the high one. With minValue 10 and maxValue 0
  // this gives lo 0 and hi 10.
  float lo = std::min(m_min_value, m_max_value), hi = std::max(m_min_value, m_max_value);
  float v = std::clamp(value, lo, hi);
  return m_whole_numbers ? std::round(v) : v;
}

void Slider::Set(float value, bool notify) {
  // NaN compares unequal to everything, itself included, so it would pass the equality test below
  // and be stored.
  if (std::isnan(value)) {
    Debug::LogError("Slider on '" + (gameObject() ? gameObject()->name() : std::string("?")) +
                    "': value is not a number; it stays " + std::to_string(m_value));
    return;
  }
  float v = Clamp(value);
  // The comparison uses the clamped value: in a 0..1 range, setting 5 while the value is 1 changes
  // nothing and raises no event.
  if (v == m_value) return;
  m_value = v;
  UpdateVisuals();
  // Raised last, so listeners already see the new value and the updated anchors.
  if (notify) m_on_value_changed.Invoke(v);
}

float Slider::normalizedValue() const {
  // Equal bounds would divide by zero; the slider then sits at its start.
  if (m_max_value == m_min_value) return 0.0f;
  // Also holds for swapped bounds: with minValue 10, maxValue 0 and value 7 it gives -3 / -10 =
  // 0.3.
  return std::clamp((m_value - m_min_value) / (m_max_value - m_min_value), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float value) {
  float n = std::clamp(value, 0.0f, 1.0f);
  SetValue(m_min_value + (m_max_value - m_min_value) * n);
}

void Slider::SetMinValue(float value) {
  m_min_value = value;
  Set(m_value, true);
  // The same value can lie at another fraction after a bound moves, even when Set changed nothing:
  // 5 is at 0.5 in 0..10 but at 0.375 in 2..10.
  UpdateVisuals();
}

void Slider::SetMaxValue(float value) {
  m_max_value = value;
  Set(m_value, true);
  UpdateVisuals();
}

void Slider::SetWholeNumbers(bool value) {
  m_whole_numbers = value;
  Set(m_value, true);
  UpdateVisuals();
}

void Slider::SetDirection(Direction direction) {
  m_direction = direction;
  UpdateVisuals();
}

void Slider::SetFillRect(RectTransform* rect) {
  m_fill_rect = rect;
  UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* rect) {
  m_handle_rect = rect;
  UpdateVisuals();
}

void Slider::UpdateVisuals() {
  const float n = normalizedValue();
  const int a = axis();
  if (RectTransform* fill = m_fill_rect.get()) {
    glm::vec2 min(0.0f), max(1.0f);
    // A reversed fill grows from the far end: n = 0.3 spans 0.7..1 instead of 0..0.3.
    if (reversed()) {
      min[a] = 1.0f - n;
    } else {
      max[a] = n;
    }
    fill->SetAnchorMin(min);
    fill->SetAnchorMax(max);
  }
  if (RectTransform* handle = m_handle_rect.get()) {
    glm::vec2 min(0.0f), max(1.0f);
    // Equal anchors pin the handle to one point along the axis, while it stays stretched across
    // the other.
    min[a] = max[a] = reversed() ? 1.0f - n : n;
    handle->SetAnchorMin(min);
    handle->SetAnchorMax(max);
  }
}

RectTransform* Slider::TrackRect() const {
  if (RectTransform* handle = m_handle_rect.get())
    if (auto* parent = dynamic_cast<RectTransform*>(handle->parent())) return parent;
  if (RectTransform* fill = m_fill_rect.get())
    if (auto* parent = dynamic_cast<RectTransform*>(fill->parent())) return parent;
  return gameObject() ? gameObject()->rectTransform() : nullptr;
}

bool Slider::MayDrag(const PointerEventData& eventData) const {
  return isActiveAndEnabled() && IsInteractable() && eventData.button == InputButton::Left;
}

void Slider::UpdateDrag(const PointerEventData& eventData) {
  RectTransform* track = TrackRect();
  if (!track) return;
  const int a = axis();
  Rect r = track->rect();
  // Guards the division below; written as a negation so that a NaN extent is turned away too.
  if (!(r.size()[a] > 0.0f)) return;
  glm::vec2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*track, eventData.position, local)) return;
  // Measures from the track's low corner: on a track from -50 to 50, a point at 20 becomes 70, a
  // fraction of 0.7.
  local -= r.min();
  float v = std::clamp((local - m_offset)[a] / r.size()[a], 0.0f, 1.0f);
  SetNormalizedValue(reversed() ? 1.0f - v : v);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
  if (!MayDrag(eventData)) return;
  Selectable::OnPointerDown(eventData);
  m_offset = glm::vec2(0.0f);
  RectTransform* handle = m_handle_rect.get();
  glm::vec2 press = eventData.pointerPressRaycast.screenPosition;
  glm::vec2 local;
  // A press on the handle only records where it was gripped and leaves the value alone until a
  // drag. A press elsewhere keeps the zero offset and moves the value at once.
  if (handle && RectTransformUtility::RectangleContainsScreenPoint(*handle, press) &&
      RectTransformUtility::ScreenPointToLocalPointInRectangle(*handle, press, local)) {
    m_offset = local;
  } else {
    UpdateDrag(eventData);
  }
}

void Slider::OnDrag(PointerEventData& eventData) {
  if (MayDrag(eventData)) UpdateDrag(eventData);
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.useDragThreshold = false; }

void Slider::OnMove(AxisEventData& eventData) {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  const float step = m_whole_numbers ? 1.0f : (m_max_value - m_min_value) * 0.1f;
  float sign = 0.0f;
  switch (eventData.moveDir) {
    case MoveDirection::Right: sign = axis() == 0 ? 1.0f : 0.0f; break;
    case MoveDirection::Left: sign = axis() == 0 ? -1.0f : 0.0f; break;
    case MoveDirection::Up: sign = axis() == 1 ? 1.0f : 0.0f; break;
    case MoveDirection::Down: sign = axis() == 1 ? -1.0f : 0.0f; break;
    case MoveDirection::None: break;
  }
  // A move across the slider's axis returns before Use, leaving the event unconsumed.
  if (sign == 0.0f) return;
  // Keeps the handle moving the way the key points: with RightToLeft in a 0..1 range, Right lowers
  // the value.
  if (reversed()) sign = -sign;
  SetValue(m_value + sign * step);
  eventData.Use();
}

}  // namespace sandtray
