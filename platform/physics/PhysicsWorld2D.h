#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/physics/Physics2D.h"

class b2Body;

namespace sandtray {

// The Box2D world of one engine run, made on first use, advanced in the FixedStep phase after
// the 3D world, released at engine stop. One Box2D body per object with 2D colliders. Contacts are
// read after the step and delivered through weak references, as in the 3D world. Main thread only.
class PhysicsWorld2D {
 public:
  static PhysicsWorld2D& Get();
  static PhysicsWorld2D* Existing();
  ~PhysicsWorld2D();

  void Rebuild(GameObject* object);
  void SyncTransforms();
  void Step(float seconds);
  std::vector<RaycastHit2D> Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance,
                                    int layer_mask, bool closest_only);

  b2Body* BodyOf(const GameObject* object) const;
  glm::vec2 gravity() const;
  void SetGravity(const glm::vec2& gravity);
  bool queries_hit_triggers = true;
  void SetLayersCollide(int a, int b, bool collide);
  bool LayersCollide(int a, int b) const;

  struct Entry;
  struct Box2D;
  struct Pair;
  struct Pairs;

 private:
  PhysicsWorld2D();
  void Deliver(std::unique_ptr<Pairs> current);

  std::unique_ptr<Box2D> m_box2d;
  std::map<std::int64_t, std::unique_ptr<Entry>> m_entries;
  std::unique_ptr<Pairs> m_previous;
  std::uint32_t m_layer_masks[32];
  std::uint64_t m_generation = 0;
};

}  // namespace sandtray
