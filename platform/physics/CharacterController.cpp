/*
 * Moves a capsule through the physics world by sweeping it, stopping short of what it hits and
 * sliding on with the rest of the motion. Move does the sweeps, writes the transform once at the
 * end, and records flags, grounded state and velocity. SimpleMove builds a motion from speed and
 * gravity and passes it to Move, relying on the grounded state the previous Move left.
 */
#include "platform/physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include <btBulletCollisionCommon.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace sandtray {

SANDTRAY_REGISTER(CharacterController) {
  t.Field<glm::vec3>("center", [](const CharacterController& c) { return c.m_center; },
                     [](CharacterController& c, const glm::vec3& v) { c.SetCenter(v); });
  t.Field<float>("radius", [](const CharacterController& c) { return c.m_radius; },
                 [](CharacterController& c, float v) { c.SetRadius(v); });
  t.Field<float>("height", [](const CharacterController& c) { return c.m_height; },
                 [](CharacterController& c, float v) { c.SetHeight(v); });
  t.Field<float>("slopeLimit", [](const CharacterController& c) { return c.m_slope_limit; },
                 [](CharacterController& c, float v) { c.SetSlopeLimit(v); });
  // Bound straight to the member, as its setter neither adjusts the value nor rebuilds the shape.
  t.Field("stepOffset", &CharacterController::m_step_offset);
  t.Field<float>("skinWidth", [](const CharacterController& c) { return c.m_skin_width; },
                 [](CharacterController& c, float v) { c.SetSkinWidth(v); });
  t.Field("minMoveDistance", &CharacterController::m_min_move_distance);
  t.Property("isGrounded", &CharacterController::isGrounded);
  t.Property("velocity", &CharacterController::velocity);
  t.Property("collisionFlags", &CharacterController::collisionFlags);
  t.Method("Move", &CharacterController::Move);
  t.Method("SimpleMove", &CharacterController::SimpleMove);
}

void CharacterController::SetCenter(const glm::vec3& center) {
  m_center = center;
  ShapeChanged();
}
void CharacterController::SetRadius(float radius) {
  m_radius = std::abs(radius);
  ShapeChanged();
}
void CharacterController::SetHeight(float height) {
  m_height = std::abs(height);
  ShapeChanged();
}
// No ShapeChanged here or for the skin width: CreateShape uses neither, and Move reads both
// afresh.
void CharacterController::SetSlopeLimit(float degrees) { m_slope_limit = std::clamp(degrees, 0.0f, 180.0f); }
void CharacterController::SetSkinWidth(float width) { m_skin_width = std::max(width, 0.0001f); }

ColliderShape CharacterController::CreateShape(const glm::vec3& scale) const {
  return MakeCapsuleShape(m_center, m_radius, m_height, 1, scale);
}

int CharacterController::Move(const glm::vec3& motion) {
  GameObject* object = gameObject();
  if (!object || !isActiveAndEnabled()) return CollisionFlags::None;
  PhysicsWorld& world = PhysicsWorld::Get();
  world.SyncTransforms();
  Transform* t = transform();
  const glm::vec3 s = glm::abs(t->lossyScale());
  // The swept capsule follows the same scaling rules as MakeCapsuleShape with direction 1,
  // including the minimum height of two radii, so that it matches the collider's own shape.
  const float radius = m_radius * std::max(s.x, s.z);
  const float height = std::max(m_height * s.y, 2.0f * radius);
  const glm::vec3 offset = m_center * t->lossyScale();
  const glm::vec3 start = t->position() + offset;
  // A surface is walkable when its normal's y reaches this cosine: about 0.707 for a limit of 45
  // degrees.
  const float walkable = std::cos(glm::radians(m_slope_limit));

  int flags = CollisionFlags::None;
  glm::vec3 position = start;
  glm::vec3 remaining = motion;
  if (glm::length(motion) >= m_min_move_distance) {
    // Each pass handles one contact, so a corner takes several. Motion still left after five
    // passes is dropped.
    for (int pass = 0; pass < 5; ++pass) {
      const float length = glm::length(remaining);
      if (length < 1e-6f) break;
      PhysicsWorld::SweepHit hit;
      if (!world.SweepCapsule(*this, radius, height, position, position + remaining, hit)) {
        position += remaining;
        break;
      }
      // Stop short of the surface by the skin width, then slide along it with what is left.
      const float travel = std::max(0.0f, hit.fraction * length - m_skin_width);
      // With 2 units left, a hit at fraction 0.5 and a skin width of 0.08, travel is 0.92 and rest
      // is 1.08 long.
      position += remaining / length * travel;
      glm::vec3 rest = remaining - remaining / length * travel;
      const glm::vec3 n = hit.normal;
      if (n.y >= walkable) {
        flags |= CollisionFlags::Below;
        if (rest.y < 0.0f) rest.y = 0.0f;  // landed: the fall ends here
      } else if (n.y < -0.7f) {
        // The surface faces down to within about 45 degrees of vertical, as a ceiling does.
        flags |= CollisionFlags::Above;
      } else {
        flags |= CollisionFlags::Sides;
      }
      const float into = glm::dot(rest, n);
      // Removes only the part heading into the surface; motion along it or away from it is kept.
      if (into < 0.0f) rest -= n * into;
      // The slide above can turn level motion upwards: rest (-1, 0, 0) against normal (0.8, 0.6,
      // 0) becomes (-0.36, 0.48, 0), and this cuts it to (-0.36, 0, 0).
      if (!(n.y >= walkable) && n.y > -0.7f && rest.y > 0.0f) rest.y = 0.0f;  // no climbing steep slopes
      remaining = rest;
    }
    t->SetPosition(position - offset);
    world.Teleport(object);
  }
  // Also reached when the motion was below the minimum distance; the flags are then None and the
  // controller counts as not grounded.
  m_flags = flags;
  m_grounded = (flags & CollisionFlags::Below) != 0;
  const float dt = Time::deltaTime();
  // Taken from the distance really covered, so blocked motion does not count; a zero frame time
  // gives zero velocity.
  m_velocity = dt > 0.0f ? (position - start) / dt : glm::vec3(0.0f);
  return flags;
}

// speed.y is ignored. With gravity -10 and 0.1 s frames, the first two airborne calls reach fall
// speeds of -1 and -2 and ask for drops of 0.1 and 0.2.
bool CharacterController::SimpleMove(const glm::vec3& speed) {
  const float dt = Time::deltaTime();
  m_fall_speed = m_grounded ? 0.0f : m_fall_speed + Physics::gravity().y * dt;
  // While grounded the fall speed is zero, so the skin width is used as a downward push: without
  // it a level move would not sweep towards the ground, and the grounded state would be lost.
  Move(glm::vec3(speed.x * dt, m_fall_speed * dt + (m_grounded ? -m_skin_width : 0.0f), speed.z * dt));
  return m_grounded;
}

}  // namespace sandtray
