#pragma once

#include <vector>

#include <glm/vec2.hpp>

#include "platform/scene/GameObject.h"

namespace sandtray {

class Collider2D;
class Rigidbody2D;

// One point where two 2D colliders touch, as seen from the object receiving the message.
struct ContactPoint2D {
  glm::vec2 point{0.0f};
  glm::vec2 normal{0.0f};  // unit, from the other collider toward this one
  float separation = 0.0f;
};

// The record an OnCollisionEnter2D/Stay2D/Exit2D message carries, from the receiver's side. Valid
// during the call; the references read null once their objects are gone.
class Collision2D {
 public:
  Collider2D* collider() const;       // the other one
  Collider2D* otherCollider() const;  // the receiver's own
  Rigidbody2D* rigidbody() const;
  GameObject* gameObject() const { return m_game_object.get(); }
  Transform* transform() const;
  // Empty in OnCollisionExit2D.
  const std::vector<ContactPoint2D>& contacts() const { return m_contacts; }
  int contactCount() const { return static_cast<int>(m_contacts.size()); }
  // This body's velocity minus the other's, after the step.
  const glm::vec2& relativeVelocity() const { return m_relative_velocity; }

 private:
  friend class PhysicsWorld2D;
  Ref<Collider2D> m_collider, m_own;
  Ref<Rigidbody2D> m_rigidbody;
  Ref<GameObject> m_game_object;
  std::vector<ContactPoint2D> m_contacts;
  glm::vec2 m_relative_velocity{0.0f};
};

}  // namespace sandtray
