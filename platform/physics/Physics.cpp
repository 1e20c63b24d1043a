/*
 * Puts a static front, for C++ and scripts, on the 3D physics world and keeps the table of layer
 * names. Ray queries pack the layer mask and the trigger choice into RayOptions and leave the
 * search to PhysicsWorld; gravity, the trigger default and the layer pairs are read from and
 * written to that same world. Script versions fill omitted arguments with the defaults and then go
 * through the C++ functions, so both follow one path.
 */
#include "platform/physics/Physics.h"

#include <array>
#include <stdexcept>
#include <string>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsValues.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {
namespace {

// Layer names of the running engine; user layers go back to unnamed at each engine start.
struct LayerNames {
  std::uint64_t generation = 0;
  std::array<std::string, 32> names;
};

std::array<std::string, 32>& Names() {
  static LayerNames table;
  // The table is static and outlives an engine run, so the first access in a new generation wipes
  // the names before anyone reads them. Layers 3, 6 and 7 stay unnamed, as SetLayerName refuses
  // them.
  if (table.generation != Engine::runGeneration()) {
    table.generation = Engine::runGeneration();
    table.names = {};
    table.names[0] = "Default";
    table.names[1] = "TransparentFX";
    table.names[2] = "Ignore Raycast";
    table.names[4] = "Water";
    table.names[5] = "UI";
  }
  return table.names;
}

// UseGlobal takes the world's setting at the time of the query; of the other two, only Collide
// gives true.
bool HitTriggers(QueryTriggerInteraction triggers, const PhysicsWorld& world) {
  if (triggers == QueryTriggerInteraction::UseGlobal) return world.queries_hit_triggers;
  return triggers == QueryTriggerInteraction::Collide;
}

void CheckLayer(int layer, const char* what) {
  if (layer < 0 || layer > 31)
    throw std::out_of_range(std::string(what) + ": layer " + std::to_string(layer) + " is not in 0 … 31");
}

}  // namespace

// Looked up now and not when the ray was cast, so it reflects the collider's present state; null
// for a static or vanished collider.
Rigidbody* RaycastHit::rigidbody() const {
  Collider* c = collider.get();
  return c ? c->attachedRigidbody() : nullptr;
}

SANDTRAY_REGISTER(LayerMask) {
  t.StaticMethod("NameToLayer", &LayerMask::NameToLayer);
  t.StaticMethod("LayerToName", &LayerMask::LayerToName);
  t.StaticMethod("GetMask", &LayerMask::GetMask);
}

int LayerMask::NameToLayer(std::string_view name) {
  const auto& names = Names();
  // Unnamed layers hold an empty string, so the empty test makes a lookup of "" return -1 instead
  // of 3. If two layers share a name, the lower number wins.
  for (int i = 0; i < 32; ++i)
    if (!names[i].empty() && names[i] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer > 31) return {};
  return Names()[layer];
}

void LayerMask::SetLayerName(int layer, std::string name) {
  if (layer < 8 || layer > 31)
    throw std::out_of_range("LayerMask.SetLayerName: layer " + std::to_string(layer) +
                            " is built in or does not exist; user layers are 8 … 31");
  Names()[layer] = std::move(name);
}

int LayerMask::GetMask(const std::vector<std::string>& names) {
  // Unsigned, so that layer 31 can be shifted into the top bit; the cast then makes such a mask
  // negative. "Default" and "Water" give 1 | 16 = 17.
  std::uint32_t mask = 0;
  for (const auto& name : names)
    if (int layer = NameToLayer(name); layer >= 0) mask |= 1u << layer;
  return static_cast<int>(mask);
}

