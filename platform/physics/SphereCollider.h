#pragma once

#include "platform/physics/Collider.h"

namespace sandtray {

// A sphere of `radius` at `center`; the largest axis of the world scale scales the radius.
class SphereCollider final : public Collider {
  SANDTRAY_TYPE(SphereCollider, Collider)

 public:
  SphereCollider() = default;

  const glm::vec3& center() const { return m_center; }
  void SetCenter(const glm::vec3& center);
  float radius() const { return m_radius; }
  void SetRadius(float radius);

  ColliderShape CreateShape(const glm::vec3& scale) const override;

 private:
  glm::vec3 m_center{0.0f};
  float m_radius = 0.5f;
};

}  // namespace sandtray
