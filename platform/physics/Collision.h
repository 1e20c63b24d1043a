#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "platform/scene/GameObject.h"

namespace sandtray {

class Collider;
class Rigidbody;

// One point where two colliders touch, as seen from the object receiving the message.
struct ContactPoint {
  glm::vec3 point{0.0f};   // world position, midway between the two surfaces
  glm::vec3 normal{0.0f};  // unit, pointing from the other collider toward this one
  float separation = 0.0f; // negative while the surfaces overlap
  Ref<Collider> thisCollider;
  Ref<Collider> otherCollider;
};

// The record an OnCollisionEnter/Stay/Exit message carries, from the receiver's side: the other
// collider and its object, the contact points and how hard they met. Valid during the call;
// `collider()` and the others read null once the other object is gone.
class Collision {
 public:
  Collider* collider() const;
  Rigidbody* rigidbody() const;
  GameObject* gameObject() const { return m_game_object.get(); }
  Transform* transform() const;
  // Empty in OnCollisionExit (the surfaces no longer touch).
  const std::vector<ContactPoint>& contacts() const { return m_contacts; }
  int contactCount() const { return static_cast<int>(m_contacts.size()); }
  const ContactPoint& GetContact(int index) const { return m_contacts.at(static_cast<std::size_t>(index)); }
  // This body's velocity minus the other's, just before the step in which they met.
  const glm::vec3& relativeVelocity() const { return m_relative_velocity; }
  // The total impulse the solver applied on this object at these contacts during the step.
  const glm::vec3& impulse() const { return m_impulse; }

 private:
  friend class PhysicsWorld;
  Ref<Collider> m_collider;
  Ref<Rigidbody> m_rigidbody;
  Ref<GameObject> m_game_object;
  std::vector<ContactPoint> m_contacts;
  glm::vec3 m_relative_velocity{0.0f};
  glm::vec3 m_impulse{0.0f};
};

}  // namespace sandtray
