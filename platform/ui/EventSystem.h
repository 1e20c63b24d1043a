#pragma once

#include <memory>
#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/ui/PointerEventData.h"
#include "platform/ui/RaycastResult.h"

namespace sandtray {

// Turns the pointer and keys into user-interface events.
//
// Each frame, in the frame loop's input phase right after the input step (so every Update of
// the frame sees this frame's pointer state), the current event system:
//  1. sends UpdateSelected to the selected object; unless a handler used that event, a Move
//     from the "Horizontal" and "Vertical" axes (repeating after 0.5 s, then ten a second), and
//     otherwise Submit (Return) and Cancel (Escape), all to the selected object;
//  2. when there are touches, processes each finger (pointer id = finger id); otherwise, when a
//     mouse is present, the mouse's three buttons (pointer ids -1, -2, -3) and its wheel.
// For each pointer it ray casts the position against every canvas (GraphicRegistry) and takes
// the front-most hit. Enter and exit go to the hit and each ancestor the pointer entered or
// left (up to the common ancestor of the old and new objects). A press sends Down to the
// nearest object from the hit upward that handles it (else the nearest click handler becomes
// the pressed object), and InitializePotentialDrag to the nearest drag handler. Moving the
// pointer pixelDragThreshold pixels from the press sends BeginDrag, then Drag each frame it
// moves; once a drag begins on another object than the pressed one, the pressed object gets Up
// and no click follows. A release sends Up to the pressed object, Click when the nearest click
// handler under the pointer is the pressed object, Drop to the nearest drop handler under the
// pointer and EndDrag to the dragged object when dragging. The wheel sends Scroll to the
// nearest scroll handler. A press elsewhere than the selected object's select handler clears
// the selection.
//
// Only the current event system (the first enabled, or the one made current) processes input.
// Disabling it ends what is in progress: pressed objects get Up, drags EndDrag, hovered
// objects Exit, and the selection is cleared. Main thread only.
class EventSystem final : public Behaviour {
  SANDTRAY_TYPE(EventSystem, Behaviour)

 public:
  EventSystem();
  ~EventSystem() override;

  void OnEnable() override;
  void OnDisable() override;

  static EventSystem* current();
  // Makes an enabled event system the current one.
  static void SetCurrent(EventSystem* system);

  // Distance in pixels the pointer must move from the press before a drag begins.
  int pixelDragThreshold() const { return m_pixel_drag_threshold; }
  // Negative values are refused with an error.
  void SetPixelDragThreshold(int pixels);
  bool sendNavigationEvents() const { return m_send_navigation_events; }
  void SetSendNavigationEvents(bool value) { m_send_navigation_events = value; }
  // Selected when the event system first runs, if nothing else is.
  GameObject* firstSelectedGameObject() const { return m_first_selected.get(); }
  void SetFirstSelectedGameObject(GameObject* object) { m_first_selected = object; }

  GameObject* currentSelectedGameObject() const;
  // True while select or deselect handlers of a selection change run.
  bool alreadySelecting() const;
  // Sends Deselect to the old selection and Select to `selected`. Selecting from inside a
  // select or deselect handler is refused with an error.
  void SetSelectedGameObject(GameObject* selected, BaseEventData* eventData = nullptr);

  // True when the pointer (mouse: -1, the default) is over a user-interface object this frame.
  bool IsPointerOverGameObject() const { return IsPointerOverGameObject(-1); }
  bool IsPointerOverGameObject(int pointerId) const;
  // Every graphic under the event's position, front to back (results is cleared first). While
  // this event system dispatches (in a handler it calls), a cast at the position it just cast a
  // pointer at gives the hits of that cast, as long as no graphic, canvas or layout changed
  // since; what a handler changes in a graphic's own flags (raycast target, a group's
  // blocksRaycasts) shows from the next pointer cast on.
  void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const;
  // The record of a pointer being tracked (a finger that is down, the mouse), or null.
  PointerEventData* GetPointerEventData(int pointerId) const;

  // Runtime state, shared with the running step so that a handler destroying this component
  // ends the step safely.
  struct State;

 private:
  int m_pixel_drag_threshold = 10;
  bool m_send_navigation_events = true;
  Ref<GameObject> m_first_selected;
  std::shared_ptr<State> m_state;
};

}  // namespace sandtray
