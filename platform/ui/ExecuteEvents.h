#pragma once

#include <string_view>

#include "platform/ui/EventHandlers.h"

namespace sandtray {

class Component;
class GameObject;

// The kinds of user-interface events, one per handler interface.
enum class EventKind {
  PointerEnter = 0,
  PointerExit,
  PointerDown,
  PointerUp,
  PointerClick,
  InitializePotentialDrag,
  BeginDrag,
  Drag,
  EndDrag,
  Drop,
  Scroll,
  UpdateSelected,
  Select,
  Deselect,
  Move,
  Submit,
  Cancel,
};

// The kind's handler interface name ("IPointerClickHandler").
std::string_view EventKindName(EventKind kind);

// Delivering one event to handlers. The pointer kinds take PointerEventData, Move takes
// AxisEventData, the others any BaseEventData; data of the wrong type is refused with an error
// naming the kind and nothing is delivered.
//
// A component receives an event when it implements the kind's interface and, for a behaviour,
// is enabled, on an object that is active in the hierarchy. The receivers of one object are
// collected first and called in component order; one destroyed or disabled by an earlier one is
// skipped. An exception escaping a handler is logged at exception level and the next handler
// still runs. Main thread only.
class ExecuteEvents {
 public:
  // Delivers to the handlers on `target` only, never to its ancestors. True when at least one
  // handler received it.
  static bool Execute(GameObject* target, BaseEventData& data, EventKind kind);
  // Delivers to the handlers of the nearest object, from `root` upward, that has one. Returns
  // that object, or null when none has.
  static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData& data, EventKind kind);
  // The nearest object, from `root` upward, with a handler of `kind`, or null.
  static GameObject* GetEventHandler(GameObject* root, EventKind kind);
  // True when an enabled handler of `kind` is on `object` (active in the hierarchy).
  static bool CanHandleEvent(const GameObject* object, EventKind kind);
  // True when `component` implements `kind`'s interface (enabled or not).
  static bool Implements(const Component* component, EventKind kind);
};

}  // namespace sandtray
