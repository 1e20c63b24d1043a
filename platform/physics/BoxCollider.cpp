/*
 * Turns a center and a size into a Bullet box; registered fields go through the same setters as
 * code, so a change from either ends in ShapeChanged.
 */
#include "platform/physics/BoxCollider.h"

#include <btBulletCollisionCommon.h>

#include <glm/common.hpp>

namespace sandtray {

SANDTRAY_REGISTER(BoxCollider) {
  t.Field<glm::vec3>("center", [](const BoxCollider& c) { return c.m_center; },
                     [](BoxCollider& c, const glm::vec3& v) { c.SetCenter(v); });
  t.Field<glm::vec3>("size", [](const BoxCollider& c) { return c.m_size; },
                     [](BoxCollider& c, const glm::vec3& v) { c.SetSize(v); });
}

void BoxCollider::SetCenter(const glm::vec3& center) {
  m_center = center;
  ShapeChanged();
}

void BoxCollider::SetSize(const glm::vec3& size) {
  m_size = glm::abs(size);
  ShapeChanged();
}

ColliderShape BoxCollider::CreateShape(const glm::vec3& scale) const {
  // btBoxShape takes half extents, and abs keeps them non-negative under a mirrored scale: size 3
  // at scale -2 gives 3.
  const glm::vec3 half = glm::abs(m_size * scale) * 0.5f;
  ColliderShape shape;
  shape.shape = std::make_shared<btBoxShape>(btVector3(half.x, half.y, half.z));
  // The offset keeps the scale's sign, so mirroring moves the box to the other side.
  shape.offset = m_center * scale;
  return shape;
}

}  // namespace sandtray
