#pragma once

#include <glm/vec2.hpp>

#include "platform/scene/Component.h"

namespace sandtray {

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class ForceMode2D { Force = 0, Impulse = 1 };

// Makes its object a 2D body: the colliders on the same object are its shape. After each fixed
// step its pose is written to the transform (x, y and the rotation about z); a transform moved by
// code between steps teleports it.
class Rigidbody2D final : public Component {
  SANDTRAY_TYPE(Rigidbody2D, Component)

 public:
  Rigidbody2D() = default;

  void Awake() override;
  void OnDestroy() override;

  RigidbodyType2D bodyType() const { return m_body_type; }
  void SetBodyType(RigidbodyType2D type);
  bool isKinematic() const { return m_body_type == RigidbodyType2D::Kinematic; }
  void SetIsKinematic(bool kinematic) { SetBodyType(kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic); }
  float mass() const { return m_mass; }
  // At least 1e-4.
  void SetMass(float mass);
  float gravityScale() const { return m_gravity_scale; }
  void SetGravityScale(float scale);
  float drag() const { return m_drag; }
  void SetDrag(float drag);
  bool freezeRotation() const { return m_freeze_rotation; }
  void SetFreezeRotation(bool freeze);

  glm::vec2 velocity() const;
  void SetVelocity(const glm::vec2& velocity);
  float angularVelocity() const;  // degrees per second
  void SetAngularVelocity(float degrees);
  void AddForce(const glm::vec2& force, ForceMode2D mode = ForceMode2D::Force);
  void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);
  glm::vec2 position() const;
  void MovePosition(const glm::vec2& position);

 private:
  friend class PhysicsWorld2D;
  friend struct TypeBuilder<Rigidbody2D>;
  void Changed();

  RigidbodyType2D m_body_type = RigidbodyType2D::Dynamic;
  float m_mass = 1.0f;
  float m_gravity_scale = 1.0f;
  float m_drag = 0.0f;
  bool m_freeze_rotation = false;
  bool m_alive = false;
  glm::vec2 m_velocity{0.0f};
  float m_angular_velocity = 0.0f;
};

}  // namespace sandtray
