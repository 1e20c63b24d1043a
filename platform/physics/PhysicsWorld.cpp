/*
 * Runs the 3D physics of an engine run on Bullet and keeps it in step with the scene. Each game
 * object with usable colliders has an Entry whose Parts are the Bullet objects standing for it,
 * and Rebuild replaces them whenever shape, scale or body setup changes. A fixed step copies
 * changed transforms into Bullet, simulates, writes dynamic poses back, then compares the touching
 * pairs with those of the step before to send enter, stay and exit messages. Rays sync the
 * transforms first, whereas the capsule sweep uses the poses Bullet already has.
 */
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <btBulletDynamicsCommon.h>

#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Time.h"
#include "platform/scene/Transform.h"

namespace sandtray {
namespace {

// Owned through this raw pointer: Get creates the world, and the shutdown hook or a later Get
// deletes it. Reach it through Existing, which rejects a world left over from an earlier run.
PhysicsWorld* g_world = nullptr;

// Contact points farther apart than this do not count as touching (Bullet keeps points a little
// beyond contact so that resting bodies do not flicker).
constexpr float kTouching = 1e-3f;
// Rays and sweeps are cut at this length so that an infinite query stays precise.
constexpr float kLongestQuery = 1e6f;

btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
// glm's constructor takes w first while Bullet's takes it last, so the components must be
// reordered here.
glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

// Compares each axis by itself and includes the limit, so an epsilon of 0 asks for exact equality.
bool Near(const glm::vec3& a, const glm::vec3& b, float epsilon) {
  return std::abs(a.x - b.x) <= epsilon && std::abs(a.y - b.y) <= epsilon && std::abs(a.z - b.z) <= epsilon;
}
// q and -q describe the same rotation, so the dot product of two equal unit rotations is 1 or -1.
// Taking its absolute value accepts both.
bool Near(const glm::quat& a, const glm::quat& b) { return std::abs(std::abs(glm::dot(a, b)) - 1.0f) <= 1e-7f; }

}  // namespace

// One Bullet collision object of an Entry. Its address is stored as the object's user pointer, so
// a Part must stay where it is on the heap while Bullet knows the object.
struct PhysicsWorld::Part {
  Entry* entry = nullptr;
  std::unique_ptr<btCollisionObject> object;
  std::shared_ptr<btCollisionShape> root;  // the compound, or the concave shape alone
  std::vector<ColliderShape> shapes;       // the compound's children, kept alive
  std::vector<Ref<Collider>> colliders;    // by compound child index
  // Used by a concave shape, which is attached directly. Other shapes carry their collider's
  // offset in the compound's child transform, so this stays the identity for them.
  btTransform offset = btTransform::getIdentity();
  bool trigger = false;
  bool compound = false;
  bool is_body = false;  // object is the entry's btRigidBody

  // For a concave shape the index names a triangle, not a collider, so the part's single collider
  // is returned. An index outside a compound's range, such as -1, also falls back to the first
  // collider.
  Collider* ColliderAt(int index) const {
    if (colliders.empty()) return nullptr;
    if (compound && index >= 0 && static_cast<std::size_t>(index) < colliders.size()) return colliders[index].get();
    return colliders[0].get();
  }
};

// The physics side of one game object, stored under its instance id. Parts point back to it, so it
// is held by pointer and does not move when the map changes. `dynamic` implies `moving`, but a
// kinematic body or a character controller is moving without being dynamic.
struct PhysicsWorld::Entry {
  Ref<GameObject> object;
  Ref<Rigidbody> rigidbody;
  bool dynamic = false;  // a non-kinematic rigid body: the world moves it
  bool moving = false;   // any rigid body or a character controller
  int layer = 0;
  // The scale is baked into the shapes, so SyncEntry compares against this value and asks for a
  // rebuild when it changes.
  glm::vec3 scale{1.0f};
  glm::vec3 position{0.0f};  // the pose last written to or read from the transform
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  // Taken just before the simulation, because the solver alters velocities on impact and collision
  // messages report the speed at which the objects met.
  glm::vec3 velocity_before{0.0f};
  // Borrowed from the part whose is_body is set. Null when the object has no rigid body, and
  // invalid after Remove.
  btRigidBody* body = nullptr;
  std::vector<std::unique_ptr<Part>> parts;
};

// The touching of two colliders during one step, with contact points merged from as many manifolds
// as Bullet made for them.
struct PhysicsWorld::Pair {
  Ref<Collider> a, b;  // a has the smaller instance id
  bool trigger = false;
  glm::vec3 velocity_a{0.0f}, velocity_b{0.0f};
  struct Point {
    glm::vec3 position, normal_on_a;  // normal from b toward a
    float separation, impulse;
  };
  std::vector<Point> points;
};

// Keyed by the smaller and then the larger instance id. The map's sorted order is what lets
// Deliver compare two steps in a single walk.
struct PhysicsWorld::Pairs {
  std::map<std::pair<std::int64_t, std::int64_t>, Pair> map;
};

namespace {

// Relies on AddPart having stored a Part, and nothing else, in the user pointer.
PhysicsWorld::Part* PartOf(const btCollisionObject* object) {
  return object ? static_cast<PhysicsWorld::Part*>(object->getUserPointer()) : nullptr;
}

}  // namespace

// Pairs whose objects can never report anything are kept out of Bullet's narrow phase: parts of one
// object, two objects neither of which moves, layers that do not collide.
struct PhysicsFilter : btOverlapFilterCallback {
  const PhysicsWorld* world = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = PartOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    auto* b = PartOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    // An object without a Part has no entry to judge by, so its pairs are let through.
    if (!a || !b) return true;
    if (a->entry == b->entry) return false;
    if (!a->entry->moving && !b->entry->moving) return false;
    return world->LayersCollide(a->entry->layer, b->entry->layer);
  }
};

