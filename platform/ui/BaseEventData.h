#pragma once

#include <glm/vec2.hpp>

#include "platform/scene/GameObject.h"

namespace sandtray {

class EventSystem;

// Direction of a navigation move.
enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

// What every event handler receives: the event system that sent it and a "used" mark a handler
// may set to tell the sender it consumed the event.
class BaseEventData {
 public:
  explicit BaseEventData(EventSystem* system = nullptr);
  BaseEventData(const BaseEventData&) = default;
  BaseEventData& operator=(const BaseEventData&) = default;
  virtual ~BaseEventData() = default;

  void Use() { m_used = true; }
  bool used() const { return m_used; }
  void Reset() { m_used = false; }

  EventSystem* eventSystem() const;
  // The event system's selected object; null without an event system.
  GameObject* selectedObject() const;
  // Selects `object` through the event system (SetSelectedGameObject with this data).
  void SetSelectedObject(GameObject* object);

 private:
  Ref<EventSystem> m_system;
  bool m_used = false;
};

// A navigation move (arrow keys, the axes): the raw axes and the direction they point in.
class AxisEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  glm::vec2 moveVector{0.0f};
  MoveDirection moveDir = MoveDirection::None;
};

}  // namespace sandtray
