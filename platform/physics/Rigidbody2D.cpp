/*
 * Keeps the settings and velocities of a 2D body and passes them on to the Box2D body that the
 * physics world holds for the same object, when there is one. Gravity scale, drag and the rotation
 * lock go straight to that body; type, mass, Awake and OnDestroy go through Changed, which saves
 * the velocities and asks the world for a Rebuild. Velocities are read from the live body if it
 * exists and from the stored members otherwise.
 */
#include "platform/physics/Rigidbody2D.h"

#include <algorithm>

#include <box2d/box2d.h>

#include "platform/physics/PhysicsWorld2D.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace sandtray {
namespace {

// Degrees per radian, about 57.3. Box2D turns in radians and this component in degrees, so 180
// degrees per second is handed over as about 3.14.
constexpr float kDegrees = 180.0f / 3.14159265f;

// Null when there is no world or it has no body for this object; callers then fall back on the
// stored members. The body is looked up at each call, so no pointer to it is kept across a
// Rebuild.
b2Body* BodyOf(const Rigidbody2D& rb) {
  PhysicsWorld2D* world = PhysicsWorld2D::Existing();
  return world ? world->BodyOf(rb.gameObject()) : nullptr;
}

}  // namespace

SANDTRAY_REGISTER(Rigidbody2D) {
  t.Enum<RigidbodyType2D>("RigidbodyType2D", {{"Dynamic", RigidbodyType2D::Dynamic},
                                              {"Kinematic", RigidbodyType2D::Kinematic},
                                              {"Static", RigidbodyType2D::Static}});
  t.Enum<ForceMode2D>("ForceMode2D", {{"Force", ForceMode2D::Force}, {"Impulse", ForceMode2D::Impulse}});
  // The write side uses the setters, not the bare members, so a value written through a field is
  // clamped and reaches a live body.
  t.Field<RigidbodyType2D>("bodyType", [](const Rigidbody2D& r) { return r.m_body_type; },
                           [](Rigidbody2D& r, RigidbodyType2D v) { r.SetBodyType(v); });
  t.Field<float>("mass", [](const Rigidbody2D& r) { return r.m_mass; }, [](Rigidbody2D& r, float v) { r.SetMass(v); });
  t.Field<float>("gravityScale", [](const Rigidbody2D& r) { return r.m_gravity_scale; },
                 [](Rigidbody2D& r, float v) { r.SetGravityScale(v); });
  t.Field<float>("drag", [](const Rigidbody2D& r) { return r.m_drag; }, [](Rigidbody2D& r, float v) { r.SetDrag(v); });
  t.Field<bool>("freezeRotation", [](const Rigidbody2D& r) { return r.m_freeze_rotation; },
                [](Rigidbody2D& r, bool v) { r.SetFreezeRotation(v); });
  t.Property("isKinematic", &Rigidbody2D::isKinematic, &Rigidbody2D::SetIsKinematic);
  t.Property("velocity", &Rigidbody2D::velocity, &Rigidbody2D::SetVelocity);
  t.Property("angularVelocity", &Rigidbody2D::angularVelocity, &Rigidbody2D::SetAngularVelocity);
  t.Property("position", &Rigidbody2D::position);
  // A script may leave out the mode, which then counts as Force.
  t.Method("AddForce", [](Rigidbody2D& r, const glm::vec2& force, std::optional<ForceMode2D> mode) {
    r.AddForce(force, mode.value_or(ForceMode2D::Force));
  });
  t.Method("AddTorque", [](Rigidbody2D& r, float torque, std::optional<ForceMode2D> mode) {
    r.AddTorque(torque, mode.value_or(ForceMode2D::Force));
  });
  t.Method("MovePosition", &Rigidbody2D::MovePosition);
}

void Rigidbody2D::Awake() {
  m_alive = true;
  Changed();
}

void Rigidbody2D::OnDestroy() {
  // Cleared before Changed, so that Rebuild already finds the component no longer alive.
  m_alive = false;
  Changed();
}

void Rigidbody2D::Changed() {
  if (!gameObject()) return;
  if (PhysicsWorld2D* world = PhysicsWorld2D::Existing()) {
    if (b2Body* body = world->BodyOf(gameObject())) {
      // Must come before Rebuild: the members hold what was last stored, not what forces and
      // contacts have made of the velocity since.
      m_velocity = {body->GetLinearVelocity().x, body->GetLinearVelocity().y};
      m_angular_velocity = body->GetAngularVelocity() * kDegrees;
    }
    world->Rebuild(gameObject());
  }
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
  m_body_type = type;
  Changed();
}
void Rigidbody2D::SetMass(float mass) {
  // Stays above zero because AddForce divides by it.
  m_mass = std::max(mass, 1e-4f);
  Changed();
}
void Rigidbody2D::SetGravityScale(float scale) {
  m_gravity_scale = scale;
  if (b2Body* body = BodyOf(*this)) body->SetGravityScale(scale);
}
void Rigidbody2D::SetDrag(float drag) {
  m_drag = std::max(drag, 0.0f);
  if (b2Body* body = BodyOf(*this)) body->SetLinearDamping(m_drag);
}
void Rigidbody2D::SetFreezeRotation(bool freeze) {
  m_freeze_rotation = freeze;
  if (b2Body* body = BodyOf(*this)) body->SetFixedRotation(freeze);
}

glm::vec2 Rigidbody2D::velocity() const {
  if (b2Body* body = BodyOf(*this)) return {body->GetLinearVelocity().x, body->GetLinearVelocity().y};
  return m_velocity;
}

void Rigidbody2D::SetVelocity(const glm::vec2& velocity) {
  m_velocity = velocity;
  if (b2Body* body = BodyOf(*this)) body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
}

float Rigidbody2D::angularVelocity() const {
  if (b2Body* body = BodyOf(*this)) return body->GetAngularVelocity() * kDegrees;
  return m_angular_velocity;
}

void Rigidbody2D::SetAngularVelocity(float degrees) {
  m_angular_velocity = degrees;
  if (b2Body* body = BodyOf(*this)) body->SetAngularVelocity(degrees / kDegrees);
}

void Rigidbody2D::AddForce(const glm::vec2& force, ForceMode2D mode) {
  b2Body* body = BodyOf(*this);
  if (!body) {
    // Without a body an impulse still counts, as the velocity change it would cause: 6 on a mass
    // of 2 adds 3. A Force needs a step to act over, so it is dropped.
    if (mode == ForceMode2D::Impulse) m_velocity += force / m_mass;
    return;
  }
  // The last argument wakes a sleeping body, which would otherwise ignore the push.
  if (mode == ForceMode2D::Force)
    body->ApplyForceToCenter(b2Vec2(force.x, force.y), true);
  else
    body->ApplyLinearImpulseToCenter(b2Vec2(force.x, force.y), true);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
  b2Body* body = BodyOf(*this);
  if (!body) return;
  if (mode == ForceMode2D::Force)
    body->ApplyTorque(torque, true);
  else
    body->ApplyAngularImpulse(torque, true);
}

glm::vec2 Rigidbody2D::position() const {
  if (!gameObject()) return glm::vec2(0.0f);
  const glm::vec3 p = transform()->position();
  return {p.x, p.y};
}

void Rigidbody2D::MovePosition(const glm::vec2& position) {
  if (!gameObject()) return;
  // The 2D move keeps the object's depth.
  const glm::vec3 p = transform()->position();
  transform()->SetPosition({position.x, position.y, p.z});
}

}  // namespace sandtray