// Members are built in this order and destroyed in reverse. The world receives the addresses of
// the configuration, dispatcher, broadphase and solver, so these must stay declared before it.
struct PhysicsWorld::Bullet {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PhysicsFilter filter;
};

// Creates the world on first use in an engine run and registers its step and its deletion with
// that engine. The generation stamp ties the world to this run, so a later run gets a new one.
PhysicsWorld& PhysicsWorld::Get() {
  if (PhysicsWorld* world = Existing()) return *world;
  Engine& engine = Engine::Current();
  delete g_world;  // left from an engine run that ended without its shutdown hooks
  g_world = new PhysicsWorld();
  g_world->m_generation = Engine::runGeneration();
  // The hook captures no world but looks it up on each call, so it does nothing once the world is
  // gone or belongs to another run.
  g_world->m_hook = engine.AddFrameHook(FramePhase::FixedStep, [] {
    if (PhysicsWorld* world = Existing()) world->Step(Time::fixedDeltaTime());
  });
  engine.AddShutdownHook([] {
    delete g_world;
    g_world = nullptr;
  });
  return *g_world;
}

// Returns null instead of creating a world, when there is none, when no engine is current, or when
// the world comes from an earlier run.
PhysicsWorld* PhysicsWorld::Existing() {
  if (!g_world || !Engine::TryCurrent() || g_world->m_generation != Engine::runGeneration()) return nullptr;
  return g_world;
}

PhysicsWorld::PhysicsWorld() : m_bullet(std::make_unique<Bullet>()), m_previous(std::make_unique<Pairs>()) {
  // All bits set means that each layer starts out colliding with each other layer and with itself.
  std::fill(std::begin(m_layer_masks), std::end(m_layer_masks), 0xFFFFFFFFu);
  m_bullet->filter.world = this;
  m_bullet->world.getPairCache()->setOverlapFilterCallback(&m_bullet->filter);
  m_bullet->world.setGravity(ToBt(m_gravity));
}

// The destructor body runs before the members are destroyed, so the objects leave Bullet while the
// Bullet world still exists.
PhysicsWorld::~PhysicsWorld() {
  for (auto& [id, entry] : m_entries) Remove(*entry);
  m_entries.clear();
}

void PhysicsWorld::SetGravity(const glm::vec3& gravity) {
  m_gravity = gravity;
  m_bullet->world.setGravity(ToBt(gravity));
  // Bodies that do not use gravity are set back to zero, whatever the new world value is.
  for (auto& [id, entry] : m_entries)
    if (entry->body && entry->rigidbody && !entry->rigidbody->useGravity()) entry->body->setGravity(btVector3(0, 0, 0));
}

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) throw std::out_of_range("layers are 0 to 31");
  // Both masks are written so that the relation stays symmetric and LayersCollide can read just
  // one of them. Turning off 3 and 5 clears bit 5 in mask 3 and bit 3 in mask 5.
  if (collide) {
    m_layer_masks[a] |= 1u << b;
    m_layer_masks[b] |= 1u << a;
  } else {
    m_layer_masks[a] &= ~(1u << b);
    m_layer_masks[b] &= ~(1u << a);
  }
  // Pairs Bullet already keeps are judged again.
  for (auto& [id, entry] : m_entries)
    for (auto& part : entry->parts)
      m_bullet->world.getPairCache()->cleanProxyFromPairs(part->object->getBroadphaseHandle(), &m_bullet->dispatcher);
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  // Unlike the setter, this answers true for a layer out of range instead of throwing. The check
  // also keeps the array index and the shift below within bounds.
  if (a < 0 || a > 31 || b < 0 || b > 31) return true;
  return (m_layer_masks[a] >> b) & 1u;
}

// Null when the object has no entry or its entry has no rigid body. Do not keep the pointer across
// a Rebuild, which frees the body.
btRigidBody* PhysicsWorld::BodyOf(const GameObject* object) const {
  if (!object) return nullptr;
  auto it = m_entries.find(object->GetInstanceID());
  return it == m_entries.end() ? nullptr : it->second->body;
}

