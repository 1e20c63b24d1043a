/*
 * Sets single position coordinates of a transform, resets its local placement and forwards two
 * hierarchy chores. The six setters only choose an axis index (0, 1, 2 for x, y, z) and the name
 * to show in the log. SetWorldAxis and SetLocalAxis then read the whole vector, change one
 * component and write it back.
 */
#include "module/util/ExtendTransform.h"

#include "module/util/Utility.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/Transform.h"

namespace sandtray {

void ExtendTransform::SetP_x(Transform* transform, float x) { SetWorldAxis("SetP_x", transform, 0, x); }
void ExtendTransform::SetP_y(Transform* transform, float y) { SetWorldAxis("SetP_y", transform, 1, y); }
void ExtendTransform::SetP_z(Transform* transform, float z) { SetWorldAxis("SetP_z", transform, 2, z); }
void ExtendTransform::SetLP_x(Transform* transform, float x) { SetLocalAxis("SetLP_x", transform, 0, x); }
void ExtendTransform::SetLP_y(Transform* transform, float y) { SetLocalAxis("SetLP_y", transform, 1, y); }
void ExtendTransform::SetLP_z(Transform* transform, float z) { SetLocalAxis("SetLP_z", transform, 2, z); }

void ExtendTransform::ResetLocal(Transform* transform) {
  if (!transform) {
    Debug::LogError("ExtendTransform.ResetLocal: the transform is null");
    return;
  }
  transform->SetLocalPosition(glm::vec3(0.0f));
  // The glm constructor takes w first, so this is the identity rotation.
  transform->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  transform->SetLocalScale(glm::vec3(1.0f));
}

// A null transform is passed on as it is; there is no check at this level.
void ExtendTransform::ClearAllChild(Transform* transform) { Utility::ClearChild(transform); }

std::string ExtendTransform::GetFullHierarchy(const Transform* transform) {
  if (!transform) {
    Debug::LogError("ExtendTransform.GetFullHierarchy: the transform is null");
    return {};
  }
  return transform->GetFullHierarchy();
}

void ExtendTransform::SetWorldAxis(const char* operation, Transform* transform, int axis, float value) {
  if (!transform) {
    Debug::LogError(std::string("ExtendTransform.") + operation + ": the transform is null");
    return;
  }
  // Works on a copy, which has no effect until SetPosition: (1, 2, 3) with axis 1 and value 5 is
  // written back as (1, 5, 3).
  glm::vec3 position = transform->position();
  position[axis] = value;
  transform->SetPosition(position);
}

void ExtendTransform::SetLocalAxis(const char* operation, Transform* transform, int axis, float value) {
  if (!transform) {
    Debug::LogError(std::string("ExtendTransform.") + operation + ": the transform is null");
    return;
  }
  // Relative to the parent, so under a rotated parent changing one local coordinate can move the
  // object along several world axes.
  glm::vec3 position = transform->localPosition();
  position[axis] = value;
  transform->SetLocalPosition(position);
}

}  // namespace sandtray
