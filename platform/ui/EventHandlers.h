#pragma once

#include "platform/ui/BaseEventData.h"
#include "platform/ui/PointerEventData.h"

namespace sandtray {

// The event handler interfaces. A component that implements one receives that kind of event
// from the event system (see ExecuteEvents for who receives what) while it is enabled and its
// object is active. Handlers run on the main thread during the event system's step; an
// exception escaping one is logged and the next handler still runs.

class IPointerEnterHandler {
 public:
  virtual void OnPointerEnter(PointerEventData& eventData) = 0;
 protected:
  ~IPointerEnterHandler() = default;
};

class IPointerExitHandler {
 public:
  virtual void OnPointerExit(PointerEventData& eventData) = 0;
 protected:
  ~IPointerExitHandler() = default;
};

class IPointerDownHandler {
 public:
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
 protected:
  ~IPointerDownHandler() = default;
};

class IPointerUpHandler {
 public:
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
 protected:
  ~IPointerUpHandler() = default;
};

class IPointerClickHandler {
 public:
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
 protected:
  ~IPointerClickHandler() = default;
};

class IInitializePotentialDragHandler {
 public:
  virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
 protected:
  ~IInitializePotentialDragHandler() = default;
};

class IBeginDragHandler {
 public:
  virtual void OnBeginDrag(PointerEventData& eventData) = 0;
 protected:
  ~IBeginDragHandler() = default;
};

class IDragHandler {
 public:
  virtual void OnDrag(PointerEventData& eventData) = 0;
 protected:
  ~IDragHandler() = default;
};

class IEndDragHandler {
 public:
  virtual void OnEndDrag(PointerEventData& eventData) = 0;
 protected:
  ~IEndDragHandler() = default;
};

class IDropHandler {
 public:
  virtual void OnDrop(PointerEventData& eventData) = 0;
 protected:
  ~IDropHandler() = default;
};

class IScrollHandler {
 public:
  virtual void OnScroll(PointerEventData& eventData) = 0;
 protected:
  ~IScrollHandler() = default;
};

class IUpdateSelectedHandler {
 public:
  virtual void OnUpdateSelected(BaseEventData& eventData) = 0;
 protected:
  ~IUpdateSelectedHandler() = default;
};

class ISelectHandler {
 public:
  virtual void OnSelect(BaseEventData& eventData) = 0;
 protected:
  ~ISelectHandler() = default;
};

class IDeselectHandler {
 public:
  virtual void OnDeselect(BaseEventData& eventData) = 0;
 protected:
  ~IDeselectHandler() = default;
};

class IMoveHandler {
 public:
  virtual void OnMove(AxisEventData& eventData) = 0;
 protected:
  ~IMoveHandler() = default;
};

class ISubmitHandler {
 public:
  virtual void OnSubmit(BaseEventData& eventData) = 0;
 protected:
  ~ISubmitHandler() = default;
};

class ICancelHandler {
 public:
  virtual void OnCancel(BaseEventData& eventData) = 0;
 protected:
  ~ICancelHandler() = default;
};

}  // namespace sandtray