// Takes the parts out of Bullet before freeing them, since Bullet holds raw pointers to them. The
// emptied entry stays in the map, and erasing it is left to the caller.
void PhysicsWorld::Remove(Entry& entry) {
  for (auto& part : entry.parts) {
    if (part->is_body)
      m_bullet->world.removeRigidBody(static_cast<btRigidBody*>(part->object.get()));
    else
      m_bullet->world.removeCollisionObject(part->object.get());
  }
  entry.parts.clear();
  entry.body = nullptr;
}

void PhysicsWorld::AddPart(Entry& entry, std::unique_ptr<Part> part) {
  part->entry = &entry;
  // The user pointer is set before the object joins the world, because PhysicsFilter finds the
  // layer and the entry through it. Moving the unique_ptr into the list afterwards does not change
  // the Part's address.
  part->object->setUserPointer(part.get());
  if (part->is_body)
    m_bullet->world.addRigidBody(static_cast<btRigidBody*>(part->object.get()), -1, -1);
  else
    m_bullet->world.addCollisionObject(part->object.get(), -1, -1);
  entry.parts.push_back(std::move(part));
}

void PhysicsWorld::PlacePart(Part& part, const glm::vec3& position, const glm::quat& rotation) {
  btTransform pose(ToBt(rotation), ToBt(position));
  part.object->setWorldTransform(pose * part.offset);
  // Bullet works out a kinematic body's velocity from the gap between its interpolation pose and
  // its world pose. Overwriting both would make a moved platform look at rest, so moving entries
  // keep the old interpolation pose here.
  if (!part.entry->moving) part.object->setInterpolationWorldTransform(pose * part.offset);
}

