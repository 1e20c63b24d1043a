#pragma once

#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/render/Ray.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Color.h"

namespace sandtray {

// What a camera fills its view with before drawing (values as scene documents store them).
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// The state of a camera: projection, clip planes, draw order, culling and clearing, and the
// conversions between world, viewport and screen points. Code and scripts read and animate these
// values (zoom gestures, focus glides); the off-screen renderer draws through them.
//
// The camera looks along its object's forward axis (+Z) with its up axis up. It covers the whole
// screen (Screen's size; the aspect is width / height). Viewport points run 0..1 from the
// bottom-left corner, screen points are pixels from the bottom-left corner (as pointer positions
// are); the z of a viewport or screen point is the distance in front of the camera along its
// forward axis, in world units. A perspective camera's field of view is vertical.
//
// Setters store what they are given. Main thread only.
class Camera final : public Behaviour {
  SANDTRAY_TYPE(Camera, Behaviour)

 public:
  Camera() = default;

  void OnEnable() override;
  void OnDisable() override;

  // The first camera in `allCameras()` whose object is tagged "MainCamera", or null. The tag
  // is read at each call, so retagging takes effect at once.
  static Camera* main();
  // Enabled cameras on objects active in the hierarchy, in the order they were enabled.
  static const std::vector<Camera*>& allCameras();

  float fieldOfView() const { return m_field_of_view; }  // vertical, degrees
  void SetFieldOfView(float degrees) { m_field_of_view = degrees; }
  bool orthographic() const { return m_orthographic; }
  void SetOrthographic(bool orthographic) { m_orthographic = orthographic; }
  float orthographicSize() const { return m_orthographic_size; }  // half the view height, world units
  void SetOrthographicSize(float size) { m_orthographic_size = size; }
  float nearClipPlane() const { return m_near_clip_plane; }
  void SetNearClipPlane(float distance) { m_near_clip_plane = distance; }
  float farClipPlane() const { return m_far_clip_plane; }
  void SetFarClipPlane(float distance) { m_far_clip_plane = distance; }
  float depth() const { return m_depth; }  // draw order: lower draws first
  void SetDepth(float depth) { m_depth = depth; }
  int cullingMask() const { return m_culling_mask; }  // bit per layer; -1 sees every layer
  void SetCullingMask(int mask) { m_culling_mask = mask; }
  CameraClearFlags clearFlags() const { return m_clear_flags; }
  void SetClearFlags(CameraClearFlags flags) { m_clear_flags = flags; }
  const Color& backgroundColor() const { return m_background_color; }
  void SetBackgroundColor(const Color& color) { m_background_color = color; }

  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  // World to the camera's own space, right-handed with the camera looking along -Z (as OpenGL
  // expects); the object's scale does not count.
  glm::mat4 worldToCameraMatrix() const;
  // The camera's space to clip space, depth -1..1 between the near and far planes.
  glm::mat4 projectionMatrix() const;

  glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  glm::vec3 ViewportToWorldPoint(const glm::vec3& viewport) const;
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  glm::vec3 ScreenToViewportPoint(const glm::vec3& screen) const;
  glm::vec3 ViewportToScreenPoint(const glm::vec3& viewport) const;
  // The ray from the near plane through the point (its z is ignored): for a perspective camera
  // away from the camera's position, for an orthographic one along the forward axis.
  Ray ViewportPointToRay(const glm::vec2& viewport) const;
  Ray ScreenPointToRay(const glm::vec2& screen) const;

 private:
  float m_field_of_view = 60.0f;
  bool m_orthographic = false;
  float m_orthographic_size = 5.0f;
  float m_near_clip_plane = 0.3f;
  float m_far_clip_plane = 1000.0f;
  float m_depth = 0.0f;
  int m_culling_mask = -1;
  CameraClearFlags m_clear_flags = CameraClearFlags::Skybox;
  Color m_background_color{0.192f, 0.302f, 0.475f, 0.0f};
};

}  // namespace sandtray
