#pragma once

#include <vector>

#include <glm/vec2.hpp>

#include "platform/ui/BaseEventData.h"
#include "platform/ui/RaycastResult.h"

namespace sandtray {

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

// The state of one pointer (the mouse, with one record per button, or a finger) as the event
// system tracks it from press to release, and what pointer handlers read.
//
// The event system keeps one record per pointer for as long as the pointer exists (a finger
// until it lifts) and passes the same record to every handler, so a handler may keep a
// reference to it until the pointer goes away. Objects are held by handle: a destroyed object
// reads as null.
class PointerEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  // The object that received the press (its down handler, else its click handler); setting it
  // moves the previous one to lastPress().
  GameObject* pointerPress() const { return m_pointer_press.get(); }
  void SetPointerPress(GameObject* object);
  GameObject* lastPress() const { return m_last_press.get(); }

  bool IsPointerMoving() const { return delta.x * delta.x + delta.y * delta.y > 0.0f; }
  bool IsScrolling() const { return scrollDelta.x * scrollDelta.x + scrollDelta.y * scrollDelta.y > 0.0f; }

  int pointerId = -1;                 // -1, -2, -3: mouse left, right, middle; else the finger id
  InputButton button = InputButton::Left;
  glm::vec2 position{0.0f};           // screen pixels
  glm::vec2 delta{0.0f};              // movement since the last frame
  glm::vec2 pressPosition{0.0f};      // where the press began
  glm::vec2 scrollDelta{0.0f};
  RaycastResult pointerCurrentRaycast;  // the front-most hit under the pointer this frame
  RaycastResult pointerPressRaycast;    // the front-most hit when the press began
  Ref<GameObject> pointerEnter;       // the object the pointer is over (the hit itself)
  std::vector<Ref<GameObject>> hovered;  // pointerEnter and its ancestors that got an enter
  Ref<GameObject> rawPointerPress;    // the object hit by the press, handler or not
  Ref<GameObject> pointerDrag;        // the object receiving the drag events
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;       // false: the drag begins with the first movement
  int clickCount = 0;                 // presses in a row on the same object, 0.3 s apart at most
  float clickTime = 0.0f;             // unscaled time of the last press

 private:
  Ref<GameObject> m_pointer_press;
  Ref<GameObject> m_last_press;
};

}  // namespace sandtray