// Drops whatever the object has in the world and builds it anew from its current components. An
// object that is dead, inactive or without usable colliders ends up with no entry. Pointers to the
// old entry, parts or body are invalid afterwards, and m_entries must not be under iteration
// during the call.
void PhysicsWorld::Rebuild(GameObject* object) {
  if (!object) return;
  const std::int64_t id = object->GetInstanceID();
  glm::vec3 velocity{0.0f}, angular{0.0f};
  bool had_body = false;
  if (auto it = m_entries.find(id); it != m_entries.end()) {
    // The velocities live in the Bullet body about to be freed, so they are saved to let the new
    // body carry on at the same speed.
    if (btRigidBody* body = it->second->body) {
      velocity = ToGlm(body->getLinearVelocity());
      angular = ToGlm(body->getAngularVelocity());
      had_body = true;
    }
    Remove(*it->second);
    m_entries.erase(it);
  }
  if (!Object::IsAlive(object) || !object->activeInHierarchy()) return;

  std::vector<Collider*> colliders;
  bool controller = false;
  for (Collider* c : object->GetComponents<Collider>()) {
    if (!c->inWorld()) continue;
    colliders.push_back(c);
    controller = controller || dynamic_cast<CharacterController*>(c) != nullptr;
  }
  if (colliders.empty()) return;
  Rigidbody* rb = object->GetComponent<Rigidbody>();
  if (rb && !rb->m_alive) rb = nullptr;
  // With no earlier Bullet body to take over from, the velocities stored on the component are the
  // starting values.
  if (!had_body && rb) {
    velocity = rb->m_velocity;
    angular = rb->m_angular_velocity;
  }

  auto entry = std::make_unique<Entry>();
  entry->object = Ref<GameObject>(object);
  entry->rigidbody = Ref<Rigidbody>(rb);
  entry->dynamic = rb && !rb->isKinematic();
  entry->moving = rb != nullptr || controller;
  entry->layer = object->layer();
  Transform* t = object->transform();
  entry->scale = t->lossyScale();
  entry->position = t->position();
  entry->rotation = t->rotation();

  const int moving_flag = entry->moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  // Solid convex colliders share one compound and so act as a single object. Triggers and concave
  // shapes get parts of their own, since the no-response flag applies to a whole Bullet object and
  // a concave shape is used without a compound.
  auto solid = std::make_unique<Part>();
  solid->compound = true;
  auto compound = std::make_shared<btCompoundShape>();
  solid->root = compound;
  std::vector<std::unique_ptr<Part>> others;

  for (Collider* c : colliders) {
    ColliderShape shape = c->CreateShape(entry->scale);
    if (!shape.shape) continue;
    btTransform offset(btQuaternion::getIdentity(), ToBt(shape.offset));
    if (!c->isTrigger() && !shape.concave) {
      // Child and collider are appended together, so child index i belongs to colliders[i], which
      // ColliderAt depends on. The compound keeps a raw pointer to the child, hence the shape is
      // stored in the part as well.
      compound->addChildShape(offset, shape.shape.get());
      solid->colliders.emplace_back(c);
      solid->shapes.push_back(std::move(shape));
      continue;
    }
    if (shape.concave && entry->dynamic) {
      Debug::LogWarning(std::string(c->GetType().name) + " on '" + object->name() +
                        "' is left out of its non-kinematic rigid body: meshes and height fields only collide "
                        "as static or kinematic geometry");
      continue;
    }
    auto part = std::make_unique<Part>();
    part->trigger = c->isTrigger();
    part->colliders.emplace_back(c);
    if (shape.concave) {
      part->root = shape.shape;
      part->offset = offset;
    } else {
      // A compound with one child lets the child transform hold the collider's offset, so the
      // part's own offset stays the identity.
      auto wrapper = std::make_shared<btCompoundShape>();
      wrapper->addChildShape(offset, shape.shape.get());
      part->root = wrapper;
      part->compound = true;
    }
    part->shapes.push_back(std::move(shape));
    part->object = std::make_unique<btCollisionObject>();
    part->object->setCollisionShape(part->root.get());
    int flags = moving_flag;
    // Bullet still finds contacts for such an object but does not resolve them, so CollectPairs
    // sees the overlap while nothing is pushed.
    if (part->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    part->object->setCollisionFlags(flags);
    // Bullet skips a pair when both objects sleep, so an object moved by code is kept awake in
    // order to go on reporting contacts.
    if (entry->moving) part->object->setActivationState(DISABLE_DEACTIVATION);
    others.push_back(std::move(part));
  }

  // The reference is taken before the pointer moves into the map. The Entry itself stays in place,
  // while `entry` is null from here on.
  Entry& e = *entry;
  m_entries[id] = std::move(entry);
  if (rb) {
    // Bullet treats mass 0 as a body that forces cannot move, which suits a kinematic one.
    const float mass = e.dynamic ? rb->mass() : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (e.dynamic) {
      // Without solid children there is no shape to derive inertia from, for instance when the
      // body has just triggers. The fallback is that of a solid sphere of radius 1, so mass 10
      // gives 4 on each axis and the body can still turn.
      if (compound->getNumChildShapes() > 0)
        compound->calculateLocalInertia(mass, inertia);
      else
        inertia = btVector3(mass, mass, mass) * 0.4f;
    }
    // No motion state is given, so Step reads the pose from the body directly.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound.get(), inertia);
    info.m_startWorldTransform = btTransform(ToBt(e.rotation), ToBt(e.position));
    // Drag as a velocity fraction lost per second: v' = v / (1 + drag * dt) at the fixed step.
    const float dt = std::max(Time::fixedDeltaTime(), 1e-4f);
    // Bullet multiplies the velocity by (1 - damping)^dt in each step, so this solves for the
    // damping that makes this factor 1 / (1 + drag * dt). With drag 1 and dt 0.02 the factor is 1
    // / 1.02, about 0.980, and the damping is 1 - 0.980^50, about 0.63. Negative drag counts as 0.
    auto damping = [dt](float drag) {
      return std::clamp(1.0f - std::pow(1.0f / (1.0f + std::max(drag, 0.0f) * dt), 1.0f / dt), 0.0f, 1.0f);
    };
    info.m_linearDamping = damping(rb->drag());
    info.m_angularDamping = damping(rb->angularDrag());
    info.m_friction = 0.6f;
    auto body = std::make_unique<btRigidBody>(info);
    if (!e.dynamic) {
      body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      body->setActivationState(DISABLE_DEACTIVATION);
    } else {
      body->setLinearVelocity(ToBt(velocity));
      body->setAngularVelocity(ToBt(angular));
    }
    // Set before AddPart, because adding a body gives it the world's gravity unless this flag is
    // present.
    if (!rb->useGravity()) {
      body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(btVector3(0, 0, 0));
    }
    // An angular factor of zero cancels the turning effect of impulses and torques.
    if (rb->freezeRotation()) body->setAngularFactor(0.0f);
    e.body = body.get();
    solid->object = std::move(body);
    solid->is_body = true;
    // The body is added even when its compound is empty, so an object with nothing but triggers
    // still moves. e.body stays valid because moving ownership leaves the body at its address.
    AddPart(e, std::move(solid));
  } else if (compound->getNumChildShapes() > 0) {
    solid->object = std::make_unique<btCollisionObject>();
    solid->object->setCollisionShape(compound.get());
    solid->object->setCollisionFlags(moving_flag);
    if (e.moving) solid->object->setActivationState(DISABLE_DEACTIVATION);
    solid->object->setFriction(0.6f);
    AddPart(e, std::move(solid));
  }
  for (auto& part : others) AddPart(e, std::move(part));
  // Both poses are made equal so that a new object does not seem to have travelled to its place.
  // The bounds are refreshed at once because SweepCapsule does not sync before it queries.
  for (auto& part : e.parts) {
    PlacePart(*part, e.position, e.rotation);
    part->object->setInterpolationWorldTransform(part->object->getWorldTransform());
    m_bullet->world.updateSingleAabb(part->object.get());
  }
}

// Carries changes of layer and pose from the scene into Bullet. An object whose scale changed is
// merely put on the `rebuild` list, because Rebuild erases from m_entries while SyncTransforms is
// iterating over it.
void PhysicsWorld::SyncEntry(Entry& entry, std::vector<GameObject*>& rebuild) {
  GameObject* object = entry.object.get();
  if (!object) return;
  Transform* t = object->transform();
  const glm::vec3 scale = t->lossyScale();
  // The tolerance grows with the scale to absorb rounding. A scale of 100 on each axis has length
  // 173, which allows a difference of about 0.0017 per axis.
  if (!Near(scale, entry.scale, 1e-5f * std::max(1.0f, glm::length(scale)))) {
    rebuild.push_back(object);
    return;
  }
  if (object->layer() != entry.layer) {
    entry.layer = object->layer();
    for (auto& part : entry.parts)
      m_bullet->world.getPairCache()->cleanProxyFromPairs(part->object->getBroadphaseHandle(), &m_bullet->dispatcher);
  }
  const glm::vec3 position = t->position();
  const glm::quat rotation = t->rotation();
  // The position is compared exactly. This works for simulated bodies because Step stores the
  // values it reads back from the transform, so an untouched body does not count as moved.
  if (Near(position, entry.position, 0.0f) && Near(rotation, entry.rotation)) return;
  entry.position = position;
  entry.rotation = rotation;
  for (auto& part : entry.parts) {
    PlacePart(*part, position, rotation);
    if (part->is_body && entry.dynamic) {
      // Code moved a simulated body: a teleport.
      part->object->setInterpolationWorldTransform(part->object->getWorldTransform());
      // A sleeping body is not simulated, so without this it could hang in the air at its new
      // place.
      part->object->activate(true);
    }
  }
}

void PhysicsWorld::SyncTransforms() {
  std::vector<GameObject*> rebuild;
  for (auto& [id, entry] : m_entries) SyncEntry(*entry, rebuild);
  for (GameObject* object : rebuild) Rebuild(object);
  m_bullet->world.updateAabbs();
}

// Brings a single object up to date at once instead of waiting for the next sync. The entry is
// looked up again because a rebuild may have replaced or removed it, which leaves `it` unusable.
void PhysicsWorld::Teleport(GameObject* object) {
  if (!object) return;
  auto it = m_entries.find(object->GetInstanceID());
  if (it == m_entries.end()) return;
  std::vector<GameObject*> rebuild;
  SyncEntry(*it->second, rebuild);
  for (GameObject* o : rebuild) Rebuild(o);
  if (auto again = m_entries.find(object->GetInstanceID()); again != m_entries.end())
    for (auto& part : again->second->parts) m_bullet->world.updateSingleAabb(part->object.get());
}

// The order matters: scene changes go in first, velocities are noted before the solver alters
// them, and messages go out last, when the transforms already show the new poses.
void PhysicsWorld::Step(float seconds) {
  SyncTransforms();
  for (auto& [id, entry] : m_entries)
    entry->velocity_before = entry->body ? ToGlm(entry->body->getLinearVelocity()) : glm::vec3(0.0f);
  // With zero substeps Bullet advances once by exactly `seconds` and does not keep time of its
  // own.
  m_bullet->world.stepSimulation(seconds, 0, seconds);
  for (auto& [id, entry] : m_entries) {
    // Kinematic and static entries are skipped, since their transforms lead and Bullet follows.
    if (!entry->dynamic || !entry->body) continue;
    GameObject* object = entry->object.get();
    if (!object) continue;
    const btTransform& pose = entry->body->getWorldTransform();
    Transform* t = object->transform();
    t->SetPosition(ToGlm(pose.getOrigin()));
    t->SetRotation(ToGlm(pose.getRotation()));
    // Read back from the transform instead of taken from Bullet, since conversion to local space
    // and back can round. A differing value would look like a teleport in the next sync.
    entry->position = t->position();
    entry->rotation = t->rotation();
    // The other parts are separate Bullet objects that the solver does not move along with the
    // body, so they are placed at its new pose here.
    for (auto& part : entry->parts)
      if (!part->is_body) PlacePart(*part, entry->position, entry->rotation);
  }
  Deliver(CollectPairs());
}

// Gathers the touching collider pairs from Bullet's contact manifolds after a step. Compound
// children are resolved to their colliders, so one pair of Bullet objects can yield several pairs
// here.
std::unique_ptr<PhysicsWorld::Pairs> PhysicsWorld::CollectPairs() {
  auto pairs = std::make_unique<Pairs>();
  btCollisionDispatcher& dispatcher = m_bullet->dispatcher;
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
    Part* pa = PartOf(manifold->getBody0());
    Part* pb = PartOf(manifold->getBody1());
    if (!pa || !pb || pa->entry == pb->entry) continue;
    for (int j = 0; j < manifold->getNumContacts(); ++j) {
      const btManifoldPoint& point = manifold->getContactPoint(j);
      if (point.getDistance() > kTouching) continue;
      Collider* ca = pa->ColliderAt(point.m_index0);
      Collider* cb = pb->ColliderAt(point.m_index1);
      if (!ca || !cb) continue;
      const bool trigger = ca->isTrigger() || cb->isTrigger();
      // A trigger needs one side that moves, a solid contact needs one that is dynamic. A
      // kinematic body against static ground therefore reports triggers but no collisions.
      if (trigger ? !(pa->entry->moving || pb->entry->moving) : !(pa->entry->dynamic || pb->entry->dynamic)) continue;
      // The layers may have changed since the filter admitted the pair, so they are checked again
      // before it is reported.
      if (!LayersCollide(pa->entry->layer, pb->entry->layer)) continue;
      glm::vec3 normal = ToGlm(point.m_normalWorldOnB);  // from b toward a
      glm::vec3 va = pa->entry->velocity_before, vb = pb->entry->velocity_before;
      // Puts the smaller id first, whichever order Bullet used, and swaps velocities and normal
      // along with it. For ids 9 and 4 the pair becomes (4, 9) with its normal flipped, so the
      // same key turns up in the next step.
      if (ca->GetInstanceID() > cb->GetInstanceID()) {
        std::swap(ca, cb);
        std::swap(va, vb);
        normal = -normal;
      }
      auto key = std::make_pair(ca->GetInstanceID(), cb->GetInstanceID());
      Pair& pair = pairs->map[key];
      // A null `a` marks a pair the map has just created. Later points of the same two colliders
      // just add to its list.
      if (!pair.a) {
        pair.a = Ref<Collider>(ca);
        pair.b = Ref<Collider>(cb);
        pair.trigger = trigger;
        pair.velocity_a = va;
        pair.velocity_b = vb;
      }
      const glm::vec3 midpoint = (ToGlm(point.getPositionWorldOnA()) + ToGlm(point.getPositionWorldOnB())) * 0.5f;
      pair.points.push_back({midpoint, normal, point.getDistance(), point.getAppliedImpulse()});
    }
  }
  return pairs;
}

