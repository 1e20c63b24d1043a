/*
 * Measures how far scrolled content has been pulled away from the edges of its view, and holds it
 * back once it passes set margins. ScrollRectOffset computes the offset each frame in the view's
 * local space; ScrollRectContentMoveLimit reads it, compares it with its four margins and moves
 * its own rectangle. Both find their partners among the parents in Start and stay idle without
 * them.
 */
#include "module/ui/ScrollRectOffset.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

namespace {

std::string VectorText(const glm::vec2& v) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y));
  return text;
}

}  // namespace

SANDTRAY_REGISTER(ScrollRectOffset) {
  t.Property("Offset", &ScrollRectOffset::Offset);
}

SANDTRAY_REGISTER(ScrollRectContentMoveLimit) {
  t.Field("top", &ScrollRectContentMoveLimit::top);
  t.Field("bottom", &ScrollRectContentMoveLimit::bottom);
  t.Field("left", &ScrollRectContentMoveLimit::left);
  t.Field("right", &ScrollRectContentMoveLimit::right);
}

void ScrollRectOffset::Start() {
  scroll = gameObject()->GetComponentInParent<ScrollRect>(true);
  if (!scroll) {
    Debug::LogError("Can Not Find ScrollRect! Please Check!!");
    return;
  }
  m_Content = scroll->content();
  viewRect = scroll->viewRect();
}

void ScrollRectOffset::Update() {
  if (!scroll || !viewRect) return;
  Measure();
  Debug::Log("offset : " + VectorText(offset));
}

void ScrollRectOffset::Measure() {
  m_ContentBounds = UIBounds{};
  if (m_Content) {
    m_Corners = m_Content->GetWorldCorners();
    // The corners are brought into the view's space so that they compare with its rectangle. The
    // first corner starts the bounds; starting from zero would wrongly include the origin.
    for (glm::vec3 corner : m_Corners) {
      const glm::vec3 local = viewRect->InverseTransformPoint(corner);
      if (m_ContentBounds.empty) {
        m_ContentBounds.min = m_ContentBounds.max = local;
        m_ContentBounds.empty = false;
      } else {
        m_ContentBounds.min = glm::min(m_ContentBounds.min, local);
        m_ContentBounds.max = glm::max(m_ContentBounds.max, local);
      }
    }
  }
  const Rect view = viewRect->rect();
  m_ViewBounds.min = glm::vec3(view.min(), 0.0f);
  m_ViewBounds.max = glm::vec3(view.max(), 0.0f);
  m_ViewBounds.empty = false;

  offset = glm::vec2(0.0f);
  // Unrestricted content has no edges to keep to, so its offset stays zero.
  if (scroll->movementType() == ScrollRect::MovementType::Unrestricted) return;
  const UIBounds& content = m_ContentBounds;
  const UIBounds& box = m_ViewBounds;
  if (scroll->horizontal()) {
    // The offset is the move that would bring the edge back: with a view from 0 to 100 and content
    // from 20 to 220 it is 0 - 20 = -20. The left edge is tested first, and only one edge counts
    // per axis.
    if (box.min.x < content.min.x)
      offset.x = box.min.x - content.min.x;
    else if (box.max.x > content.max.x)
      offset.x = box.max.x - content.max.x;
  }
  if (scroll->vertical()) {
    // Here the top edge comes first. Content hanging 30 below the top of the view gives +30.
    if (box.max.y > content.max.y)
      offset.y = box.max.y - content.max.y;
    else if (box.min.y < content.min.y)
      offset.y = box.min.y - content.min.y;
  }
}

void ScrollRectContentMoveLimit::Start() {
  m_scroll = gameObject()->GetComponentInParent<ScrollRect>(true);
  m_offset = gameObject()->GetComponentInParent<ScrollRectOffset>(true);
}

void ScrollRectContentMoveLimit::Update() {
  if (!m_offset) return;
  const glm::vec2 offset = m_offset->Offset();
  Debug::Log("offset : " + VectorText(offset));
  Limit(offset.y > top, limitTop);
  // Margins are given as positive distances, so bottom and left are negated: with `left` 50, an
  // offset of -60 is over the limit.
  Limit(offset.y < -bottom, limitBottom);
  Limit(offset.x > right, limitRight);
  Limit(offset.x < -left, limitLeft);
}

void ScrollRectContentMoveLimit::Limit(bool exceeded, std::optional<glm::vec2>& remembered) {
  if (!exceeded) return;
  auto* content = dynamic_cast<RectTransform*>(transform());
  if (content == nullptr) return;
  // The first time a margin is passed, the position is only recorded; each later time the content
  // returns to it. Every side has its own record.
  if (!remembered) {
    remembered = content->anchoredPosition();
    return;
  }
  content->SetAnchoredPosition(*remembered);
  // Without this the remaining scroll speed would carry the content over the margin again.
  if (m_scroll) m_scroll->SetVelocity(glm::vec2(0.0f));
}

}  // namespace sandtray
