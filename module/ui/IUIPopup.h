#pragma once

namespace sandtray {

// Marker of a screen class that the UI manager opens as a popup: popups stack above the states
// on the popup layer, each new one drawn above the last.
class IUIPopup {
 public:
  virtual ~IUIPopup() = default;
};

}  // namespace sandtray
