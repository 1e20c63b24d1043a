/*
 * Ties a collider's life to the physics world: enabling, disabling and shape changes all ask the
 * world to rebuild the whole game object. m_in_world records whether the collider is enabled, and
 * gates both the rebuilds and the raycast.
 */
#include "platform/physics/Collider.h"

#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(Collider) {
  t.Field<bool>("isTrigger", [](const Collider& c) { return c.m_is_trigger; },
                [](Collider& c, bool trigger) { c.SetIsTrigger(trigger); });
  t.Property("attachedRigidbody", &Collider::attachedRigidbody);
}

void Collider::OnEnable() {
  // Set before Rebuild, so the flag already holds its new state while the object is rebuilt;
  // OnDisable keeps the same order.
  m_in_world = true;
  PhysicsWorld::Get().Rebuild(gameObject());
}

void Collider::OnDisable() {
  m_in_world = false;
  if (PhysicsWorld* world = PhysicsWorld::Existing()) world->Rebuild(gameObject());
}

void Collider::SetIsTrigger(bool trigger) {
  if (m_is_trigger == trigger) return;
  m_is_trigger = trigger;
  ShapeChanged();
}

void Collider::ShapeChanged() {
  // Setters may run before the collider is enabled; they only store values then, and OnEnable does
  // the rebuild.
  if (!m_in_world) return;
  if (PhysicsWorld* world = PhysicsWorld::Existing()) world->Rebuild(gameObject());
}

Rigidbody* Collider::attachedRigidbody() const {
  if (!gameObject()) return nullptr;
  // Looks on the collider's own object only, not on its parents.
  Rigidbody* rb = gameObject()->GetComponent<Rigidbody>();
  return rb;
}

bool Collider::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float max_distance) const {
  PhysicsWorld* world = PhysicsWorld::Existing();
  if (!world || !m_in_world) return false;
  PhysicsWorld::RayOptions options;
  // Limits the world's raycast to this collider. When the collider is disabled or no world exists,
  // the call has already returned false with hit untouched.
  options.only = this;
  return world->Raycast(origin, direction, max_distance, options, hit);
}

}  // namespace sandtray
