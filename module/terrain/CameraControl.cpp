/*
 * Turns touches into camera movement: Update picks the gesture and hands it to Pinch, GlideHome,
 * Pan or Tilt. Between frames it keeps the last pinch touches and the time of the last single
 * press, while Pan and Tilt use only the current frame's movement. Update goes on after Pinch, so
 * two fingers can zoom and tilt in the same frame.
 */
#include "module/terrain/CameraControl.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "module/terrain/MainScript.h"
#include "module/ui/UIManager.h"
#include "platform/packages/TouchCamera.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/TypeBuilder.h"
#include "platform/tween/Tweens.h"

namespace sandtray {

SANDTRAY_REGISTER(CameraControl) {
  t.Field("isCanControl", &CameraControl::isCanControl);
  t.Field("isGlobal", &CameraControl::isGlobal);
  t.Field("limiteMax", &CameraControl::limiteMax);
  t.Field("limiteMin", &CameraControl::limiteMin);
  t.Field("limiteMaxZ", &CameraControl::limiteMaxZ);
  t.Field("limiteMinZ", &CameraControl::limiteMinZ);
  t.Field("cameraMax", &CameraControl::cameraMax);
  t.Field("cameraMin", &CameraControl::cameraMin);
  t.Field("speed", &CameraControl::speed);
  t.Field("originalSpeed", &CameraControl::originalSpeed);
  t.Field("CamQingXieSpeed", &CameraControl::CamQingXieSpeed);
  t.Field("CamRoteSpeed", &CameraControl::CamRoteSpeed);
  t.Field("Niehe", &CameraControl::Niehe);
  t.Field("mainScript", &CameraControl::mainScript);
  t.Field("time", &CameraControl::time);
  // The remembered pinch touches, as their screen positions.
  t.Property("oldTouch1", [](const CameraControl& c) { return c.oldTouch1.position; });
  t.Property("oldTouch2", [](const CameraControl& c) { return c.oldTouch2.position; });
}

void CameraControl::Start() {
  limiteMax = 300.0f;
  limiteMin = -300.0f;
  limiteMaxZ = 200.0f;
  limiteMinZ = -200.0f;
  speed = 0.11f;
  if (GameObject* terrain = GameObject::Find("MainTerrain")) mainScript = terrain->GetComponent<MainScript>();
}

void CameraControl::Update() {
  if (Input::touchCount() == 0) return;
  if (EditorIsEditing()) {
    if (auto* gestures = GetComponent<TouchCamera>()) gestures->enableRotation = false;
    return;
  }
  if (IsTouchedUI()) return;
  Camera* camera = GetComponent<Camera>();

  if (Input::touchCount() == 2 && !isGlobal && camera) {
    // Without this fresh start the first Pinch would measure against the fingers of an earlier
    // gesture, and the size would jump.
    if (Input::GetTouch(1).phase == TouchPhase::Began) {
      oldTouch1 = Input::GetTouch(0);
      oldTouch2 = Input::GetTouch(1);
      return;
    }
    Pinch(*camera);
  }
  if (!isCanControl) return;

  if (PrimaryPressed()) {
    const double now = Time::realtimeSinceStartup();
    // A glide leaves `time` alone. After presses at 10.0 and 10.3 seconds the second one glides; a
    // third at 10.5 is 0.5 after the recorded press, so it is stored as a new first tap.
    if (now - time < kDoubleTapSeconds) {
      if (camera) GlideHome(*camera);
    } else {
      time = static_cast<float>(now);
    }
  }

  const int touches = Input::touchCount();
  if (touches == 1) {
    const Touch touch = Input::GetTouch(0);
    if (touch.phase == TouchPhase::Moved) Pan(touch);
    return;
  }
  if (touches >= 2) {
    const Touch first = Input::GetTouch(0), second = Input::GetTouch(1);
    if (first.phase == TouchPhase::Moved && second.phase == TouchPhase::Moved) Tilt(first, second);
  }
}

bool CameraControl::EditorIsEditing() const { return mainScript && mainScript->isTerrain; }

bool CameraControl::IsTouchedUI() {
  // The interface's touch test: the pointer, or on mobile the first touch, over a UI object.
  return UIManager::IsTouchedUI();
}

bool CameraControl::PrimaryPressed() {
  // Only the first touch counts, so a second finger coming down is no press.
  return Input::GetMouseButtonDown(0) || (Input::touchCount() > 0 && Input::GetTouch(0).phase == TouchPhase::Began);
}

void CameraControl::Pinch(Camera& camera) {
  const Touch first = Input::GetTouch(0), second = Input::GetTouch(1);
  const float before = glm::distance(oldTouch1.position, oldTouch2.position);
  const float now = glm::distance(first.position, second.position);
  // Spreading the fingers from 100 to 150 pixels with `Niehe` 5 takes 10 off the size, which zooms
  // in. `Niehe` must not be zero.
  float size = camera.orthographicSize() - (now - before) / Niehe;
  if (size >= cameraMax) size = cameraMax;
  if (size <= cameraMin) size = cameraMin;
  camera.SetOrthographicSize(size);
  // Each frame measures from the one before; keeping the starting pair would apply the whole
  // spread again every frame.
  oldTouch1 = first;
  oldTouch2 = second;
}

void CameraControl::GlideHome(Camera& camera) {
  // The tweens outlast this call, so they get references. Their equal durations make position,
  // rotation and size arrive together.
  const Ref<Transform> self(transform());
  Tweens::LocalMove(self, kHomePosition, kGlideSeconds);
  Tweens::LocalRotate(self, kHomeRotation, kGlideSeconds);
  Tweens::OrthographicSize(Ref<Camera>(&camera), kHomeSize, kGlideSeconds);
}

void CameraControl::Pan(const Touch& touch) {
  Transform* t = transform();
  const glm::vec2 d = touch.deltaPosition;
  const glm::vec3 r = t->right(), f = t->forward();
  const float k = originalSpeed * speed;
  glm::vec3 p = t->position();
  // The camera moves against the finger. With the default factors `k` is 0.22, so a drag of 10
  // pixels to the right, with the right axis along x, moves x by -2.2. The forward vector is not
  // flattened: looking 60 degrees down, its ground part is half as long and a vertical drag moves
  // half as far.
  p.x += (-d.x * r.x - d.y * f.x) * k;
  p.z += (-d.x * r.z - d.y * f.z) * k;
  // The height changes only on reaching a limit; between the limits the camera keeps its own.
  if (p.x >= limiteMax) {
    p.x = limiteMax;
    p.y = kPanHeight;
  }
  if (p.x <= limiteMin) {
    p.x = limiteMin;
    p.y = kPanHeight;
  }
  if (p.z <= limiteMinZ) {
    p.z = limiteMinZ;
    p.y = kPanHeight;
  }
  if (p.z >= limiteMaxZ) {
    p.z = limiteMaxZ;
    p.y = kPanHeight;
  }
  t->SetPosition(p);
}

void CameraControl::Tilt(const Touch& first, const Touch& second) {
  const float a = first.deltaPosition.y, b = second.deltaPosition.y;
  // A finger without vertical movement fails both tests, so it also prevents the tilt.
  if (!((a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f))) return;
  Transform* t = transform();
  const glm::vec3 angles = t->localEulerAngles();
  // From 45 degrees at speed 1, a movement of 10 gives 35, while 20 would give 25 and is held at
  // 30. The second finger affects only the direction test.
  t->SetLocalEulerAngles({std::clamp(angles.x - a * CamQingXieSpeed, kTiltMin, kTiltMax), angles.y, 0.0f});
}

}  // namespace sandtray
