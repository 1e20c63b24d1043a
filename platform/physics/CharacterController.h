#pragma once

#include <glm/vec3.hpp>

#include "platform/physics/Collider.h"

namespace sandtray {

// Which sides of a character controller touched something during its last Move (bits).
struct CollisionFlags {
  enum : int { None = 0, Sides = 1, Above = 2, Below = 4 };
};

// A capsule moved by code rather than by forces: Move slides it along what it meets, climbs
// slopes up to `slopeLimit` degrees, stops at steeper ones and at walls, and tells whether it
// stands on ground. It is kinematic to the rest of the world: dynamic bodies bump into it, and
// triggers report it. Moves do not step up ledges (stepOffset is kept for scene documents).
class CharacterController final : public Collider {
  SANDTRAY_TYPE(CharacterController, Collider)

 public:
  CharacterController() = default;

  // Moves by `motion` (world units, not scaled by time), colliding with non-trigger colliders of
  // layers this object's layer collides with. Returns the sides that touched.
  int Move(const glm::vec3& motion);
  // Moves horizontally at `speed` per second and falls with gravity; returns isGrounded.
  bool SimpleMove(const glm::vec3& speed);

  bool isGrounded() const { return m_grounded; }
  int collisionFlags() const { return m_flags; }
  // Of the last Move, per second of frame time.
  const glm::vec3& velocity() const { return m_velocity; }

  const glm::vec3& center() const { return m_center; }
  void SetCenter(const glm::vec3& center);
  float radius() const { return m_radius; }
  void SetRadius(float radius);
  float height() const { return m_height; }
  void SetHeight(float height);
  float slopeLimit() const { return m_slope_limit; }
  void SetSlopeLimit(float degrees);
  float stepOffset() const { return m_step_offset; }
  void SetStepOffset(float offset) { m_step_offset = offset; }
  float skinWidth() const { return m_skin_width; }
  void SetSkinWidth(float width);
  float minMoveDistance() const { return m_min_move_distance; }
  void SetMinMoveDistance(float distance) { m_min_move_distance = distance; }

  ColliderShape CreateShape(const glm::vec3& scale) const override;

 private:
  friend struct TypeBuilder<CharacterController>;
  glm::vec3 m_center{0.0f};
  float m_radius = 0.5f;
  float m_height = 2.0f;
  float m_slope_limit = 45.0f;
  float m_step_offset = 0.3f;
  float m_skin_width = 0.08f;
  float m_min_move_distance = 0.001f;
  bool m_grounded = false;
  int m_flags = CollisionFlags::None;
  glm::vec3 m_velocity{0.0f};
  float m_fall_speed = 0.0f;  // SimpleMove's accumulated gravity
};

}  // namespace sandtray
