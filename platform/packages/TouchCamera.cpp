#include "platform/packages/TouchCamera.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "platform/input/Input.h"
#include "platform/scene/Transform.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

SANDTRAY_REGISTER(TouchCamera) {
  t.Field("enableRotation", &TouchCamera::enableRotation);
  t.Field("rotationSpeed", &TouchCamera::rotationSpeed);
}

void TouchCamera::Update() {
  if (!enableRotation || Input::touchCount() < 2) return;
  const Touch first = Input::GetTouch(0), second = Input::GetTouch(1);
  if (first.phase != TouchPhase::Moved && second.phase != TouchPhase::Moved) return;
  // The line between the fingers now and where it was a frame ago.
  const glm::vec2 now = second.position - first.position;
  const glm::vec2 before = (second.position - second.deltaPosition) - (first.position - first.deltaPosition);
  if (glm::dot(now, now) < 1.0f || glm::dot(before, before) < 1.0f) return;
  const float twist = std::atan2(before.x * now.y - before.y * now.x, glm::dot(before, now));
  if (twist == 0.0f) return;
  // Turning about the world's up axis keeps the camera's tilt.
  Transform* t = transform();
  t->SetRotation(Transform::EulerToQuat({0.0f, twist * 57.29578f * rotationSpeed, 0.0f}) * t->rotation());
}

}  // namespace sandtray
