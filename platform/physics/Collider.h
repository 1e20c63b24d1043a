#pragma once

#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/scene/Behaviour.h"

class btCollisionShape;

namespace sandtray {

class Rigidbody;
struct RaycastHit;

// The Bullet shape a collider stands for, in the object's space scaled by its world scale.
// `offset` places the shape's origin relative to the object (Bullet centres height fields on
// their bounds, primitives sit at `center`). `concave` shapes (meshes, height fields) can only
// belong to objects without a moving rigid body. `keep` holds data the shape points into.
struct ColliderShape {
  std::shared_ptr<const void> keep;  // first, so that it outlives the shape
  std::shared_ptr<btCollisionShape> shape;
  glm::vec3 offset{0.0f};
  bool concave = false;
};

// A shape of an object in the 3D physics world. Without a Rigidbody on its object it is static
// (moving its transform moves it, as a teleport); with one it moves with that body. A trigger
// reports overlaps (OnTriggerEnter/Stay/Exit) and does not push anything.
//
// The collider takes part while it is enabled and its object is active. Shape parameters apply at
// once; a change of the object's world scale applies at the next fixed step or query.
class Collider : public Behaviour {
  SANDTRAY_TYPE(Collider, Behaviour)

 public:
  Collider() = default;

  void OnEnable() override;
  void OnDisable() override;

  bool isTrigger() const { return m_is_trigger; }
  void SetIsTrigger(bool trigger);
  // The rigid body this collider moves with, or null for a static collider.
  Rigidbody* attachedRigidbody() const;
  // True while the collider is part of the physics world.
  bool inWorld() const { return m_in_world; }

  // A ray against this collider only (ignores layers and the trigger flag).
  bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float max_distance) const;

  // The shape at world scale `scale`; null shape when the collider has nothing to collide with
  // (a mesh collider without a mesh, a terrain collider without data).
  virtual ColliderShape CreateShape(const glm::vec3& scale) const = 0;

 protected:
  // Rebuilds this object's physics body (after a shape parameter changed).
  void ShapeChanged();

 private:
  friend struct TypeBuilder<Collider>;
  bool m_is_trigger = false;
  bool m_in_world = false;
};

}  // namespace sandtray
