#pragma once

#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/ExecuteEvents.h"

namespace sandtray {

// Hands pointer events an object received on to the objects underneath it at the same pointer
// position, for an overlay that must not block what lies below.
//
// For a received event whose kind is in eventTypes (the ten pointer kinds below; others are
// ignored), the event system's ray cast at the pointer position lists every graphic hit, front
// to back; the object that received the event is skipped and the same event data goes to the
// handlers of that kind on each other hit (on that object only, not its ancestors). With
// isOnlyExecuteFirst, the default, only the first object underneath that handles the kind
// receives it.
class UGUIEventPassListener final : public Behaviour,
                                    public IPointerEnterHandler,
                                    public IPointerExitHandler,
                                    public IPointerDownHandler,
                                    public IPointerUpHandler,
                                    public IPointerClickHandler,
                                    public IInitializePotentialDragHandler,
                                    public IBeginDragHandler,
                                    public IDragHandler,
                                    public IEndDragHandler,
                                    public IScrollHandler {
  SANDTRAY_TYPE(UGUIEventPassListener, Behaviour)

 public:
  void OnPointerEnter(PointerEventData& data) override { EventPass(data, EventKind::PointerEnter); }
  void OnPointerExit(PointerEventData& data) override { EventPass(data, EventKind::PointerExit); }
  void OnPointerDown(PointerEventData& data) override { EventPass(data, EventKind::PointerDown); }
  void OnPointerUp(PointerEventData& data) override { EventPass(data, EventKind::PointerUp); }
  void OnPointerClick(PointerEventData& data) override { EventPass(data, EventKind::PointerClick); }
  void OnInitializePotentialDrag(PointerEventData& data) override {
    EventPass(data, EventKind::InitializePotentialDrag);
  }
  void OnBeginDrag(PointerEventData& data) override { EventPass(data, EventKind::BeginDrag); }
  void OnDrag(PointerEventData& data) override { EventPass(data, EventKind::Drag); }
  void OnEndDrag(PointerEventData& data) override { EventPass(data, EventKind::EndDrag); }
  void OnScroll(PointerEventData& data) override { EventPass(data, EventKind::Scroll); }

  // Forwards `data` of kind `kind` as described above. Returns the number of objects that
  // received it.
  int EventPass(PointerEventData& data, EventKind kind);

  // The kinds to forward (set in the scene content, as EventKind numbers).
  std::vector<EventKind> eventTypes;
  bool isOnlyExecuteFirst = true;
};

}  // namespace sandtray
