#pragma once

#include "platform/scene/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UIEvent.h"

namespace sandtray {

// A value in a range, set by dragging or pressing along the slider's track, or by arrow-key
// moves while selected (a tenth of the range, or 1 with whole numbers).
//
// The track is the handle's parent rectangle, else the fill's parent, else the slider's own
// rectangle; pressing on the handle keeps the handle's offset from the pointer while dragging,
// pressing elsewhere on the track jumps the value there. The value is kept in the range
// (either bound may be the larger) and rounded with wholeNumbers; onValueChanged is raised when
// it changes (not by the *WithoutNotify setters). The fill and handle are laid out from the
// value by their anchors.
class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler, public IMoveHandler {
  SANDTRAY_TYPE(Slider, Selectable)

 public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  Slider() = default;

  void OnEnable() override;

  void OnPointerDown(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnMove(AxisEventData& eventData) override;

  float value() const { return m_value; }
  // A value that is not a number is refused with an error.
  void SetValue(float value) { Set(value, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  // 0..1 across the range.
  float normalizedValue() const;
  void SetNormalizedValue(float value);
  float minValue() const { return m_min_value; }
  void SetMinValue(float value);
  float maxValue() const { return m_max_value; }
  void SetMaxValue(float value);
  bool wholeNumbers() const { return m_whole_numbers; }
  void SetWholeNumbers(bool value);
  Direction direction() const { return m_direction; }
  void SetDirection(Direction direction);
  RectTransform* fillRect() const { return m_fill_rect.get(); }
  void SetFillRect(RectTransform* rect);
  RectTransform* handleRect() const { return m_handle_rect.get(); }
  void SetHandleRect(RectTransform* rect);

  UIEvent<float>& onValueChanged() { return m_on_value_changed; }

 private:
  void Set(float value, bool notify);
  float Clamp(float value) const;
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& eventData);
  bool MayDrag(const PointerEventData& eventData) const;
  RectTransform* TrackRect() const;
  int axis() const { return m_direction == Direction::LeftToRight || m_direction == Direction::RightToLeft ? 0 : 1; }
  bool reversed() const { return m_direction == Direction::RightToLeft || m_direction == Direction::TopToBottom; }

  Ref<RectTransform> m_fill_rect;
  Ref<RectTransform> m_handle_rect;
  Direction m_direction = Direction::LeftToRight;
  float m_min_value = 0.0f;
  float m_max_value = 1.0f;
  bool m_whole_numbers = false;
  float m_value = 0.0f;
  glm::vec2 m_offset{0.0f};
  UIEvent<float> m_on_value_changed;
};

}  // namespace sandtray
