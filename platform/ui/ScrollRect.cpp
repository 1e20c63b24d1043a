/*
 * Scrolls a content rectangle inside a view by changing its position. Pointer and wheel handlers
 * move the content at once, and LateUpdate then adds spring or inertia movement, compares the
 * result with the previous frame's snapshot, and updates the scrollbars and raises the event if
 * anything differs. The steps share m_view_bounds and m_content_bounds, both in the view's local
 * space, so UpdateBounds has to run before CalculateOffset or any other reader of them. Scrollbars
 * feed back through listeners that call SetNormalizedPosition, bound while the component is
 * enabled.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/mat4x4.hpp>

#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransformUtility.h"
#include "platform/ui/Scrollbar.h"

namespace sandtray {

SANDTRAY_REGISTER(ScrollRect) {
  t.Field("content", &ScrollRect::m_content);
  t.Field("viewport", &ScrollRect::m_viewport);
  t.Field("horizontal", &ScrollRect::m_horizontal);
  t.Field("vertical", &ScrollRect::m_vertical);
  t.Field("movementType", &ScrollRect::m_movement_type);
  t.Field("elasticity", &ScrollRect::m_elasticity);
  t.Field("inertia", &ScrollRect::m_inertia);
  t.Field("decelerationRate", &ScrollRect::m_deceleration_rate);
  t.Field("scrollSensitivity", &ScrollRect::m_scroll_sensitivity);
  t.Field("horizontalScrollbar", &ScrollRect::m_horizontal_scrollbar);
  t.Field("verticalScrollbar", &ScrollRect::m_vertical_scrollbar);
  using M = ScrollRect::MovementType;
  t.Enum<M>("MovementType", {{"Unrestricted", M::Unrestricted}, {"Elastic", M::Elastic}, {"Clamped", M::Clamped}});
  t.Property("content", &ScrollRect::content, &ScrollRect::SetContent);
  t.Property("viewport", &ScrollRect::viewport, &ScrollRect::SetViewport);
  t.Property("horizontal", &ScrollRect::horizontal, &ScrollRect::SetHorizontal);
  t.Property("vertical", &ScrollRect::vertical, &ScrollRect::SetVertical);
  t.Property("movementType", &ScrollRect::movementType, &ScrollRect::SetMovementType);
  t.Property("inertia", &ScrollRect::inertia, &ScrollRect::SetInertia);
  t.Property("velocity", &ScrollRect::velocity, &ScrollRect::SetVelocity);
  t.Property("normalizedPosition", [](ScrollRect& s) { return s.normalizedPosition(); },
             [](ScrollRect& s, const glm::vec2& position) { s.SetNormalizedPosition(position); });
  // The single-axis properties pass the other axis its current value. Where the content is larger
  // than the view, that lands within SetNormalizedPosition's tolerance, so the other axis neither
  // moves nor loses its velocity.
  t.Property("verticalNormalizedPosition", [](ScrollRect& s) { return s.normalizedPosition().y; },
             [](ScrollRect& s, float y) { s.SetNormalizedPosition({s.normalizedPosition().x, y}); });
  t.Property("horizontalNormalizedPosition", [](ScrollRect& s) { return s.normalizedPosition().x; },
             [](ScrollRect& s, float x) { s.SetNormalizedPosition({x, s.normalizedPosition().y}); });
  t.Method("StopMovement", &ScrollRect::StopMovement);
  t.Event("onValueChanged", &ScrollRect::onValueChanged);
}

namespace {

// A critically damped spring from `current` towards `target` (the game-programming-gems
// approximation of the exponential), updating `velocity`; never overshoots the target.
float SmoothDamp(float current, float target, float& velocity, float smooth_time, float dt) {
  // Keeps omega finite when the elasticity is set to 0.
  smooth_time = std::max(0.0001f, smooth_time);
  const float omega = 2.0f / smooth_time;
  const float x = omega * dt;
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // True when the output has passed the target from the side it started on. Going from 0 to 10, an
  // output of 10.3 makes both sides true, so it lands on 10 with no speed left.
  if ((target - current > 0.0f) == (output > target)) {
    output = target;
    velocity = 0.0f;
  }
  return output;
}

}  // namespace

RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = m_viewport.get()) return v;
  return gameObject() ? gameObject()->rectTransform() : nullptr;
}

// The snapshot is taken last, so the first LateUpdate reports a change only if something has moved
// since enabling.
void ScrollRect::OnEnable() {
  BindScrollbars();
  UpdateBounds();
  UpdateScrollbars(glm::vec2(0.0f));
  UpdatePrevData();
}

void ScrollRect::OnDisable() {
  UnbindScrollbars();
  m_dragging = false;
  m_scrolling = false;
  m_velocity = glm::vec2(0.0f);
}

void ScrollRect::SetHorizontalScrollbar(Scrollbar* scrollbar) {
  UnbindScrollbars();
  m_horizontal_scrollbar = scrollbar;
  if (isActiveAndEnabled()) BindScrollbars();
}

void ScrollRect::SetVerticalScrollbar(Scrollbar* scrollbar) {
  UnbindScrollbars();
  m_vertical_scrollbar = scrollbar;
  if (isActiveAndEnabled()) BindScrollbars();
}

void ScrollRect::BindScrollbars() {
  UnbindScrollbars();
  if (Scrollbar* s = m_horizontal_scrollbar.get()) {
    m_bound_horizontal = s;
    m_horizontal_token = s->onValueChanged().AddListener([this](float v) { SetNormalizedPosition(v, 0); });
  }
  if (Scrollbar* s = m_vertical_scrollbar.get()) {
    m_bound_vertical = s;
    m_vertical_token = s->onValueChanged().AddListener([this](float v) { SetNormalizedPosition(v, 1); });
  }
}

// Listeners are removed from the bars they were added to, held in m_bound_*, because the
// configured scrollbar may already be a different one. Calling this with nothing bound does
// nothing, so BindScrollbars can start with it and never register twice.
void ScrollRect::UnbindScrollbars() {
  if (Scrollbar* s = m_bound_horizontal.get()) s->onValueChanged().RemoveListener(m_horizontal_token);
  if (Scrollbar* s = m_bound_vertical.get()) s->onValueChanged().RemoveListener(m_vertical_token);
  m_bound_horizontal.reset();
  m_bound_vertical.reset();
  m_horizontal_token = m_vertical_token = 0;
}

ScrollRect::Bounds ScrollRect::ContentBounds() const {
  RectTransform* content = m_content.get();
  RectTransform* view = viewRect();
  if (!content || !view) return {};
  glm::mat4 to_view = view->worldToLocalMatrix();
  // The box starts inside out, so the first corner replaces both limits. Transforming the world
  // corners takes the content's scale and rotation into account; the result is the axis-aligned
  // box around them.
  Bounds b{glm::vec2(std::numeric_limits<float>::max()), glm::vec2(std::numeric_limits<float>::lowest())};
  for (const glm::vec3& corner : content->GetWorldCorners()) {
    glm::vec3 p(to_view * glm::vec4(corner, 1.0f));
    b.min = glm::min(b.min, glm::vec2(p));
    b.max = glm::max(b.max, glm::vec2(p));
  }
  return b;
}

void ScrollRect::UpdateBounds() {
  RectTransform* view = viewRect();
  if (!view) return;
  Rect vr = view->rect();
  m_view_bounds = {vr.min(), vr.max()};
  m_content_bounds = ContentBounds();
  RectTransform* content = m_content.get();
  if (!content) return;
  // Content smaller than the view counts as the view's size, placed by its pivot.
  glm::vec2 size = m_content_bounds.size();
  glm::vec2 centre = (m_content_bounds.min + m_content_bounds.max) * 0.5f;
  glm::vec2 excess = m_view_bounds.size() - size;
  // With a view of 0..100 and content of 0..60 with pivot 0, the excess is 40, the centre moves
  // from 30 to 50 and the size becomes 100. The content then counts as 0..100 and needs no
  // correction.
  for (int a = 0; a < 2; ++a) {
    if (excess[a] > 0.0f) {
      centre[a] -= excess[a] * (content->pivot()[a] - 0.5f);
      size[a] = m_view_bounds.size()[a];
    }
  }
  m_content_bounds = {centre - size * 0.5f, centre + size * 0.5f};
}

// Returns the correction that brings the content back to the view's edge after a move by `delta`,
// or zero if no gap opens. With a view of 0..100 and content that would lie at 10..210, x gets
// -10. UpdateBounds makes the content at least as large as the view, so only one side of an axis
// can show a gap. Gaps up to 0.001 are ignored as rounding noise.
glm::vec2 ScrollRect::CalculateOffset(const glm::vec2& delta) const {
  glm::vec2 offset(0.0f);
  if (m_movement_type == MovementType::Unrestricted) return offset;
  glm::vec2 min = m_content_bounds.min + delta;
  glm::vec2 max = m_content_bounds.max + delta;
  if (m_horizontal) {
    float min_offset = m_view_bounds.min.x - min.x;
    float max_offset = m_view_bounds.max.x - max.x;
    if (min_offset < -0.001f) {
      offset.x = min_offset;
    } else if (max_offset > 0.001f) {
      offset.x = max_offset;
    }
  }
  if (m_vertical) {
    float min_offset = m_view_bounds.min.y - min.y;
    float max_offset = m_view_bounds.max.y - max.y;
    if (max_offset > 0.001f) {
      offset.y = max_offset;
    } else if (min_offset < -0.001f) {
      offset.y = min_offset;
    }
  }
  return offset;
}

// Turns the distance dragged past the edge into the distance shown, which nears view_size but does
// not reach it. With a view of 100, a pull of 100 shows 100 * (1 - 1 / 1.55), about 35.5. The sign
// of the input is kept.
float ScrollRect::RubberDelta(float over_stretching, float view_size) {
  if (!(view_size > 0.0f)) return 0.0f;
  float pulled = (1.0f - 1.0f / (std::fabs(over_stretching) * 0.55f / view_size + 1.0f)) * view_size;
  return over_stretching < 0.0f ? -pulled : pulled;
}

void ScrollRect::SetContentAnchoredPosition(glm::vec2 position) {
  RectTransform* content = m_content.get();
  if (!content) return;
  const glm::vec2 current = content->anchoredPosition();
  // A disabled axis keeps its current position, so callers can compute both axes without checking
  // the flags.
  if (!m_horizontal) position.x = current.x;
  if (!m_vertical) position.y = current.y;
  if (position != current) {
    content->SetAnchoredPosition(position);
    UpdateBounds();
  }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left) return;
  m_velocity = glm::vec2(0.0f);
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left || !IsActive()) return;
  UpdateBounds();
  m_pointer_start = glm::vec2(0.0f);
  if (RectTransform* view = viewRect())
    RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, eventData.position, m_pointer_start);
  // IsActive has already checked that m_content is set, here and in the other handlers that
  // dereference it.
  m_content_start = m_content->anchoredPosition();
  m_dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
  if (!m_dragging || eventData.button != InputButton::Left || !IsActive()) return;
  RectTransform* view = viewRect();
  glm::vec2 cursor;
  if (!view || !RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, eventData.position, cursor)) return;
  UpdateBounds();
  // Measured from the start of the drag, not from the last event, so the elastic resistance
  // applied below does not build up from one event to the next.
  glm::vec2 position = m_content_start + (cursor - m_pointer_start);
  glm::vec2 offset = CalculateOffset(position - m_content->anchoredPosition());
  position += offset;
  if (m_movement_type == MovementType::Elastic) {
    // The offset has already brought the content back to the edge; subtracting the rubber distance
    // lets it out again by the reduced amount. In a view of 100, an offset of -100 leaves the
    // content about 35.5 past the edge.
    for (int a = 0; a < 2; ++a)
      if (offset[a] != 0.0f) position[a] -= RubberDelta(offset[a], m_view_bounds.size()[a]);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left) return;
  // Needs no active check, so a release still ends the drag after the content is gone. The
  // velocity stays for LateUpdate to use.
  m_dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& eventData) {
  if (!IsActive()) return;
  UpdateBounds();
  glm::vec2 delta = eventData.scrollDelta;
  // A wheel turned away from the user (positive y) moves the content down, showing what is
  // above.
  delta.y = -delta.y;
  // With one axis enabled, the stronger wheel direction drives it, so a sideways wheel also
  // scrolls a vertical list.
  if (m_vertical && !m_horizontal) {
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0.0f;
  }
  if (m_horizontal && !m_vertical) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0.0f;
  }
  // Makes the spring in the next LateUpdate three times slower; that call clears the flag at its
  // end.
  if (eventData.IsScrolling()) m_scrolling = true;
  glm::vec2 position = m_content->anchoredPosition() + delta * m_scroll_sensitivity;
  if (m_movement_type == MovementType::Clamped) position += CalculateOffset(position - m_content->anchoredPosition());
  SetContentAnchoredPosition(position);
  UpdateBounds();
}

void ScrollRect::LateUpdate() {
  RectTransform* content = m_content.get();
  if (!content) return;
  UpdateBounds();
  const float dt = Time::unscaledDeltaTime();
  glm::vec2 offset = CalculateOffset(glm::vec2(0.0f));
  // A frame without elapsed time skips the movement, and with it the division by dt below, but
  // still reports changes.
  if (dt > 0.0f) {
    if (!m_dragging && (offset != glm::vec2(0.0f) || m_velocity != glm::vec2(0.0f))) {
      glm::vec2 position = content->anchoredPosition();
      for (int a = 0; a < 2; ++a) {
        // The spring comes before inertia: past the edge, the remaining velocity feeds SmoothDamp
        // instead of carrying the content further out.
        if (m_movement_type == MovementType::Elastic && offset[a] != 0.0f) {
          float speed = m_velocity[a];
          float smooth_time = m_scrolling ? m_elasticity * 3.0f : m_elasticity;
          position[a] = SmoothDamp(position[a], position[a] + offset[a], speed, smooth_time, dt);
          if (std::fabs(speed) < 1.0f) speed = 0.0f;
          m_velocity[a] = speed;
        } else if (m_inertia) {
          // Raising the rate to dt makes the slowdown independent of the frame rate: at 0.135, a
          // speed of 1000 falls to 135 after one second, however many frames that took.
          m_velocity[a] *= std::pow(m_deceleration_rate, dt);
          if (std::fabs(m_velocity[a]) < 1.0f) m_velocity[a] = 0.0f;
          position[a] += m_velocity[a] * dt;
        } else {
          m_velocity[a] = 0.0f;
        }
      }
      if (m_movement_type == MovementType::Clamped) {
        // The content has not moved yet, so the difference is the planned move. The new offset is
        // also what UpdateScrollbars receives.
        offset = CalculateOffset(position - content->anchoredPosition());
        position += offset;
      }
      SetContentAnchoredPosition(position);
    }
    if (m_dragging && m_inertia) {
      glm::vec2 measured = (content->anchoredPosition() - m_prev_position) / dt;
      // Blends towards the measured speed, so one uneven frame does not decide the release
      // velocity. At 60 frames a second a sixth of the gap is closed; from 0.1 seconds a frame,
      // all of it.
      m_velocity += (measured - m_velocity) * std::min(1.0f, dt * 10.0f);
    }
  }
  if (m_view_bounds != m_prev_view_bounds || m_content_bounds != m_prev_content_bounds ||
      content->anchoredPosition() != m_prev_position) {
    UpdateScrollbars(offset);
    // The snapshot comes before the event, so a listener that moves the content causes another
    // report in the next frame.
    UpdatePrevData();
    m_on_value_changed.Invoke(normalizedPosition());
  }
  m_scrolling = false;
}

void ScrollRect::UpdatePrevData() {
  m_prev_position = m_content ? m_content->anchoredPosition() : glm::vec2(0.0f);
  m_prev_view_bounds = m_view_bounds;
  m_prev_content_bounds = m_content_bounds;
}

void ScrollRect::UpdateScrollbars(const glm::vec2& offset) {
  Scrollbar* bars[2] = {m_horizontal_scrollbar.get(), m_vertical_scrollbar.get()};
  for (int a = 0; a < 2; ++a) {
    Scrollbar* bar = bars[a];
    if (!bar) continue;
    float content_size = m_content_bounds.size()[a];
    // The bar shrinks while the content is stretched: a view of 100 over content of 400 gives
    // 0.25, and 0.2 when pulled 20 past the edge.
    bar->SetSize(content_size > 0.0f
                     ? std::clamp((m_view_bounds.size()[a] - std::fabs(offset[a])) / content_size, 0.0f, 1.0f)
                     : 1.0f);
    bar->SetValue(NormalizedPosition(a));
  }
}

// With a view of 0..100 and content of -75..225, the result is 75 / 200 = 0.375. It is not
// clamped, so content pulled past an edge reads below 0 or above 1. Content that fits has no range
// to divide by and gives just 0 or 1.
float ScrollRect::NormalizedPosition(int axis) {
  UpdateBounds();
  const float content = m_content_bounds.size()[axis];
  const float view = m_view_bounds.size()[axis];
  if (content <= view + 1e-4f) return m_view_bounds.min[axis] > m_content_bounds.min[axis] ? 1.0f : 0.0f;
  return (m_view_bounds.min[axis] - m_content_bounds.min[axis]) / (content - view);
}

float ScrollRect::horizontalNormalizedPosition() { return NormalizedPosition(0); }
float ScrollRect::verticalNormalizedPosition() { return NormalizedPosition(1); }
glm::vec2 ScrollRect::normalizedPosition() { return {NormalizedPosition(0), NormalizedPosition(1)}; }

void ScrollRect::SetNormalizedPosition(const glm::vec2& position) {
  SetNormalizedPosition(position.x, 0);
  SetNormalizedPosition(position.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* content = m_content.get();
  if (!content || std::isnan(value)) return;
  UpdateBounds();
  const float hidden = m_content_bounds.size()[axis] - m_view_bounds.size()[axis];
  // The inverse of NormalizedPosition: 0.375 with 200 hidden puts the content's lower edge at -75.
  const float wanted_min = m_view_bounds.min[axis] - value * hidden;
  glm::vec3 local = content->localPosition();
  const float target = local[axis] + wanted_min - m_content_bounds.min[axis];
  // Differences up to 0.01 are ignored, so a scrollbar repeating the position it was just given
  // does not stop the inertia.
  if (std::fabs(local[axis] - target) > 0.01f) {
    local[axis] = target;
    content->SetLocalPosition(local);
    m_velocity[axis] = 0.0f;
    UpdateBounds();
  }
}

}  // namespace sandtray
