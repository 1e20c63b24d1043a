/*
 * Splits a drag between a scroll view and the outermost one enclosing it. Start fixes the inner
 * direction and hooks four drag callbacks into the object's event listener. The enclosing view is
 * found when a finger lands, the handover is decided once at the drag's beginning, and two flags
 * carry that decision through the later drag and end events.
 */
#include "module/ui/ScrollViewNestMove.h"

#include <cmath>

#include "module/ui/UGUIEventListener.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/Transform.h"
#include "platform/ui/ExecuteEvents.h"

namespace sandtray {

SANDTRAY_REGISTER(ScrollViewNestMove) {
  t.Enum<ScrollViewNestMove::DragDirection>("DragDirection", {{"Horizontal", ScrollViewNestMove::DragDirection::Horizontal},
                                                              {"Vertical", ScrollViewNestMove::DragDirection::Vertical}});
}

// Vertical is tested last, so a view that scrolls both ways counts as vertical. The callbacks hold
// a Ref and test it before each call, because they are stored in other components.
void ScrollViewNestMove::Start() {
  m_scrollView = gameObject()->GetComponent<ScrollRect>();
  if (m_scrollView) {
    if (m_scrollView->horizontal()) m_dragDirection = DragDirection::Horizontal;
    if (m_scrollView->vertical()) m_dragDirection = DragDirection::Vertical;
  }
  UGUIEventListener* listener = UGUIEventListener::Get(gameObject());
  Ref<ScrollViewNestMove> self(this);
  listener->onInitializePotentialDrag() = [self](PointerEventData& d) {
    if (self) self->OnInitializePotentialDrag(d);
  };
  listener->onBeginDrag() = [self](PointerEventData& d) {
    if (self) self->OnBeginDrag(d);
  };
  listener->onDrag() = [self](PointerEventData& d) {
    if (self) self->OnDrag(d);
  };
  listener->onEndDrag() = [self](PointerEventData& d) {
    if (self) self->OnEndDrag(d);
  };
}

// Walks to the root without stopping, so the last view found wins: list, pager, outer page gives
// the outer page.
ScrollRect* ScrollViewNestMove::FindParentScrollView() const {
  ScrollRect* outermost = nullptr;
  for (Transform* t = transform(); t != nullptr; t = t->parent()) {
    for (ScrollRect* view : t->gameObject()->GetComponents<ScrollRect>()) {
      if (view != m_scrollView.get()) outermost = view;
    }
  }
  return outermost;
}

void ScrollViewNestMove::OnInitializePotentialDrag(PointerEventData& data) {
  m_parentScrollView = FindParentScrollView();
  if (!m_parentScrollView) {
    Debug::LogError("ScrollViewNestMove: " + gameObject()->name() + " has no enclosing ScrollRect");
    return;
  }
  ExecuteEvents::Execute(m_parentScrollView->gameObject(), data, EventKind::InitializePotentialDrag);
}

void ScrollViewNestMove::OnBeginDrag(PointerEventData& data) {
  if (!m_parentScrollView) m_parentScrollView = FindParentScrollView();
  const float dx = std::fabs(data.delta.x);
  const float dy = std::fabs(data.delta.y);
  // With a delta of (5, 5) a vertical inner view hands over, while a horizontal one keeps the
  // drag.
  if (m_dragDirection == DragDirection::Vertical && dx >= dy) {
    m_horizontalDrag = true;
    if (m_scrollView) m_scrollView->SetVertical(false);
  } else if (m_dragDirection == DragDirection::Horizontal && dx < dy) {
    m_verticalDrag = true;
    if (m_scrollView) m_scrollView->SetHorizontal(false);
  } else {
    return;  // the inner view scrolls as usual (its own handlers get the drag too)
  }
  if (m_parentScrollView) ExecuteEvents::Execute(m_parentScrollView->gameObject(), data, EventKind::BeginDrag);
}

void ScrollViewNestMove::OnDrag(PointerEventData& data) {
  if (HandedOver() && m_parentScrollView) {
    ExecuteEvents::Execute(m_parentScrollView->gameObject(), data, EventKind::Drag);
  }
}

// The flags say which axis OnBeginDrag switched off, so they are read before being cleared. A drag
// that was never handed over changes nothing here.
void ScrollViewNestMove::OnEndDrag(PointerEventData& data) {
  if (HandedOver()) {
    if (m_horizontalDrag && m_scrollView) m_scrollView->SetVertical(true);
    if (m_verticalDrag && m_scrollView) m_scrollView->SetHorizontal(true);
    m_horizontalDrag = false;
    m_verticalDrag = false;
    if (m_parentScrollView) ExecuteEvents::Execute(m_parentScrollView->gameObject(), data, EventKind::EndDrag);
  }
}

}  // namespace sandtray
