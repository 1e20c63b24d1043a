#pragma once

#include "platform/physics/Collider.h"

namespace sandtray {

// A box of `size`, centred at `center` in the object's space.
class BoxCollider final : public Collider {
  SANDTRAY_TYPE(BoxCollider, Collider)

 public:
  BoxCollider() = default;

  const glm::vec3& center() const { return m_center; }
  void SetCenter(const glm::vec3& center);
  const glm::vec3& size() const { return m_size; }
  // Negative extents are taken as their absolute value.
  void SetSize(const glm::vec3& size);

  ColliderShape CreateShape(const glm::vec3& scale) const override;

 private:
  glm::vec3 m_center{0.0f};
  glm::vec3 m_size{1.0f};
};

}  // namespace sandtray