namespace {

// The values index the kContexts arrays in Deliver, so the order here must match theirs.
enum class Phase { Enter, Stay, Exit };

// Calls `call` on every component of `receiver`'s object, as long as the receiver and `other` live.
template <class Call>
void SendToObject(Collider* receiver, Collider* other, const char* context, Call call) {
  if (!Object::IsAlive(receiver) || !Object::IsAlive(other)) return;
  GameObject* object = receiver->gameObject();
  if (!Object::IsAlive(object) || !object->activeInHierarchy()) return;
  // A handler may add or remove components, so the calls go over a copy of the list. Components
  // added meanwhile are not called for this event.
  std::vector<Ref<Component>> components;
  components.reserve(object->componentCount());
  for (std::size_t i = 0; i < object->componentCount(); ++i) components.emplace_back(object->componentAt(i));
  Ref<Collider> alive_other(other);
  Ref<Collider> alive_receiver(receiver);
  for (auto& ref : components) {
    Component* component = ref.get();
    // Checked again before each component, since the previous handler may have destroyed either
    // collider.
    if (!alive_other || !alive_receiver || alive_other->destroying() || alive_receiver->destroying()) return;
    if (!object->activeInHierarchy()) return;
    if (!Object::IsAlive(component)) continue;
    Engine::Guard(context, component, [&] { call(component, alive_other.get()); });
  }
}

}  // namespace

