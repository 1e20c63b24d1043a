/*
 * Keeps a capsule's measurements and turns them into one of Bullet's three axis-aligned capsule
 * shapes. The setters normalise or check their input, store it and then call ShapeChanged;
 * CreateShape later hands the stored values with the object's scale to MakeCapsuleShape, which
 * keeps no state of its own.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <btBulletCollisionCommon.h>

#include "platform/runtime/Debug.h"

namespace sandtray {

SANDTRAY_REGISTER(CapsuleCollider) {
  t.Field<glm::vec3>("center", [](const CapsuleCollider& c) { return c.m_center; },
                     [](CapsuleCollider& c, const glm::vec3& v) { c.SetCenter(v); });
  t.Field<float>("radius", [](const CapsuleCollider& c) { return c.m_radius; },
                 [](CapsuleCollider& c, float r) { c.SetRadius(r); });
  t.Field<float>("height", [](const CapsuleCollider& c) { return c.m_height; },
                 [](CapsuleCollider& c, float h) { c.SetHeight(h); });
  // A document with another direction keeps the default and says so.
  t.Field<int>("direction", [](const CapsuleCollider& c) { return c.m_direction; },
               [](CapsuleCollider& c, int d) {
                 // Checked here before SetDirection, which would throw on the same values: a bad
                 // number in a document is logged and leaves the current direction in place.
                 if (d < 0 || d > 2) {
                   Debug::LogError("CapsuleCollider.direction must be 0 (x), 1 (y) or 2 (z), not " + std::to_string(d) +
                                   "; it stays " + std::to_string(c.m_direction));
                   return;
                 }
                 c.SetDirection(d);
               });
}

void CapsuleCollider::SetCenter(const glm::vec3& center) {
  m_center = center;
  ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
  m_radius = std::abs(radius);
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  m_height = std::abs(height);
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int direction) {
  // Throws before anything is stored, so a refused value leaves the collider unchanged.
  // MakeCapsuleShape relies on this range, since it indexes the scale with the direction.
  if (direction < 0 || direction > 2)
    throw std::invalid_argument("CapsuleCollider.direction must be 0 (x), 1 (y) or 2 (z), not " +
                                std::to_string(direction));
  m_direction = direction;
  ShapeChanged();
}

ColliderShape MakeCapsuleShape(const glm::vec3& center, float radius, float height, int direction,
                               const glm::vec3& scale) {
  const glm::vec3 s = glm::abs(scale);
  // a is the capsule's axis, b and c the two across it: direction 1 gives b = 2 and c = 0.
  const int a = direction, b = (direction + 1) % 3, c = (direction + 2) % 3;
  const float scaled_radius = radius * std::max(s[b], s[c]);
  // Bullet's capsule height leaves out the caps, so both radii come off. Radius 0.5 and height 2
  // along y at scale (1, 2, 3) give a radius of 1.5 and a cylinder of 4 - 3 = 1. The clamp at zero
  // leaves a sphere when the height is too small.
  const float cylinder = std::max(0.0f, height * s[a] - 2.0f * scaled_radius);
  ColliderShape shape;
  if (a == 0)
    shape.shape = std::make_shared<btCapsuleShapeX>(scaled_radius, cylinder);
  else if (a == 1)
    shape.shape = std::make_shared<btCapsuleShape>(scaled_radius, cylinder);
  else
    shape.shape = std::make_shared<btCapsuleShapeZ>(scaled_radius, cylinder);
  shape.offset = center * scale;
  return shape;
}

ColliderShape CapsuleCollider::CreateShape(const glm::vec3& scale) const {
  return MakeCapsuleShape(m_center, m_radius, m_height, m_direction, scale);
}

}  // namespace sandtray
