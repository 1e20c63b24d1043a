#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/scene/Component.h"

namespace sandtray {

// How AddForce and AddTorque apply their vector.
enum class ForceMode {
  Force = 0,           // newtons, over the next fixed step (mass matters)
  Impulse = 1,         // newton-seconds, at once (mass matters)
  VelocityChange = 2,  // metres per second, at once (mass ignored)
  Acceleration = 5,    // metres per second squared, over the next fixed step (mass ignored)
};

// Makes its object a body that the physics world moves: gravity, forces, contacts. The colliders
// on the same object make its shape (colliders on child objects are static, not part of it);
// without an enabled collider the body is not simulated. A kinematic body is moved only by its
// transform (or MovePosition) and pushes dynamic bodies without being pushed.
//
// After each fixed step the body's pose is written to its transform; a transform moved by code
// between steps teleports the body.
class Rigidbody final : public Component {
  SANDTRAY_TYPE(Rigidbody, Component)

 public:
  Rigidbody() = default;

  void Awake() override;
  void OnDestroy() override;

  float mass() const { return m_mass; }
  // At least 1e-7 (smaller values are raised to it).
  void SetMass(float mass);
  float drag() const { return m_drag; }
  void SetDrag(float drag);
  float angularDrag() const { return m_angular_drag; }
  void SetAngularDrag(float drag);
  bool useGravity() const { return m_use_gravity; }
  void SetUseGravity(bool use);
  bool isKinematic() const { return m_is_kinematic; }
  void SetIsKinematic(bool kinematic);
  // Keeps the body from turning (characters, rolling-free crates).
  bool freezeRotation() const { return m_freeze_rotation; }
  void SetFreezeRotation(bool freeze);

  glm::vec3 velocity() const;
  void SetVelocity(const glm::vec3& velocity);
  glm::vec3 angularVelocity() const;  // radians per second
  void SetAngularVelocity(const glm::vec3& velocity);
  glm::vec3 position() const;
  glm::quat rotation() const;

  void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
  // Moves the body to `position` before the next step (kinematic bodies) or teleports it.
  void MovePosition(const glm::vec3& position);
  void MoveRotation(const glm::quat& rotation);
  bool IsSleeping() const;
  void WakeUp();

 private:
  friend class PhysicsWorld;
  friend struct TypeBuilder<Rigidbody>;
  void Changed();

  float m_mass = 1.0f;
  float m_drag = 0.0f;
  float m_angular_drag = 0.05f;
  bool m_use_gravity = true;
  bool m_is_kinematic = false;
  bool m_freeze_rotation = false;
  bool m_alive = false;  // Awake ran, OnDestroy has not
  // Kept while the body is not in the world, applied when it enters.
  glm::vec3 m_velocity{0.0f};
  glm::vec3 m_angular_velocity{0.0f};
};

}  // namespace sandtray