// Walks the sorted pairs of this step and the last side by side: a key found just now enters, one
// found just before exits, one in both stays. With (1,2) and (1,3) before and (1,3) and (2,4) now,
// the events are exit (1,2), stay (1,3) and enter (2,4). Each touching pair then gets its message
// on both sides.
void PhysicsWorld::Deliver(std::unique_ptr<Pairs> current) {
  struct Event {
    Phase phase;
    Pair pair;
  };
  std::vector<Event> events;
  auto& now = current->map;
  auto& before = m_previous->map;
  auto a = now.begin();
  auto b = before.begin();
  while (a != now.end() || b != before.end()) {
    if (b == before.end() || (a != now.end() && a->first < b->first)) {
      events.push_back({Phase::Enter, a->second});
      ++a;
    } else if (a == now.end() || b->first < a->first) {
      // An exit uses the previous step's pair, so its velocities are those of the last step in
      // which the two touched.
      events.push_back({Phase::Exit, b->second});
      ++b;
    } else {
      events.push_back({Phase::Stay, a->second});
      ++a;
      ++b;
    }
  }
  // This frees the old map, so `before` must not be used below. The events hold copies of their
  // pairs and do not depend on either map.
  m_previous = std::move(current);

  for (Event& event : events) {
    Pair& pair = event.pair;
    for (int side = 0; side < 2; ++side) {
      Collider* self = side == 0 ? pair.a.get() : pair.b.get();
      Collider* other = side == 0 ? pair.b.get() : pair.a.get();
      if (!self || !other) break;  // a destroyed collider ends its pairs without messages
      if (pair.trigger) {
        static const char* kContexts[] = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};
        SendToObject(self, other, kContexts[static_cast<int>(event.phase)], [&](Component* c, Collider* o) {
          switch (event.phase) {
            case Phase::Enter: c->OnTriggerEnter(o); break;
            case Phase::Stay: c->OnTriggerStay(o); break;
            case Phase::Exit: c->OnTriggerExit(o); break;
          }
        });
        continue;
      }
      Collision collision;
      collision.m_collider = Ref<Collider>(other);
      collision.m_rigidbody = Ref<Rigidbody>(other->attachedRigidbody());
      collision.m_game_object = Ref<GameObject>(other->gameObject());
      // Stored normals point toward a. Flipping them for side b makes a normal point toward the
      // receiver in both messages.
      const float sign = side == 0 ? 1.0f : -1.0f;
      // An exit has no touching points, so its contacts stay empty and no impulse is added.
      if (event.phase != Phase::Exit) {
        for (const auto& p : pair.points) {
          collision.m_contacts.push_back({p.position, p.normal_on_a * sign, p.separation, Ref<Collider>(self),
                                          Ref<Collider>(other)});
          // Impulses are summed as vectors. Two points that each push up with 3 give 6 upward for
          // a and 6 downward for b.
          collision.m_impulse += p.normal_on_a * sign * p.impulse;
        }
      }
      // The receiver's velocity minus the other's. When a falls at (0, -5, 0) onto a resting b, a
      // is told (0, -5, 0) and b is told (0, 5, 0).
      collision.m_relative_velocity =
          side == 0 ? pair.velocity_a - pair.velocity_b : pair.velocity_b - pair.velocity_a;
      static const char* kContexts[] = {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"};
      SendToObject(self, other, kContexts[static_cast<int>(event.phase)], [&](Component* c, Collider*) {
        switch (event.phase) {
          case Phase::Enter: c->OnCollisionEnter(collision); break;
          case Phase::Stay: c->OnCollisionStay(collision); break;
          case Phase::Exit: c->OnCollisionExit(collision); break;
        }
      });
    }
  }
}

