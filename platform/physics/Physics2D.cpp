/*
 * Forwards the static 2D physics calls to the PhysicsWorld2D returned by PhysicsWorld2D::Get(), so
 * settings such as gravity live in that world and not here. The registration block offers the same
 * functions to scripts and fills in the arguments a script leaves out. The two layer functions
 * check their layer numbers before touching the world, and they turn "ignore" into its opposite,
 * "collide", on the way in and back again on the way out.
 */
#include "platform/physics/Physics2D.h"

#include <stdexcept>
#include <string>

#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

Rigidbody2D* RaycastHit2D::rigidbody() const {
  Collider2D* c = collider.get();
  return c ? c->attachedRigidbody() : nullptr;
}

RaycastHit2D::operator bool() const { return collider.get() != nullptr; }

SANDTRAY_REGISTER(Physics2D) {
  t.StaticProperty("gravity", &Physics2D::gravity, &Physics2D::SetGravity);
  t.StaticProperty("queriesHitTriggers", &Physics2D::queriesHitTriggers, &Physics2D::SetQueriesHitTriggers);
  t.StaticProperty("DefaultRaycastLayers", [] { return Physics2D::kDefaultRaycastLayers; });
  // Scripts get the collider hit, or null.
  t.StaticMethod("Raycast", [](const glm::vec2& origin, const glm::vec2& direction, std::optional<float> distance,
                               std::optional<int> mask) -> Collider2D* {
    // The header's default arguments do not apply through a lambda, so both defaults are repeated
    // here. The default mask ~(1 << 2) has each bit set except bit 2, which leaves out layer 2.
    return Physics2D::Raycast(origin, direction, distance.value_or(Physics2D::kInfinity),
                              mask.value_or(Physics2D::kDefaultRaycastLayers))
        .collider.get();
  });
  t.StaticMethod("IgnoreLayerCollision", [](int a, int b, std::optional<bool> ignore) {
    Physics2D::IgnoreLayerCollision(a, b, ignore.value_or(true));
  });
  t.StaticMethod("GetIgnoreLayerCollision", &Physics2D::GetIgnoreLayerCollision);
}

glm::vec2 Physics2D::gravity() { return PhysicsWorld2D::Get().gravity(); }
void Physics2D::SetGravity(const glm::vec2& gravity) { PhysicsWorld2D::Get().SetGravity(gravity); }
bool Physics2D::queriesHitTriggers() { return PhysicsWorld2D::Get().queries_hit_triggers; }
void Physics2D::SetQueriesHitTriggers(bool hit) { PhysicsWorld2D::Get().queries_hit_triggers = hit; }

RaycastHit2D Physics2D::Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance, int layer_mask) {
  // The last argument is where this differs from RaycastAll. A miss gives a default RaycastHit2D,
  // whose null collider converts to false.
  auto hits = PhysicsWorld2D::Get().Raycast(origin, direction, distance, layer_mask, true);
  return hits.empty() ? RaycastHit2D() : hits.front();
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(const glm::vec2& origin, const glm::vec2& direction, float distance,
                                                int layer_mask) {
  return PhysicsWorld2D::Get().Raycast(origin, direction, distance, layer_mask, false);
}

void Physics2D::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  // Both ends count as valid, so 0 and 31 pass while -1 and 32 throw. The throw comes before the
  // world is touched, so a bad call changes nothing.
  if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31)
    throw std::out_of_range("Physics2D.IgnoreLayerCollision: layers are 0 … 31, not " + std::to_string(layer1) +
                            " and " + std::to_string(layer2));
  PhysicsWorld2D::Get().SetLayersCollide(layer1, layer2, !ignore);
}

bool Physics2D::GetIgnoreLayerCollision(int layer1, int layer2) {
  if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31)
    throw std::out_of_range("Physics2D.GetIgnoreLayerCollision: layers are 0 … 31, not " + std::to_string(layer1) +
                            " and " + std::to_string(layer2));
  return !PhysicsWorld2D::Get().LayersCollide(layer1, layer2);
}

}  // namespace sandtray
