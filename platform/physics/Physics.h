#pragma once

#include <limits>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/scene/GameObject.h"
#include "platform/scene/TypeDeclare.h"

namespace sandtray {

class Collider;
class Rigidbody;

// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

// What a ray met. The references read null once the collider is gone.
struct RaycastHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};  // unit, the surface's outward normal
  float distance = 0.0f;   // from the ray's origin along its (normalised) direction
  Ref<Collider> collider;
  Ref<Transform> transform;  // the collider's object's
  Rigidbody* rigidbody() const;
};

// Layers by name and bit masks of layers (32 layers; masks have bit 1 << layer set).
class LayerMask {
  SANDTRAY_STATIC_TYPE(LayerMask)

 public:
  // -1 for a name no layer has.
  static int NameToLayer(std::string_view name);
  // "" for a layer without a name.
  static std::string LayerToName(int layer);
  // Names a user layer (8 … 31); other layers keep their built-in names. Refused with
  // std::out_of_range for a layer outside 8 … 31.
  static void SetLayerName(int layer, std::string name);
  // The mask of the named layers; unknown names are skipped.
  static int GetMask(const std::vector<std::string>& names);
};

// Queries and settings of the 3D physics world of the running engine. The world advances once per
// fixed step, after FixedUpdate; contacts and triggers are delivered right after it.
class Physics {
  SANDTRAY_STATIC_TYPE(Physics)

 public:
  static constexpr int kIgnoreRaycastLayer = 2;
  // Every layer but "Ignore Raycast".
  static constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
  static constexpr int kAllLayers = -1;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  static glm::vec3 gravity();
  static void SetGravity(const glm::vec3& gravity);
  // Whether queries report triggers when they say UseGlobal (true at start).
  static bool queriesHitTriggers();
  static void SetQueriesHitTriggers(bool hit);

  // The nearest collider along the ray within `max_distance`, on a layer of `layer_mask`. A ray
  // that starts inside a collider does not report it. `direction` need not be unit length; a zero
  // direction hits nothing.
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float max_distance = kInfinity, int layer_mask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float max_distance = kInfinity,
                      int layer_mask = kDefaultRaycastLayers);
  // Every collider along the ray, once each, nearest first.
  static std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                            float max_distance = kInfinity, int layer_mask = kDefaultRaycastLayers,
                                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // Whether colliders of the two layers touch (all pairs do at start); queries ignore it.
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);

  // Writes transforms moved by code into the world now (queries do this themselves).
  static void SyncTransforms();
};

}  // namespace sandtray
