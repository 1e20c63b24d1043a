/*
 * Resolves the references held by 3D and 2D collision records; the headers only forward-declare
 * the collider and rigid body classes, which are complete here.
 */
#include "platform/physics/Collision.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/Rigidbody2D.h"

namespace sandtray {

Collider* Collision::collider() const { return m_collider.get(); }
Rigidbody* Collision::rigidbody() const { return m_rigidbody.get(); }
Collider2D* Collision2D::collider() const { return m_collider.get(); }
Collider2D* Collision2D::otherCollider() const { return m_own.get(); }
Rigidbody2D* Collision2D::rigidbody() const { return m_rigidbody.get(); }

// Goes through the object on each call, so a destroyed object yields null instead of a dangling
// transform.
Transform* Collision::transform() const {
  GameObject* object = m_game_object.get();
  return object ? object->transform() : nullptr;
}

Transform* Collision2D::transform() const {
  GameObject* object = m_game_object.get();
  return object ? object->transform() : nullptr;
}

}  // namespace sandtray
