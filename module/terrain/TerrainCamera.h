#pragma once

#include <glm/vec3.hpp>

#include "platform/scene/Behaviour.h"

namespace sandtray {

class Camera;
class GameObject;

// A keyboard fly camera for trying the tray on a desktop, on a camera's object. Each frame:
//  1. unless `orbit` is set, A/D steer along the camera's x axis and S/W along its z axis;
//  2. while Left Shift is held `totalRun` grows by the frame time and the speed per axis is the
//     direction × `totalRun` × `shiftAdd`, kept within ±`maxShift`; otherwise `totalRun` halves
//     back toward 1 (kept within 1 … kMaxRun) and the speed is the direction × `mainSpeed`;
//  3. the camera moves by the speed × the frame time along its own axes; while Space is held it
//     keeps the height it had before the move;
//  4. a ray from the centre of the view (the camera on this object, else the main camera) into
//     the physics scene places `target` at the point it hits; when it hits nothing `target`
//     stays where it was.
// Main thread.
class TerrainCamera final : public Behaviour {
  SANDTRAY_TYPE(TerrainCamera, Behaviour)

 public:
  static constexpr float kMaxRun = 16015.0f;

  TerrainCamera() = default;

  void Update() override;

  // When set the camera does not fly (the centre ray still places the marker).
  bool orbit = false;
  // The marker kept on the point at the centre of the view.
  Ref<GameObject> target;
  float mainSpeed = 100.0f;
  float shiftAdd = 250.0f;
  float maxShift = 200.0f;
  float totalRun = 1.0f;

 private:
  glm::vec3 Direction() const;
  void PlaceTarget();
};

}  // namespace sandtray
