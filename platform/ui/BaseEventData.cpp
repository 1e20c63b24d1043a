/*
 * Forwards selection queries and changes to the event system behind an event, passing the event
 * along; without a system, queries give null and changes do nothing.
 */
#include "platform/ui/BaseEventData.h"

#include "platform/ui/EventSystem.h"

namespace sandtray {

BaseEventData::BaseEventData(EventSystem* system) : m_system(system) {}

EventSystem* BaseEventData::eventSystem() const { return m_system.get(); }

GameObject* BaseEventData::selectedObject() const {
  return m_system ? m_system->currentSelectedGameObject() : nullptr;
}

void BaseEventData::SetSelectedObject(GameObject* object) {
  if (m_system) m_system->SetSelectedGameObject(object, this);
}

}  // namespace sandtray
