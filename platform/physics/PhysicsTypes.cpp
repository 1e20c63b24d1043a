#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing).
void RegisterPhysicsTypes() {
  RegisterTypes<Collider, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider, CharacterController, Rigidbody,
                Physics, LayerMask, Collider2D, BoxCollider2D, CircleCollider2D, PolygonCollider2D, Rigidbody2D,
                Physics2D>();
}

}  // namespace sandtray