namespace {

// `only` overrides the layer mask and the trigger setting. Otherwise the bit of the collider's
// layer must be set, so a mask of 5 accepts layers 0 and 2. The layer must lie in 0 to 31 for the
// shift to be valid.
bool Accepts(const PhysicsWorld::RayOptions& options, const Collider* collider, int layer) {
  if (!collider) return false;
  if (options.only) return collider == options.only;
  if (!((static_cast<std::uint32_t>(options.layer_mask) >> layer) & 1u)) return false;
  return options.hit_triggers || !collider->isTrigger();
}

// The collider a ray result names: Bullet gives a compound's child in the shape info's triangle
// index.
Collider* HitCollider(const PhysicsWorld::Part* part, const btCollisionWorld::LocalRayResult& result) {
  const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : 0;
  return part->ColliderAt(child);
}

glm::vec3 WorldNormal(const btCollisionWorld::LocalRayResult& result, bool normal_in_world) {
  btVector3 n = normal_in_world ? result.m_hitNormalLocal
                                : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
  // A zero normal is left as it is, since normalizing it would divide by zero.
  if (n.length2() > 0) n.normalize();
  return ToGlm(n);
}

}  // namespace

// Keeps the nearest hit of each accepted collider along one ray.
struct PhysicsRayCollector : btCollisionWorld::RayResultCallback {
  const PhysicsWorld::RayOptions* options = nullptr;
  bool closest_only = false;
  struct Found {
    Collider* collider;
    float fraction;
    glm::vec3 normal;
  };
  std::vector<Found> found;

  // A first, coarse test on the whole Bullet object: one acceptable collider lets it through.
  // addSingleResult then judges the collider actually hit.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* part = PartOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!part) return false;
    for (const auto& c : part->colliders)
      if (Accepts(*options, c.get(), part->entry->layer)) return true;
    return false;
  }

  // The returned fraction tells Bullet where to cut the ray. With closest_only each accepted hit
  // shortens it, so a later hit is nearer and may replace the former. Otherwise the length stays
  // the same and colliders farther away are still found. A rejected hit does not shorten the ray
  // either.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normal_in_world) override {
    auto* part = PartOf(result.m_collisionObject);
    Collider* collider = part ? HitCollider(part, result) : nullptr;
    if (!Accepts(*options, collider, part ? part->entry->layer : 0)) return m_closestHitFraction;
    const float fraction = result.m_hitFraction;
    m_collisionObject = result.m_collisionObject;
    if (closest_only) {
      found.assign(1, {collider, fraction, WorldNormal(result, normal_in_world)});
      m_closestHitFraction = fraction;
      return fraction;
    }
    // One collider can be reported several times, as when a ray crosses more than one triangle of
    // a mesh, so the nearest hit is kept.
    for (auto& f : found) {
      if (f.collider != collider) continue;
      if (fraction < f.fraction) f = {collider, fraction, WorldNormal(result, normal_in_world)};
      return m_closestHitFraction;
    }
    found.push_back({collider, fraction, WorldNormal(result, normal_in_world)});
    return m_closestHitFraction;
  }
};

