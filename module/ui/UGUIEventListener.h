#pragma once

#include <functional>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/EventHandlers.h"

namespace sandtray {

// One handler component per event kind. Each captures its kind of event for its object (the
// event system delivers to the nearest object that handles a kind, so an object only swallows
// the kinds somebody asked for) and calls its callback, if one is set, with the event's data.
// The callback field has the name of the listener property that adds the component.
#define SANDTRAY_UGUI_EVENT_HANDLER(Class, Interface, Method, Data, Callback) \
  class Class final : public Behaviour, public Interface {                     \
    SANDTRAY_TYPE(Class, Behaviour)                                            \
                                                                               \
   public:                                                                     \
    void Method(Data& eventData) override {                                    \
      if (Callback) Callback(eventData);                                       \
    }                                                                          \
    std::function<void(Data&)> Callback;                                       \
  };

SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnPointerEnter, IPointerEnterHandler, OnPointerEnter, PointerEventData, onPointerEnter)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnPointerExit, IPointerExitHandler, OnPointerExit, PointerEventData, onPointerExit)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnPointerDown, IPointerDownHandler, OnPointerDown, PointerEventData, onPointerDown)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnPointerUp, IPointerUpHandler, OnPointerUp, PointerEventData, onPointerUp)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnPointerClick, IPointerClickHandler, OnPointerClick, PointerEventData, onPointerClick)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnInitializePotentialDrag, IInitializePotentialDragHandler, OnInitializePotentialDrag,
                            PointerEventData, onInitializePotentialDrag)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnBeginDrag, IBeginDragHandler, OnBeginDrag, PointerEventData, onBeginDrag)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnDrag, IDragHandler, OnDrag, PointerEventData, onDrag)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnEndDrag, IEndDragHandler, OnEndDrag, PointerEventData, onEndDrag)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnDrop, IDropHandler, OnDrop, PointerEventData, onDrop)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnScroll, IScrollHandler, OnScroll, PointerEventData, onScroll)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnUpdateSelected, IUpdateSelectedHandler, OnUpdateSelected, BaseEventData, onUpdateSelected)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnSelect, ISelectHandler, OnSelect, BaseEventData, onSelect)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnDeselect, IDeselectHandler, OnDeselect, BaseEventData, onDeselect)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnMove, IMoveHandler, OnMove, AxisEventData, onMove)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnSubmit, ISubmitHandler, OnSubmit, BaseEventData, onSubmit)
SANDTRAY_UGUI_EVENT_HANDLER(UGUIEventOnCancel, ICancelHandler, OnCancel, BaseEventData, onCancel)

#undef SANDTRAY_UGUI_EVENT_HANDLER

using PointerCallback = std::function<void(PointerEventData&)>;
using BaseEventCallback = std::function<void(BaseEventData&)>;
using AxisEventCallback = std::function<void(AxisEventData&)>;

// Input callbacks by assignment, without deriving a class:
//   UGUIEventListener::Get(button)->onPointerClick() = [](PointerEventData& e) { ... };
// The listener receives nothing itself. Reading or writing one of its seventeen properties adds
// that kind's handler component to the object (once) and gives its callback field, so from then
// on the object captures that kind of event (with an empty callback it swallows it); kinds
// nobody asked for keep reaching the objects behind or above, such as an enclosing scroll view.
// Assigning replaces the callback; assigning an empty function removes it.
class UGUIEventListener final : public Component {
  SANDTRAY_TYPE(UGUIEventListener, Component)

 public:
  // The listener on `go`, added when it has none; null for a null or destroyed object.
  static UGUIEventListener* Get(GameObject* go);
  static UGUIEventListener* Get(Component* c);
  // The T component on `go` (or on the listener's object), added when missing.
  template <class T>
  static T* Get(GameObject* go) {
    if (go == nullptr || go->destroying()) return nullptr;
    T* component = go->GetComponent<T>();
    return component != nullptr ? component : go->AddComponent<T>();
  }
  template <class T>
  T* Get() const {
    return Get<T>(gameObject());
  }

  PointerCallback& onPointerEnter() { return Get<UGUIEventOnPointerEnter>()->onPointerEnter; }
  PointerCallback& onPointerExit() { return Get<UGUIEventOnPointerExit>()->onPointerExit; }
  PointerCallback& onPointerDown() { return Get<UGUIEventOnPointerDown>()->onPointerDown; }
  PointerCallback& onPointerUp() { return Get<UGUIEventOnPointerUp>()->onPointerUp; }
  PointerCallback& onPointerClick() { return Get<UGUIEventOnPointerClick>()->onPointerClick; }
  PointerCallback& onInitializePotentialDrag() {
    return Get<UGUIEventOnInitializePotentialDrag>()->onInitializePotentialDrag;
  }
  PointerCallback& onBeginDrag() { return Get<UGUIEventOnBeginDrag>()->onBeginDrag; }
  PointerCallback& onDrag() { return Get<UGUIEventOnDrag>()->onDrag; }
  PointerCallback& onEndDrag() { return Get<UGUIEventOnEndDrag>()->onEndDrag; }
  PointerCallback& onDrop() { return Get<UGUIEventOnDrop>()->onDrop; }
  PointerCallback& onScroll() { return Get<UGUIEventOnScroll>()->onScroll; }
  BaseEventCallback& onUpdateSelected() { return Get<UGUIEventOnUpdateSelected>()->onUpdateSelected; }
  BaseEventCallback& onSelect() { return Get<UGUIEventOnSelect>()->onSelect; }
  BaseEventCallback& onDeselect() { return Get<UGUIEventOnDeselect>()->onDeselect; }
  AxisEventCallback& onMove() { return Get<UGUIEventOnMove>()->onMove; }
  BaseEventCallback& onSubmit() { return Get<UGUIEventOnSubmit>()->onSubmit; }
  BaseEventCallback& onCancel() { return Get<UGUIEventOnCancel>()->onCancel; }
};

}  // namespace sandtray
