#pragma once

#include "platform/scene/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UIEvent.h"

namespace sandtray {

// A handle that slides along its parent rectangle: value 0..1 is the handle's position, size
// 0..1 the handle's share of the track. Dragging the handle moves the value (keeping the
// pointer's offset from the handle's centre); with numberOfSteps above 1 the value snaps to
// that many steps. onValueChanged is raised when the value changes.
class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
  SANDTRAY_TYPE(Scrollbar, Selectable)

 public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  Scrollbar() = default;

  void OnEnable() override;

  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnInitializePotentialDrag(PointerEventData& eventData) override;

  // Clamped to 0..1 (and snapped to the steps); a value that is not a number is refused.
  float value() const;
  void SetValue(float value) { Set(value, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  float size() const { return m_size; }
  void SetSize(float size);
  int numberOfSteps() const { return m_number_of_steps; }
  void SetNumberOfSteps(int steps);
  Direction direction() const { return m_direction; }
  void SetDirection(Direction direction);
  RectTransform* handleRect() const { return m_handle_rect.get(); }
  void SetHandleRect(RectTransform* rect);

  UIEvent<float>& onValueChanged() { return m_on_value_changed; }

 private:
  void Set(float value, bool notify);
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& eventData);
  bool MayDrag(const PointerEventData& eventData) const;
  RectTransform* ContainerRect() const;
  int axis() const { return m_direction == Direction::LeftToRight || m_direction == Direction::RightToLeft ? 0 : 1; }
  bool reversed() const { return m_direction == Direction::RightToLeft || m_direction == Direction::TopToBottom; }

  Ref<RectTransform> m_handle_rect;
  Direction m_direction = Direction::LeftToRight;
  float m_value = 0.0f;
  float m_size = 0.2f;
  int m_number_of_steps = 0;
  glm::vec2 m_offset{0.0f};
  UIEvent<float> m_on_value_changed;
};

}  // namespace sandtray
