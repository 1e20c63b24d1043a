#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/ui/ScrollRect.h"

namespace sandtray {

// On an inner scroll view inside another one (vertical lists in a horizontal pager): a drag
// that goes across the inner view's direction is handed to the enclosing (outermost) scroll
// view, so the pager pages while the list keeps its own direction.
//
// The inner direction is vertical when its view scrolls vertically, else horizontal. At the
// drag's beginning a vertical inner view hands over when |dx| >= |dy| (so an exact diagonal
// goes to the enclosing view), a horizontal one when |dx| < |dy|; the inner view's scrolling in
// its own direction is switched off until the drag ends, and begin, drag and end go to the
// enclosing view. Initialize-potential-drag always goes to the enclosing view too, so that it
// stops its movement when a finger lands.
class ScrollViewNestMove final : public Behaviour {
  SANDTRAY_TYPE(ScrollViewNestMove, Behaviour)

 public:
  enum class DragDirection { Horizontal = 0, Vertical = 1 };

  void Start() override;

  ScrollRect* scrollView() const { return m_scrollView.get(); }
  ScrollRect* parentScrollView() const { return m_parentScrollView.get(); }
  DragDirection dragDirection() const { return m_dragDirection; }
  bool horizontalDrag() const { return m_horizontalDrag; }
  bool verticalDrag() const { return m_verticalDrag; }

 private:
  void OnInitializePotentialDrag(PointerEventData& data);
  void OnBeginDrag(PointerEventData& data);
  void OnDrag(PointerEventData& data);
  void OnEndDrag(PointerEventData& data);
  // The outermost scroll view on the object's ancestors other than the own one.
  ScrollRect* FindParentScrollView() const;
  bool HandedOver() const { return m_horizontalDrag || m_verticalDrag; }

  Ref<ScrollRect> m_scrollView;
  Ref<ScrollRect> m_parentScrollView;
  DragDirection m_dragDirection = DragDirection::Horizontal;
  bool m_horizontalDrag = false;
  bool m_verticalDrag = false;
};

}  // namespace sandtray
