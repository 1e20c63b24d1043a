/*
 * Keeps a rigid body's settings and passes them on to the object's Bullet body. Setters such as
 * those for mass, drag and gravity store the value and go through Changed(), which has the body
 * rebuilt, while velocities, forces and torques act on the live body. Without a body, the stored
 * velocities stand in for it. Moves are written to the transform instead.
 */
#include "platform/physics/Rigidbody.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "platform/physics/PhysicsWorld.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace sandtray {
namespace {

btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Asks Existing() rather than Get(), so reading a property does not bring a world into being.
btRigidBody* BodyOf(const Rigidbody& rb) {
  PhysicsWorld* world = PhysicsWorld::Existing();
  return world ? world->BodyOf(rb.gameObject()) : nullptr;
}

}  // namespace

// Writes by name go through the setters, so they get the same clamping and rebuild as direct
// calls; position and rotation are registered without a setter.
SANDTRAY_REGISTER(Rigidbody) {
  t.Field<float>("mass", [](const Rigidbody& r) { return r.m_mass; }, [](Rigidbody& r, float v) { r.SetMass(v); });
  t.Field<float>("drag", [](const Rigidbody& r) { return r.m_drag; }, [](Rigidbody& r, float v) { r.SetDrag(v); });
  t.Field<float>("angularDrag", [](const Rigidbody& r) { return r.m_angular_drag; },
                 [](Rigidbody& r, float v) { r.SetAngularDrag(v); });
  t.Field<bool>("useGravity", [](const Rigidbody& r) { return r.m_use_gravity; },
                [](Rigidbody& r, bool v) { r.SetUseGravity(v); });
  t.Field<bool>("isKinematic", [](const Rigidbody& r) { return r.m_is_kinematic; },
                [](Rigidbody& r, bool v) { r.SetIsKinematic(v); });
  t.Field<bool>("freezeRotation", [](const Rigidbody& r) { return r.m_freeze_rotation; },
                [](Rigidbody& r, bool v) { r.SetFreezeRotation(v); });
  t.Property("velocity", &Rigidbody::velocity, &Rigidbody::SetVelocity);
  t.Property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::SetAngularVelocity);
  t.Property("position", &Rigidbody::position);
  t.Property("rotation", &Rigidbody::rotation);
  t.Enum<ForceMode>("ForceMode", {{"Force", ForceMode::Force},
                                  {"Impulse", ForceMode::Impulse},
                                  {"VelocityChange", ForceMode::VelocityChange},
                                  {"Acceleration", ForceMode::Acceleration}});
  t.Method("AddForce", [](Rigidbody& r, const glm::vec3& force, std::optional<ForceMode> mode) {
    r.AddForce(force, mode.value_or(ForceMode::Force));
  });
  t.Method("AddTorque", [](Rigidbody& r, const glm::vec3& torque, std::optional<ForceMode> mode) {
    r.AddTorque(torque, mode.value_or(ForceMode::Force));
  });
  t.Method("MovePosition", &Rigidbody::MovePosition);
  t.Method("MoveRotation", &Rigidbody::MoveRotation);
  t.Method("IsSleeping", &Rigidbody::IsSleeping);
  t.Method("WakeUp", &Rigidbody::WakeUp);
}

// m_alive changes before Changed(), here and in OnDestroy, so it has its new value while the
// rebuild runs.
void Rigidbody::Awake() {
  m_alive = true;
  Changed();
}

void Rigidbody::OnDestroy() {
  m_alive = false;
  Changed();
}

// The rebuild replaces the body, so its velocities are saved first. Without a world just the
// stored fields change.
void Rigidbody::Changed() {
  if (!gameObject()) return;
  if (PhysicsWorld* world = PhysicsWorld::Existing()) {
    if (btRigidBody* body = world->BodyOf(gameObject())) {
      m_velocity = ToGlm(body->getLinearVelocity());
      m_angular_velocity = ToGlm(body->getAngularVelocity());
    }
    world->Rebuild(gameObject());
  }
}

