/*
 * Describes a sphere to the physics code: the setters store centre and radius and report the
 * change, and CreateShape builds the Bullet shape for a given scale.
 */
#include "platform/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include <btBulletCollisionCommon.h>

namespace sandtray {

SANDTRAY_REGISTER(SphereCollider) {
  t.Field<glm::vec3>("center", [](const SphereCollider& c) { return c.m_center; },
                     [](SphereCollider& c, const glm::vec3& v) { c.SetCenter(v); });
  t.Field<float>("radius", [](const SphereCollider& c) { return c.m_radius; },
                 [](SphereCollider& c, float r) { c.SetRadius(r); });
}

void SphereCollider::SetCenter(const glm::vec3& center) {
  m_center = center;
  ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
  // A negative radius counts as its size: -0.5 becomes 0.5.
  m_radius = std::abs(radius);
  ShapeChanged();
}

ColliderShape SphereCollider::CreateShape(const glm::vec3& scale) const {
  // A Bullet sphere has one radius, so the largest axis wins, sign ignored: scale (1, -3, 2) turns
  // radius 0.5 into 1.5.
  const float s = std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
  ColliderShape shape;
  shape.shape = std::make_shared<btSphereShape>(m_radius * s);
  shape.offset = m_center * scale;
  return shape;
}

}  // namespace sandtray
