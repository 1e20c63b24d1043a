#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/ui/EventHandlers.h"

namespace sandtray {

// Base of the controls: an interactable flag, the pointer's state over the control, and
// selection. A press with the left button on an interactable control selects it (through the
// event system that sent the press). The control takes input only while it is interactable and
// every canvas group above it allows interaction (IsInteractable).
class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
  SANDTRAY_TYPE(Selectable, Behaviour)

 public:
  Selectable() = default;

  void OnDisable() override;

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;
  void OnSelect(BaseEventData& eventData) override;
  void OnDeselect(BaseEventData& eventData) override;

  // Selects this control through the current event system.
  void Select();

  bool interactable() const { return m_interactable; }
  void SetInteractable(bool value) { m_interactable = value; }
  // The own flag and every canvas group above.
  bool IsInteractable() const;

  bool isPointerInside() const { return m_pointer_inside; }
  bool isPointerDown() const { return m_pointer_down; }
  bool hasSelection() const { return m_has_selection; }

 private:
  bool m_interactable = true;
  bool m_pointer_inside = false;
  bool m_pointer_down = false;
  bool m_has_selection = false;
};

}  // namespace sandtray
