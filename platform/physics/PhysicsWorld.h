#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/physics/Physics.h"

class btCollisionObject;
class btCollisionShape;
class btConvexShape;
class btDiscreteDynamicsWorld;
class btRigidBody;

namespace sandtray {

class CharacterController;
class Collider;
class Rigidbody;

// The Bullet world of one engine run: made on first use, advanced in the FixedStep phase, released
// at engine stop. Each object with colliders has one entry: one Bullet object for its solid
// colliders (a compound shape, or a mesh or height field alone), and one per trigger collider.
//
// No engine code runs inside Bullet's step: contacts are read after it and delivered from a list
// of weak references, so callbacks may add, remove and destroy colliders and objects freely; a
// destroyed object gets no further message. Main thread only.
class PhysicsWorld {
 public:
  // The world of the running engine, made on first use. Throws std::logic_error without an engine.
  static PhysicsWorld& Get();
  // Null when none was made in this engine run.
  static PhysicsWorld* Existing();

  ~PhysicsWorld();

  // Makes the object's Bullet objects anew from its enabled colliders and rigid body (or removes
  // them when none is left).
  void Rebuild(GameObject* object);
  // Writes transforms moved by code into the world.
  void SyncTransforms();
  // One fixed step: transforms in, Bullet's step, poses out, contact and trigger messages.
  void Step(float seconds);

  struct RayOptions {
    int layer_mask = Physics::kDefaultRaycastLayers;
    bool hit_triggers = true;
    const Collider* only = nullptr;  // test this collider alone (layers and triggers ignored)
  };
  bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float max_distance, const RayOptions& options,
               RaycastHit& hit);
  std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
                                     const RayOptions& options);

  // The sweep a character controller moves by: the nearest solid collider the capsule meets
  // between `from` and `to` (centres), ignoring the controller's own object.
  struct SweepHit {
    float fraction = 1.0f;
    glm::vec3 normal{0.0f};
  };
  bool SweepCapsule(const CharacterController& controller, float radius, float height, const glm::vec3& from,
                    const glm::vec3& to, SweepHit& hit);
  // Moves a kinematic object's Bullet objects to its transform at once (after a Move).
  void Teleport(GameObject* object);

  btRigidBody* BodyOf(const GameObject* object) const;

  glm::vec3 gravity() const { return m_gravity; }
  void SetGravity(const glm::vec3& gravity);
  bool queries_hit_triggers = true;
  void SetLayersCollide(int a, int b, bool collide);
  bool LayersCollide(int a, int b) const;

  struct Entry;
  struct Part;

 private:
  PhysicsWorld();
  struct Bullet;
  struct Pair;
  struct Pairs;
  void Remove(Entry& entry);
  void AddPart(Entry& entry, std::unique_ptr<Part> part);
  void PlacePart(Part& part, const glm::vec3& position, const glm::quat& rotation);
  void SyncEntry(Entry& entry, std::vector<GameObject*>& rebuild);
  std::unique_ptr<Pairs> CollectPairs();
  void Deliver(std::unique_ptr<Pairs> current);

  std::unique_ptr<Bullet> m_bullet;
  std::map<std::int64_t, std::unique_ptr<Entry>> m_entries;  // by object instance id
  std::unique_ptr<Pairs> m_previous;  // touching in the last step
  glm::vec3 m_gravity{0.0f, -9.81f, 0.0f};
  std::uint32_t m_layer_masks[32];
  std::uint64_t m_generation = 0;
  int m_hook = 0;
};

}  // namespace sandtray
