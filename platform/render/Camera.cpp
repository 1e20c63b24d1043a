#include "platform/render/Camera.h"

#include <algorithm>

#include "platform/scene/GameObject.h"

namespace sandtray {
namespace {

// Filled by OnEnable and emptied by OnDisable, which also runs when a camera or its object is
// destroyed, so the list never holds a dangling camera.
std::vector<Camera*>& EnabledCameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}

}  // namespace

SANDTRAY_REGISTER(Camera) {
  t.Field("fieldOfView", &Camera::m_field_of_view);
  t.Field("orthographic", &Camera::m_orthographic);
  t.Field("orthographicSize", &Camera::m_orthographic_size);
  t.Field("nearClipPlane", &Camera::m_near_clip_plane);
  t.Field("farClipPlane", &Camera::m_far_clip_plane);
  t.Field("depth", &Camera::m_depth);
  t.Field("cullingMask", &Camera::m_culling_mask);
  t.Field("clearFlags", &Camera::m_clear_flags);
  t.Field("backgroundColor", &Camera::m_background_color);
}

void Camera::OnEnable() {
  auto& cameras = EnabledCameras();
  if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) cameras.push_back(this);
}

void Camera::OnDisable() { std::erase(EnabledCameras(), this); }

Camera* Camera::main() {
  for (Camera* camera : EnabledCameras())
    if (camera->gameObject()->CompareTag("MainCamera")) return camera;
  return nullptr;
}

const std::vector<Camera*>& Camera::allCameras() { return EnabledCameras(); }

}  // namespace sandtray
