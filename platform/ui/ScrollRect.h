#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/UIEvent.h"

namespace sandtray {

// A viewport onto a larger content rectangle that the pointer drags and the wheel scrolls.
//
// Dragging with the left button moves the content's anchored position with the pointer (in the
// viewport's local space) along the enabled axes. Past the content's edge the movement type
// decides: Unrestricted lets it go, Clamped stops at the edge, Elastic lets it stretch with
// growing resistance and springs back after release (a critically damped return taking about
// `elasticity` seconds). After a release the content keeps its velocity when inertia is on,
// slowing by decelerationRate per second; speeds under 1 unit a second stop. The return and the
// inertia run in LateUpdate on unscaled time. onValueChanged is raised with normalizedPosition
// in the LateUpdate of every frame in which the content or the bounds moved. Bound scrollbars
// follow the position and size, and move the content when dragged.
//
// Bounds are measured in the viewport's local space (the viewport is the own rectangle when
// none is set); content smaller than the viewport on an axis counts as the viewport's size,
// placed by the content's pivot. normalizedPosition is 0..1 from the bottom-left edge.
class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  SANDTRAY_TYPE(ScrollRect, Behaviour)

 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  ScrollRect() = default;

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnScroll(PointerEventData& eventData) override;

  // Commands.
  void StopMovement() { m_velocity = glm::vec2(0.0f); }

  // Settings.
  RectTransform* content() const { return m_content.get(); }
  void SetContent(RectTransform* content) { m_content = content; }
  RectTransform* viewport() const { return m_viewport.get(); }
  void SetViewport(RectTransform* viewport) { m_viewport = viewport; }
  bool horizontal() const { return m_horizontal; }
  void SetHorizontal(bool value) { m_horizontal = value; }
  bool vertical() const { return m_vertical; }
  void SetVertical(bool value) { m_vertical = value; }
  MovementType movementType() const { return m_movement_type; }
  void SetMovementType(MovementType type) { m_movement_type = type; }
  float elasticity() const { return m_elasticity; }
  void SetElasticity(float seconds) { m_elasticity = seconds; }
  bool inertia() const { return m_inertia; }
  void SetInertia(bool value) { m_inertia = value; }
  float decelerationRate() const { return m_deceleration_rate; }
  void SetDecelerationRate(float rate) { m_deceleration_rate = rate; }
  float scrollSensitivity() const { return m_scroll_sensitivity; }
  void SetScrollSensitivity(float value) { m_scroll_sensitivity = value; }
  Scrollbar* horizontalScrollbar() const { return m_horizontal_scrollbar.get(); }
  void SetHorizontalScrollbar(Scrollbar* scrollbar);
  Scrollbar* verticalScrollbar() const { return m_vertical_scrollbar.get(); }
  void SetVerticalScrollbar(Scrollbar* scrollbar);

  // State.
  glm::vec2 velocity() const { return m_velocity; }
  void SetVelocity(const glm::vec2& velocity) { m_velocity = velocity; }
  bool dragging() const { return m_dragging; }
  glm::vec2 normalizedPosition();
  void SetNormalizedPosition(const glm::vec2& position);
  float horizontalNormalizedPosition();
  void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
  float verticalNormalizedPosition();
  void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
  // The viewport's rectangle (the own one without a viewport).
  RectTransform* viewRect() const;

  UIEvent<glm::vec2>& onValueChanged() { return m_on_value_changed; }

 private:
  struct Bounds {
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 size() const { return max - min; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
  };

  bool IsActive() const { return isActiveAndEnabled() && m_content; }
  void UpdateBounds();
  Bounds ContentBounds() const;
  glm::vec2 CalculateOffset(const glm::vec2& delta) const;
  void SetContentAnchoredPosition(glm::vec2 position);
  void SetNormalizedPosition(float value, int axis);
  float NormalizedPosition(int axis);
  void UpdateScrollbars(const glm::vec2& offset);
  void UpdatePrevData();
  void BindScrollbars();
  void UnbindScrollbars();
  static float RubberDelta(float over_stretching, float view_size);

  Ref<RectTransform> m_content;
  Ref<RectTransform> m_viewport;
  bool m_horizontal = true;
  bool m_vertical = true;
  MovementType m_movement_type = MovementType::Elastic;
  float m_elasticity = 0.1f;
  bool m_inertia = true;
  float m_deceleration_rate = 0.135f;
  float m_scroll_sensitivity = 1.0f;
  Ref<Scrollbar> m_horizontal_scrollbar;
  Ref<Scrollbar> m_vertical_scrollbar;

  glm::vec2 m_velocity{0.0f};
  bool m_dragging = false;
  bool m_scrolling = false;
  glm::vec2 m_pointer_start{0.0f};
  glm::vec2 m_content_start{0.0f};
  Bounds m_view_bounds;
  Bounds m_content_bounds;
  Bounds m_prev_view_bounds;
  Bounds m_prev_content_bounds;
  glm::vec2 m_prev_position{0.0f};
  int m_horizontal_token = 0;
  int m_vertical_token = 0;
  Ref<Scrollbar> m_bound_horizontal;
  Ref<Scrollbar> m_bound_vertical;
  UIEvent<glm::vec2> m_on_value_changed;
};

}  // namespace sandtray