SANDTRAY_REGISTER(Physics) {
  t.StaticProperty("gravity", &Physics::gravity, &Physics::SetGravity);
  t.StaticProperty("queriesHitTriggers", &Physics::queriesHitTriggers, &Physics::SetQueriesHitTriggers);
  t.StaticProperty("DefaultRaycastLayers", [] { return Physics::kDefaultRaycastLayers; });
  t.StaticProperty("AllLayers", [] { return Physics::kAllLayers; });
  // A mask (1 << 2 = 4), unlike the C++ constant, which is the layer number.
  t.StaticProperty("IgnoreRaycastLayer", [] { return 1 << Physics::kIgnoreRaycastLayer; });
  // Scripts get whether the ray hit and, separately, the collider it hit.
  t.StaticMethod("Raycast", [](const glm::vec3& origin, const glm::vec3& direction, std::optional<float> max_distance,
                               std::optional<int> layer_mask) {
    // Scripts cannot pass a trigger choice, so their queries follow queriesHitTriggers.
    return Physics::Raycast(origin, direction, max_distance.value_or(Physics::kInfinity),
                            layer_mask.value_or(Physics::kDefaultRaycastLayers));
  });
  t.StaticMethod("RaycastCollider", [](const glm::vec3& origin, const glm::vec3& direction,
                                       std::optional<float> max_distance, std::optional<int> layer_mask) -> Collider* {
    RaycastHit hit;
    if (!Physics::Raycast(origin, direction, hit, max_distance.value_or(Physics::kInfinity),
                          layer_mask.value_or(Physics::kDefaultRaycastLayers)))
      return nullptr;
    return hit.collider.get();
  });
  // The nearest hit as a RaycastHit record, or null.
  t.StaticMethod("RaycastHit", [](const glm::vec3& origin, const glm::vec3& direction,
                                  std::optional<float> max_distance, std::optional<int> layer_mask) -> Value {
    RaycastHit hit;
    if (!Physics::Raycast(origin, direction, hit, max_distance.value_or(Physics::kInfinity),
                          layer_mask.value_or(Physics::kDefaultRaycastLayers)))
      return Value();
    return ValueTraits<RaycastHit>::To(hit);
  });
  t.StaticMethod("RaycastAll", [](const glm::vec3& origin, const glm::vec3& direction,
                                  std::optional<float> max_distance, std::optional<int> layer_mask) {
    ValueList hits;
    // Keeps the order RaycastAll returns; no hit gives an empty list.
    for (const RaycastHit& hit : Physics::RaycastAll(origin, direction, max_distance.value_or(Physics::kInfinity),
                                                     layer_mask.value_or(Physics::kDefaultRaycastLayers)))
      hits.push_back(ValueTraits<RaycastHit>::To(hit));
    return hits;
  });
  t.StaticMethod("IgnoreLayerCollision", [](int a, int b, std::optional<bool> ignore) {
    // Leaving out the flag means ignore, as in C++.
    Physics::IgnoreLayerCollision(a, b, ignore.value_or(true));
  });
  t.StaticMethod("GetIgnoreLayerCollision", &Physics::GetIgnoreLayerCollision);
  t.StaticMethod("SyncTransforms", &Physics::SyncTransforms);
}

glm::vec3 Physics::gravity() { return PhysicsWorld::Get().gravity(); }
void Physics::SetGravity(const glm::vec3& gravity) { PhysicsWorld::Get().SetGravity(gravity); }
bool Physics::queriesHitTriggers() { return PhysicsWorld::Get().queries_hit_triggers; }
void Physics::SetQueriesHitTriggers(bool hit) { PhysicsWorld::Get().queries_hit_triggers = hit; }

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float max_distance,
                      int layer_mask, QueryTriggerInteraction triggers) {
  PhysicsWorld& world = PhysicsWorld::Get();
  PhysicsWorld::RayOptions options;
  options.layer_mask = layer_mask;
  // UseGlobal is settled here, so the world gets a plain yes or no.
  options.hit_triggers = HitTriggers(triggers, world);
  return world.Raycast(origin, direction, max_distance, options, hit);
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float max_distance, int layer_mask) {
  // Passing a RaycastHit as third argument selects the overload above; the result is thrown away.
  RaycastHit hit;
  return Raycast(origin, direction, hit, max_distance, layer_mask);
}

std::vector<RaycastHit> Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
                                            int layer_mask, QueryTriggerInteraction triggers) {
  PhysicsWorld& world = PhysicsWorld::Get();
  PhysicsWorld::RayOptions options;
  options.layer_mask = layer_mask;
  options.hit_triggers = HitTriggers(triggers, world);
  return world.RaycastAll(origin, direction, max_distance, options);
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  // Both layers are checked before the world is touched, so a refused call changes nothing.
  CheckLayer(layer1, "Physics.IgnoreLayerCollision");
  CheckLayer(layer2, "Physics.IgnoreLayerCollision");
  // The world is told which pairs collide, the reverse of what is asked here, hence the negation.
  PhysicsWorld::Get().SetLayersCollide(layer1, layer2, !ignore);
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
  // LayerMatrix reports layers outside 0 … 31 as colliding, so without the checks a wrong number
  // could come back as a plain false.
  CheckLayer(layer1, "Physics.GetIgnoreLayerCollision");
  CheckLayer(layer2, "Physics.GetIgnoreLayerCollision");
  return !PhysicsWorld::Get().LayersCollide(layer1, layer2);
}

void Physics::SyncTransforms() { PhysicsWorld::Get().SyncTransforms(); }

}  // namespace sandtray
