#pragma once

#include <limits>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/scene/GameObject.h"
#include "platform/scene/TypeDeclare.h"

namespace sandtray {

class Collider2D;
class Rigidbody2D;

// What a 2D ray met. `collider` is null when it met nothing (the hit converts to false).
struct RaycastHit2D {
  glm::vec2 point{0.0f};
  glm::vec2 normal{0.0f};
  float distance = 0.0f;
  float fraction = 0.0f;  // of the ray's length
  Ref<Collider2D> collider;
  Ref<Transform> transform;
  Rigidbody2D* rigidbody() const;
  explicit operator bool() const;
};

// Queries and settings of the 2D physics world, advanced once per fixed step after FixedUpdate.
class Physics2D {
  SANDTRAY_STATIC_TYPE(Physics2D)

 public:
  static constexpr int kDefaultRaycastLayers = ~(1 << 2);
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  static glm::vec2 gravity();
  static void SetGravity(const glm::vec2& gravity);
  static bool queriesHitTriggers();
  static void SetQueriesHitTriggers(bool hit);

  // The nearest collider along the ray on a layer of `layer_mask`. Colliders the ray starts in are
  // not reported.
  static RaycastHit2D Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance = kInfinity,
                              int layer_mask = kDefaultRaycastLayers);
  // Every collider along the ray, nearest first.
  static std::vector<RaycastHit2D> RaycastAll(const glm::vec2& origin, const glm::vec2& direction,
                                              float distance = kInfinity, int layer_mask = kDefaultRaycastLayers);
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
};

}  // namespace sandtray
