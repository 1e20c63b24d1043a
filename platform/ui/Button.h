#pragma once

#include "platform/ui/Selectable.h"
#include "platform/ui/UIEvent.h"

namespace sandtray {

// A control that raises onClick when clicked with the left button or submitted while
// selected, if it is enabled and interactable (its own flag and the canvas groups above).
class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  SANDTRAY_TYPE(Button, Selectable)

 public:
  Button() = default;

  void OnPointerClick(PointerEventData& eventData) override;
  void OnSubmit(BaseEventData& eventData) override;

  UIEvent<>& onClick() { return m_on_click; }

 private:
  void Press();

  UIEvent<> m_on_click;
};

}  // namespace sandtray
