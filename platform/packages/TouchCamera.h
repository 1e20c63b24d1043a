#pragma once

#include "platform/scene/Behaviour.h"

namespace sandtray {

// Touch gestures of a camera, in the form a touch-camera package offers them; of its gestures the
// module uses only the rotation switch. With `enableRotation` set, two fingers twisting on the
// screen turn the camera's object about the world's up axis (through its own position) by the
// angle the line between the fingers turned since the last frame, times `rotationSpeed`: a
// counter-clockwise twist turns the view so that the scene turns with the fingers. With it
// clear, twisting does nothing. Main thread, once per frame.
class TouchCamera final : public Behaviour {
  SANDTRAY_TYPE(TouchCamera, Behaviour)

 public:
  TouchCamera() = default;

  void Update() override;

  bool enableRotation = true;
  float rotationSpeed = 1.0f;
};

}  // namespace sandtray