namespace {

std::vector<RaycastHit> CastRay(btCollisionWorld& world, const glm::vec3& origin, const glm::vec3& direction,
                                float max_distance, const PhysicsWorld::RayOptions& options, bool closest_only) {
  std::vector<RaycastHit> hits;
  const float length = glm::length(direction);
  // Written as negated comparisons so that NaN is rejected too. An infinite max_distance passes
  // and is cut below.
  if (!(length > 0.0f) || !std::isfinite(length) || !(max_distance > 0.0f)) return hits;
  const glm::vec3 unit = direction / length;
  const float distance = std::min(max_distance, kLongestQuery);
  const btVector3 from = ToBt(origin), to = ToBt(origin + unit * distance);
  PhysicsRayCollector collector;
  collector.options = &options;
  collector.closest_only = closest_only;
  world.rayTest(from, to, collector);
  // Bullet reports objects in the order its broadphase meets them, not by distance.
  std::sort(collector.found.begin(), collector.found.end(),
            [](const auto& x, const auto& y) { return x.fraction < y.fraction; });
  for (const auto& f : collector.found) {
    RaycastHit hit;
    // The fraction refers to the cut length. On an infinite query cut at 1e6, a fraction of
    // 0.00001 means 10 units.
    hit.distance = f.fraction * distance;
    hit.point = origin + unit * hit.distance;
    hit.normal = f.normal;
    hit.collider = Ref<Collider>(f.collider);
    hit.transform = Ref<Transform>(f.collider->transform());
    hits.push_back(std::move(hit));
  }
  return hits;
}

}  // namespace

// Syncs first, so transforms changed since the last step are seen. On a miss `hit` is left
// untouched.
bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
                           const RayOptions& options, RaycastHit& hit) {
  SyncTransforms();
  auto hits = CastRay(m_bullet->world, origin, direction, max_distance, options, true);
  if (hits.empty()) return false;
  hit = std::move(hits.front());
  return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                                 float max_distance, const RayOptions& options) {
  SyncTransforms();
  return CastRay(m_bullet->world, origin, direction, max_distance, options, false);
}

// The nearest solid collider a moving capsule meets, skipping its own object, triggers, layers its
// layer does not collide with, and surfaces it moves away from.
struct PhysicsSweepCollector : btCollisionWorld::ConvexResultCallback {
  const PhysicsWorld* world = nullptr;
  const PhysicsWorld::Entry* self = nullptr;
  int layer = 0;
  // The full path from start to end, not a unit vector, so its dot product with a normal scales
  // with the distance moved.
  btVector3 motion;
  btVector3 normal{0, 0, 0};

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* part = PartOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return part && part->entry != self && !part->trigger && world->LayersCollide(layer, part->entry->layer);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normal_in_world) override {
    btVector3 n = normal_in_world ? result.m_hitNormalLocal
                                  : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    if (n.length2() > 0) n.normalize();
    // For a move of (1, 0, 0) over a floor with normal (0, 1, 0) the product is 0, so the floor
    // does not block walking. Returning the old fraction lets the sweep go on to obstacles behind
    // it.
    if (n.dot(motion) > -1e-6f) return m_closestHitFraction;  // moving away from (or along) it
    if (result.m_hitFraction < m_closestHitFraction) {
      m_closestHitFraction = result.m_hitFraction;
      normal = n;
    }
    return m_closestHitFraction;
  }
};

// Moves an upright capsule from `from` to `to` and reports the first blocking surface as a
// fraction of that path. Transforms are not synced here, so other objects are met where Bullet
// last placed them.
bool PhysicsWorld::SweepCapsule(const CharacterController& controller, float radius, float height,
                                const glm::vec3& from, const glm::vec3& to, SweepHit& hit) {
  GameObject* object = controller.gameObject();
  if (!object) return false;
  auto it = m_entries.find(object->GetInstanceID());
  // Bullet's capsule height leaves out the two round ends. Height 2 with radius 0.5 gives 1, and a
  // height below twice the radius gives 0, which is a sphere.
  btCapsuleShape shape(radius, std::max(0.0f, height - 2.0f * radius));
  PhysicsSweepCollector collector;
  collector.world = this;
  // Without an entry `self` is null, so no object is excluded as the controller's own.
  collector.self = it == m_entries.end() ? nullptr : it->second.get();
  collector.layer = object->layer();
  collector.motion = ToBt(to - from);
  const btTransform start(btQuaternion::getIdentity(), ToBt(from));
  const btTransform end(btQuaternion::getIdentity(), ToBt(to));
  m_bullet->world.convexSweepTest(&shape, start, end, collector, 0.0f);
  // The fraction starts at 1 and shrinks with an accepted hit, so 1 means the way is free and
  // `hit` is not written.
  if (collector.m_closestHitFraction >= 1.0f) return false;
  hit.fraction = collector.m_closestHitFraction;
  hit.normal = ToGlm(collector.normal);
  return true;
}

}  // namespace sandtray
