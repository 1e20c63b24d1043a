#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/input/Input.h"
#include "platform/scene/Behaviour.h"

namespace sandtray {

class Camera;
class MainScript;

// The touch controls of the orthographic camera that looks down on the sand tray, on the camera's
// object. Each frame, in this order:
//  1. no touches: nothing;
//  2. while the terrain editor (`mainScript`, found on "MainTerrain" at start) is editing, the
//     touch-camera component's rotation on this object is switched off and nothing moves, so that
//     touches sculpt instead;
//  3. a touch on the user interface: nothing;
//  4. pinch (exactly two touches, `isGlobal` clear): in the frame the second finger comes down
//     both touches are remembered and the frame ends; afterwards the orthographic size shrinks by
//     the growth of the fingers' distance divided by `Niehe`, kept within `cameraMin` …
//     `cameraMax`, and the touches are remembered again;
//  5. with `isCanControl` clear, nothing more;
//  6. a second press of the primary pointer within kDoubleTapSeconds of real time after the last
//     single one glides the camera home over kGlideSeconds (local position kHomePosition, local
//     rotation kHomeRotation, size kHomeSize); the press that starts a glide does not count as a
//     first tap of the next double tap;
//  7. one moving touch pans across the ground (x and z only) by its movement in pixels times
//     `originalSpeed` × `speed`, against the camera's right and forward directions; a position
//     past `limiteMin` … `limiteMax` (x) or `limiteMinZ` … `limiteMaxZ` (z) is put on the limit
//     and the height back to kPanHeight;
//  8. two fingers moving up or down together tilt the camera: the local x angle goes down by the
//     first finger's vertical movement times `CamQingXieSpeed`, kept within kTiltMin … kTiltMax,
//     with the local z angle 0; fingers moving in opposite directions do nothing.
// The primary pointer goes down when mouse button 0 does or the first touch begins (touches do
// not press the mouse). Main thread.
class CameraControl final : public Behaviour {
  SANDTRAY_TYPE(CameraControl, Behaviour)

 public:
  static constexpr double kDoubleTapSeconds = 0.4;
  static constexpr float kGlideSeconds = 1.0f;
  static constexpr glm::vec3 kHomePosition{6.9f, 32.0f, 59.2f};
  static constexpr glm::vec3 kHomeRotation{45.0f, -135.0f, 0.0f};
  static constexpr float kHomeSize = 600.0f;
  static constexpr float kPanHeight = 32.0f;
  static constexpr float kTiltMin = 30.0f;
  static constexpr float kTiltMax = 80.0f;

  CameraControl() = default;

  // Sets the pan limits and `speed` to their start values (scene values for them do not last)
  // and finds the terrain editor.
  void Start() override;
  void Update() override;

  // One-finger pan, double tap and tilt are allowed.
  bool isCanControl = true;
  // Pinch zoom is off.
  bool isGlobal = false;
  float limiteMax = 300.0f;
  float limiteMin = -300.0f;
  float limiteMaxZ = 200.0f;
  float limiteMinZ = -200.0f;
  float cameraMax = 800.0f;
  float cameraMin = 150.0f;
  float speed = 0.11f;
  float originalSpeed = 2.0f;
  float CamQingXieSpeed = 1.0f;
  // Kept for scenes that set it; no gesture reads it.
  float CamRoteSpeed = 1.0f;
  float Niehe = 5.0f;
  // The two touches of the last pinch frame.
  Touch oldTouch1;
  Touch oldTouch2;
  // The terrain editor on "MainTerrain", if that object exists.
  Ref<MainScript> mainScript;
  // Real time, in seconds since start, of the last single tap.
  float time = 0.0f;

 private:
  bool EditorIsEditing() const;
  // Whether the pointer or the first touch is on a user-interface element.
  static bool IsTouchedUI();
  static bool PrimaryPressed();
  void Pinch(Camera& camera);
  void GlideHome(Camera& camera);
  void Pan(const Touch& touch);
  void Tilt(const Touch& first, const Touch& second);
};

}  // namespace sandtray
