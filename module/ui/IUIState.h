#pragma once

namespace sandtray {

// Marker of a screen class that the UI manager opens as a state: states replace one another on
// the state layer and form the history that Back walks.
class IUIState {
 public:
  virtual ~IUIState() = default;
};

}  // namespace sandtray
