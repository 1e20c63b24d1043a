/*
 * Turns the held keys into a camera move each frame, then puts the marker where the centre of the
 * view meets the physics scene. The marker is placed last, so its ray starts from the new camera
 * position. `totalRun` carries the Left Shift build-up from frame to frame.
 */
#include "module/terrain/TerrainCamera.h"

#include <algorithm>

#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

SANDTRAY_REGISTER(TerrainCamera) {
  t.Field("orbit", &TerrainCamera::orbit);
  t.Field("target", &TerrainCamera::target);
  t.Field("mainSpeed", &TerrainCamera::mainSpeed);
  t.Field("shiftAdd", &TerrainCamera::shiftAdd);
  t.Field("maxShift", &TerrainCamera::maxShift);
  t.Field("totalRun", &TerrainCamera::totalRun);
}

void TerrainCamera::Update() {
  const glm::vec3 direction = orbit ? glm::vec3(0.0f) : Direction();
  glm::vec3 velocity;
  if (Input::GetKey(KeyCode::LeftShift)) {
    // With the default fields and a frame of 0.02 s, `totalRun` goes from 1 to 1.02 and a held
    // axis asks for 1.02 × 250 = 255, cut to 200.
    totalRun += Time::deltaTime();
    // Written out rather than with std::clamp, which a scene's negative maxShift would break.
    for (int axis = 0; axis < 3; ++axis)
      velocity[axis] = std::min(std::max(direction[axis] * totalRun * shiftAdd, -maxShift), maxShift);
  } else {
    totalRun = std::clamp(totalRun * 0.5f, 1.0f, kMaxRun);
    velocity = direction * mainSpeed;
  }

  Transform* t = transform();
  // Read before the move, because moving along the axes of a tilted camera also changes the
  // height.
  const float height = t->position().y;
  t->Translate(velocity * Time::deltaTime());
  if (Input::GetKey(KeyCode::Space)) {
    glm::vec3 p = t->position();
    p.y = height;
    t->SetPosition(p);
  }
  PlaceTarget();
}

// Opposite keys cancel out, and two axes together are not normalised, so a diagonal is faster than
// a straight line.
glm::vec3 TerrainCamera::Direction() const {
  glm::vec3 direction(0.0f);
  if (Input::GetKey(KeyCode::A)) direction.x -= 1.0f;
  if (Input::GetKey(KeyCode::D)) direction.x += 1.0f;
  if (Input::GetKey(KeyCode::S)) direction.z -= 1.0f;
  if (Input::GetKey(KeyCode::W)) direction.z += 1.0f;
  return direction;
}

void TerrainCamera::PlaceTarget() {
  Camera* camera = GetComponent<Camera>();
  if (!camera) camera = Camera::main();
  if (!camera || !target) return;
  const Ray ray = camera->ViewportPointToRay({0.5f, 0.5f});
  RaycastHit hit;
  if (Physics::Raycast(ray.origin, ray.direction, hit)) target->transform()->SetPosition(hit.point);
}

}  // namespace sandtray