void Rigidbody::SetMass(float mass) {
  // Keeps the mass above zero, since AddForce divides by it: SetMass(0) stores 1e-7.
  m_mass = std::max(mass, 1e-7f);
  Changed();
}
void Rigidbody::SetDrag(float drag) {
  m_drag = std::max(drag, 0.0f);
  Changed();
}
void Rigidbody::SetAngularDrag(float drag) {
  m_angular_drag = std::max(drag, 0.0f);
  Changed();
}
void Rigidbody::SetUseGravity(bool use) {
  m_use_gravity = use;
  Changed();
}
void Rigidbody::SetIsKinematic(bool kinematic) {
  m_is_kinematic = kinematic;
  Changed();
}
void Rigidbody::SetFreezeRotation(bool freeze) {
  m_freeze_rotation = freeze;
  Changed();
}

glm::vec3 Rigidbody::velocity() const {
  if (btRigidBody* body = BodyOf(*this)) return ToGlm(body->getLinearVelocity());
  return m_velocity;
}

// Stored even when no body takes it, so velocity() can return it until one exists. Bullet does not
// wake a sleeping body for a new velocity, hence activate.
void Rigidbody::SetVelocity(const glm::vec3& velocity) {
  m_velocity = velocity;
  if (btRigidBody* body = BodyOf(*this); body && !m_is_kinematic) {
    body->setLinearVelocity(ToBt(velocity));
    body->activate(true);
  }
}

glm::vec3 Rigidbody::angularVelocity() const {
  if (btRigidBody* body = BodyOf(*this)) return ToGlm(body->getAngularVelocity());
  return m_angular_velocity;
}

// Passed on without conversion, so in Bullet's radians per second.
void Rigidbody::SetAngularVelocity(const glm::vec3& velocity) {
  m_angular_velocity = velocity;
  if (btRigidBody* body = BodyOf(*this); body && !m_is_kinematic) {
    body->setAngularVelocity(ToBt(velocity));
    body->activate(true);
  }
}

glm::vec3 Rigidbody::position() const { return gameObject() ? transform()->position() : glm::vec3(0.0f); }
glm::quat Rigidbody::rotation() const { return gameObject() ? transform()->rotation() : glm::quat(1, 0, 0, 0); }

// Without a body, an Impulse of 6 on mass 2 adds 3 to the stored velocity and a VelocityChange of
// 6 adds 6. Force and Acceleration need a step's length to act and are dropped.
void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
  btRigidBody* body = BodyOf(*this);
  if (m_is_kinematic) return;
  if (!body) {
    // Not simulated yet: changes of velocity still count.
    if (mode == ForceMode::Impulse) m_velocity += force / m_mass;
    if (mode == ForceMode::VelocityChange) m_velocity += force;
    return;
  }
  body->activate(true);
  // Bullet divides by the mass, so the mass-independent modes multiply by it first: Acceleration 5
  // on mass 2 becomes force 10. Forces collect until the step; impulses change the velocity at
  // once.
  switch (mode) {
    case ForceMode::Force: body->applyCentralForce(ToBt(force)); break;
    case ForceMode::Acceleration: body->applyCentralForce(ToBt(force * m_mass)); break;
    case ForceMode::Impulse: body->applyCentralImpulse(ToBt(force)); break;
    case ForceMode::VelocityChange: body->applyCentralImpulse(ToBt(force * m_mass)); break;
  }
}

// Unlike AddForce this has no fallback: without a body the torque is dropped.
void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
  btRigidBody* body = BodyOf(*this);
  if (!body || m_is_kinematic) return;
  body->activate(true);
  // The mass-independent modes scale by the body's inertia.
  const btVector3 t = ToBt(torque);
  // Inverting the inverse tensor gives the inertia. With inertia 4 about the axis, an Acceleration
  // of 2 becomes torque 8, which Bullet turns back into 2.
  const btVector3 scaled = (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange)
                               ? body->getInvInertiaTensorWorld().inverse() * t
                               : t;
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
    body->applyTorque(scaled);
  else
    body->applyTorqueImpulse(scaled);
}

// Moves the transform at once; the body follows when the world next syncs transforms.
void Rigidbody::MovePosition(const glm::vec3& position) {
  if (gameObject()) transform()->SetPosition(position);
}

void Rigidbody::MoveRotation(const glm::quat& rotation) {
  if (gameObject()) transform()->SetRotation(rotation);
}

// An object without a body counts as awake.
bool Rigidbody::IsSleeping() const {
  btRigidBody* body = BodyOf(*this);
  return body && !body->isActive();
}

void Rigidbody::WakeUp() {
  if (btRigidBody* body = BodyOf(*this)) body->activate(true);
}

}  // namespace sandtray
