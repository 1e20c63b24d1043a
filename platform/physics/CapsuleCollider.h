#pragma once

#include "platform/physics/Collider.h"

namespace sandtray {

// The Bullet shape of a capsule of total `height` and `radius` along `direction` (0 = x, 1 = y,
// 2 = z) at `center`, under the object's `scale`: the radius takes the larger scale across the
// axis, the height the scale along it. Shared by the capsule collider and the character
// controller, whose capsule stands along y.
ColliderShape MakeCapsuleShape(const glm::vec3& center, float radius, float height, int direction,
                               const glm::vec3& scale);

// A capsule of total `height` (caps included) and `radius` along `direction` (0 = x, 1 = y,
// 2 = z) at `center`. A height below twice the radius gives a sphere.
class CapsuleCollider final : public Collider {
  SANDTRAY_TYPE(CapsuleCollider, Collider)

 public:
  CapsuleCollider() = default;

  const glm::vec3& center() const { return m_center; }
  void SetCenter(const glm::vec3& center);
  float radius() const { return m_radius; }
  void SetRadius(float radius);
  float height() const { return m_height; }
  void SetHeight(float height);
  int direction() const { return m_direction; }
  // Values other than 0, 1 and 2 are refused (std::invalid_argument).
  void SetDirection(int direction);

  ColliderShape CreateShape(const glm::vec3& scale) const override;

 private:
  glm::vec3 m_center{0.0f};
  float m_radius = 0.5f;
  float m_height = 2.0f;
  int m_direction = 1;
};

}  // namespace sandtray
