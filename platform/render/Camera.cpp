/*
 * Keeps the list of enabled cameras and converts points between world, viewport and screen. World
 * points go through the view and projection matrices to the viewport, then by the screen size to
 * pixels; the way back undoes the view with its inverse but works out the projection by hand from
 * the depth in z. Rays are built on that way back, starting at the near plane. The matrices are
 * computed at each call from the members, the transform and the screen size, so nothing has to be
 * refreshed after a change.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Screen.h"

namespace sandtray {
namespace {

// Filled by OnEnable and emptied by OnDisable, which also runs when a camera or its object is
// destroyed, so the list never holds a dangling camera.
std::vector<Camera*>& EnabledCameras() {
  // Built at first use, so it exists however early a camera is enabled.
  static std::vector<Camera*> cameras;
  return cameras;
}

}  // namespace

SANDTRAY_REGISTER(Camera) {
  // Bare members are enough here because the setters only store their value.
  t.Field("fieldOfView", &Camera::m_field_of_view);
  t.Field("orthographic", &Camera::m_orthographic);
  t.Field("orthographicSize", &Camera::m_orthographic_size);
  t.Field("nearClipPlane", &Camera::m_near_clip_plane);
  t.Field("farClipPlane", &Camera::m_far_clip_plane);
  t.Field("depth", &Camera::m_depth);
  t.Field("cullingMask", &Camera::m_culling_mask);
  t.Field("clearFlags", &Camera::m_clear_flags);
  t.Field("backgroundColor", &Camera::m_background_color);
  // Scripts: the main camera, the view, and points between world, viewport and screen.
  t.StaticProperty("main", &Camera::main);
  t.Property("fieldOfView", &Camera::fieldOfView, &Camera::SetFieldOfView);
  t.Property("orthographic", &Camera::orthographic, &Camera::SetOrthographic);
  t.Property("orthographicSize", &Camera::orthographicSize, &Camera::SetOrthographicSize);
  t.Property("nearClipPlane", &Camera::nearClipPlane, &Camera::SetNearClipPlane);
  t.Property("farClipPlane", &Camera::farClipPlane, &Camera::SetFarClipPlane);
  t.Property("depth", &Camera::depth, &Camera::SetDepth);
  t.Property("cullingMask", &Camera::cullingMask, &Camera::SetCullingMask);
  t.Property("backgroundColor", &Camera::backgroundColor, &Camera::SetBackgroundColor);
  t.Property("pixelWidth", &Camera::pixelWidth);
  t.Property("pixelHeight", &Camera::pixelHeight);
  t.Property("aspect", &Camera::aspect);
  // Scripts receive the ray as a plain record with an origin and a direction.
  t.Method("ScreenPointToRay", [](const Camera& camera, const glm::vec2& screen) {
    const Ray ray = camera.ScreenPointToRay(screen);
    return ValueRecord{"Ray", {{"origin", ValueTraits<glm::vec3>::To(ray.origin)},
                               {"direction", ValueTraits<glm::vec3>::To(ray.direction)}}};
  });
  t.Method("WorldToViewportPoint", &Camera::WorldToViewportPoint);
  t.Method("WorldToScreenPoint", &Camera::WorldToScreenPoint);
  t.Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint);
  t.Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint);
  t.Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint);
  t.Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint);
}

void Camera::OnEnable() {
  auto& cameras = EnabledCameras();
  // A second OnEnable must not list the camera twice, and it keeps its first place in the order.
  if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) cameras.push_back(this);
}

void Camera::OnDisable() { std::erase(EnabledCameras(), this); }

Camera* Camera::main() {
  for (Camera* camera : EnabledCameras())
    if (camera->gameObject()->CompareTag("MainCamera")) return camera;
  return nullptr;
}

// This is the live list, not a copy: enabling or disabling a camera while looping over it
// invalidates the loop.
const std::vector<Camera*>& Camera::allCameras() { return EnabledCameras(); }

int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

glm::mat4 Camera::worldToCameraMatrix() const {
  // Position and rotation only. For an unturned camera at (0, 0, -10) the world origin comes out
  // as (0, 0, 10) from the inverse and as (0, 0, -10) after the flip of Z.
  const Transform* t = transform();
  const glm::mat4 camera_to_world = glm::translate(glm::mat4(1.0f), t->position()) * glm::mat4_cast(t->rotation());
  // The engine's space looks along +Z; the camera's space along -Z.
  return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(camera_to_world);
}

glm::mat4 Camera::projectionMatrix() const {
  if (m_orthographic) {
    // The size is half the height: 5 at an aspect of 2 shows 20 by 10 units.
    const float h = m_orthographic_size, w = h * aspect();
    return glm::ortho(-w, w, -h, h, m_near_clip_plane, m_far_clip_plane);
  }
  return glm::perspective(glm::radians(m_field_of_view), aspect(), m_near_clip_plane, m_far_clip_plane);
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
  const glm::vec4 view = worldToCameraMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = projectionMatrix() * view;
  // A point on the camera's plane (w = 0, perspective) has no place on the screen.
  const float w = std::abs(clip.w) < 1e-20f ? 1e-20f : clip.w;
  // Clip -1..1 becomes 0..1. The view looks along -Z, so the negated z is the distance in front;
  // it is negative for a point behind the camera, whose x and y can still fall within 0..1, so
  // callers should look at z too.
  return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, -view.z};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& viewport) const {
  const float depth = viewport.z;
  float half_h = m_orthographic_size;
  // In perspective the visible half height grows with distance: at 60 degrees and depth 10 it is
  // 10 * tan(30°), about 5.77. At depth 0 every viewport point lands on the camera's position.
  if (!m_orthographic) half_h = depth * std::tan(glm::radians(m_field_of_view) * 0.5f);
  const float half_w = half_h * aspect();
  const glm::vec4 view((viewport.x * 2.0f - 1.0f) * half_w, (viewport.y * 2.0f - 1.0f) * half_h, -depth, 1.0f);
  return glm::vec3(glm::inverse(worldToCameraMatrix()) * view);
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& screen) const {
  return {screen.x / static_cast<float>(pixelWidth()), screen.y / static_cast<float>(pixelHeight()), screen.z};
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& viewport) const {
  return {viewport.x * static_cast<float>(pixelWidth()), viewport.y * static_cast<float>(pixelHeight()), viewport.z};
}

Ray Camera::ViewportPointToRay(const glm::vec2& viewport) const {
  // The near distance serves as the depth, giving a start point on the near plane.
  const glm::vec3 origin = ViewportToWorldPoint({viewport, m_near_clip_plane});
  if (m_orthographic) return Ray(origin, transform()->forward());
  // The direction runs from the camera's position to the near plane point, so the near distance
  // must not be 0, where the two coincide.
  return Ray(origin, origin - transform()->position());
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const {
  // The z is only a filler; ViewportPointToRay sets its own depth.
  const glm::vec3 viewport = ScreenToViewportPoint({screen, 0.0f});
  return ViewportPointToRay({viewport.x, viewport.y});
}

}  // namespace sandtray
