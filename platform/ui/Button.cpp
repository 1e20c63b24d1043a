/*
 * Routes left clicks and submits through one shared check, so onClick is raised only while the
 * button is active and interactable.
 */
#include "platform/ui/Button.h"

namespace sandtray {

SANDTRAY_REGISTER(Button) {
  t.Event("onClick", &Button::onClick);
}

void Button::OnPointerClick(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left) return;
  Press();
}

void Button::OnSubmit(BaseEventData&) { Press(); }

void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  m_on_click.Invoke();
}

}  // namespace sandtray
