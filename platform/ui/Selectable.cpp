/*
 * Turns pointer and selection callbacks into flags that describe one control. A left press on an
 * interactable control asks an event system to select it; the selection flag itself is written
 * only by OnSelect and OnDeselect. Interactability is worked out at each call from the own flag
 * and the canvas groups.
 */
#include "platform/ui/Selectable.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"

namespace sandtray {

SANDTRAY_REGISTER(Selectable) {
  t.Field("interactable", &Selectable::m_interactable);
  t.Property("interactable", &Selectable::interactable, &Selectable::SetInteractable);
  t.Method("IsInteractable", &Selectable::IsInteractable);
  t.Method("Select", &Selectable::Select);
}

void Selectable::OnDisable() {
  // A control disabled in mid-press must not come back still marked as pressed or hovered. The
  // selection flag keeps its state.
  m_pointer_inside = false;
  m_pointer_down = false;
}

bool Selectable::IsInteractable() const {
  return m_interactable && CanvasGroup::EffectiveInteractable(gameObject());
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left) return;
  if (IsInteractable()) {
    if (EventSystem* system = eventData.eventSystem() ? eventData.eventSystem() : EventSystem::current())
      system->SetSelectedGameObject(gameObject(), &eventData);
  }
  // Set even when the control is not interactable, so it records the button, not an accepted
  // press.
  m_pointer_down = true;
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left) return;
  m_pointer_down = false;
}

void Selectable::OnPointerEnter(PointerEventData&) { m_pointer_inside = true; }
void Selectable::OnPointerExit(PointerEventData&) { m_pointer_inside = false; }
void Selectable::OnSelect(BaseEventData&) { m_has_selection = true; }
void Selectable::OnDeselect(BaseEventData&) { m_has_selection = false; }

void Selectable::Select() {
  EventSystem* system = EventSystem::current();
  if (!system || system->alreadySelecting()) return;
  system->SetSelectedGameObject(gameObject());
}

}  // namespace sandtray
