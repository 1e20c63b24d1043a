/*
 * Mirrors game objects into a Box2D world and turns what Box2D finds into component messages and
 * ray hits. Rebuild makes a body and fixtures from an object's colliders, and SyncTransforms
 * pushes poses changed by code into the bodies. Step syncs, advances Box2D, copies moved poses
 * back and gathers touching pairs, which Deliver compares with the previous step's to choose
 * enter, stay or exit. m_entries links object ids to bodies, and fixture user data leads back to
 * colliders. Rebuild destroys bodies, which Box2D forbids during its own step, so messages go out
 * afterwards.
 */
#include "platform/physics/PhysicsWorld2D.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <box2d/box2d.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Time.h"
#include "platform/scene/Transform.h"

namespace sandtray {
namespace {

PhysicsWorld2D* g_world = nullptr;
// Caps a ray so that an infinite distance still gives a finite end point; infinity times a zero
// direction component would be NaN.
constexpr float kLongestQuery = 1e6f;

// Takes the turn about z out of the rotation, in radians from -pi to pi. A quarter turn has w = z
// = 0.7071, giving atan2(1, 0) = 1.5708.
float AngleOf(const Transform* t) {
  const glm::quat q = t->rotation();
  return std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
}

}  // namespace

// The b2World owns the body, so DestroyBody must come before an entry is dropped. Scale, layer and
// pose are remembered so SyncTransforms can tell what changed.
struct PhysicsWorld2D::Entry {
  Ref<GameObject> object;
  Ref<Rigidbody2D> rigidbody;
  b2Body* body = nullptr;
  // Held through unique_ptr so that the addresses given to Box2D stay put when the vector grows.
  std::vector<std::unique_ptr<Ref<Collider2D>>> fixtures;  // each fixture's user data points at one
  int layer = 0;
  glm::vec2 scale{1.0f};
  glm::vec2 position{0.0f};  // the pose last written to or read from the transform
  float angle = 0.0f;
};

struct PhysicsWorld2D::Pair {
  Ref<Collider2D> a, b;
  bool trigger = false;
  std::vector<ContactPoint2D> points;  // normals from b toward a
};

// Keyed by the two collider ids, smaller first, so the key does not depend on which fixture Box2D
// calls A. Deliver's merge relies on the sorted order.
struct PhysicsWorld2D::Pairs {
  std::map<std::pair<std::int64_t, std::int64_t>, Pair> map;
};

namespace {

Collider2D* ColliderOf(b2Fixture* fixture) {
  auto* ref = reinterpret_cast<Ref<Collider2D>*>(fixture->GetUserData().pointer);
  return ref ? ref->get() : nullptr;
}

}  // namespace

// Keeps pairs of layers that ignore each other apart.
struct LayerFilter2D : b2ContactFilter {
  const PhysicsWorld2D* world = nullptr;
  // Replaces Box2D's default category and mask test with the world's layer table. A fixture whose
  // collider or object is gone meets nothing.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    Collider2D* ca = ColliderOf(a);
    Collider2D* cb = ColliderOf(b);
    if (!ca || !cb || !ca->gameObject() || !cb->gameObject()) return false;
    return world->LayersCollide(ca->gameObject()->layer(), cb->gameObject()->layer());
  }
};

struct PhysicsWorld2D::Box2D {
  b2World world{b2Vec2(0.0f, -9.81f)};
  LayerFilter2D filter;
};

// g_world may still hold a world from an earlier run when Existing() returns null, so it is
// deleted first. The hooks read g_world when they run instead of capturing a pointer.
PhysicsWorld2D& PhysicsWorld2D::Get() {
  if (PhysicsWorld2D* world = Existing()) return *world;
  Engine& engine = Engine::Current();
  delete g_world;
  g_world = new PhysicsWorld2D();
  g_world->m_generation = Engine::runGeneration();
  engine.AddFrameHook(FramePhase::FixedStep, [] {
    if (PhysicsWorld2D* world = Existing()) world->Step(Time::fixedDeltaTime());
  });
  engine.AddShutdownHook([] {
    delete g_world;
    g_world = nullptr;
  });
  return *g_world;
}

// A world whose stamped generation differs from the current run is treated as absent.
PhysicsWorld2D* PhysicsWorld2D::Existing() {
  if (!g_world || !Engine::TryCurrent() || g_world->m_generation != Engine::runGeneration()) return nullptr;
  return g_world;
}

PhysicsWorld2D::PhysicsWorld2D() : m_box2d(std::make_unique<Box2D>()), m_previous(std::make_unique<Pairs>()) {
  std::fill(std::begin(m_layer_masks), std::end(m_layer_masks), 0xFFFFFFFFu);
  m_box2d->filter.world = this;
  m_box2d->world.SetContactFilter(&m_box2d->filter);
}

PhysicsWorld2D::~PhysicsWorld2D() = default;  // the b2World frees its bodies

glm::vec2 PhysicsWorld2D::gravity() const {
  const b2Vec2 g = m_box2d->world.GetGravity();
  return {g.x, g.y};
}

void PhysicsWorld2D::SetGravity(const glm::vec2& gravity) { m_box2d->world.SetGravity(b2Vec2(gravity.x, gravity.y)); }

// Writes both halves so the table stays symmetric: parting 3 and 5 clears bit 5 of mask 3 and bit
// 3 of mask 5.
void PhysicsWorld2D::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) throw std::out_of_range("layers are 0 to 31");
  if (collide) {
    m_layer_masks[a] |= 1u << b;
    m_layer_masks[b] |= 1u << a;
  } else {
    m_layer_masks[a] &= ~(1u << b);
    m_layer_masks[b] &= ~(1u << a);
  }
  // Box2D keeps its verdict on existing contacts until told otherwise; Refilter makes the next
  // step ask ShouldCollide again.
  for (auto& [id, entry] : m_entries)
    for (b2Fixture* f = entry->body->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
}

bool PhysicsWorld2D::LayersCollide(int a, int b) const {
  // A layer outside the table has no mask, and shifting by it could be undefined, so such a pair
  // may collide.
  if (a < 0 || a > 31 || b < 0 || b > 31) return true;
  return (m_layer_masks[a] >> b) & 1u;
}

b2Body* PhysicsWorld2D::BodyOf(const GameObject* object) const {
  if (!object) return nullptr;
  auto it = m_entries.find(object->GetInstanceID());
  return it == m_entries.end() ? nullptr : it->second->body;
}

// Replaces the object's body with a new one. Inactive or dying objects, and those with no collider
// in the world, end up without an entry.
void PhysicsWorld2D::Rebuild(GameObject* object) {
  if (!object) return;
  const std::int64_t id = object->GetInstanceID();
  b2Vec2 velocity(0, 0);
  float angular = 0.0f;
  bool had_body = false;
  // The old body's speed is saved so that a rebuild in mid-flight does not stop the object. The
  // body goes before the entry, which holds the pointer to it.
  if (auto it = m_entries.find(id); it != m_entries.end()) {
    velocity = it->second->body->GetLinearVelocity();
    angular = it->second->body->GetAngularVelocity();
    had_body = true;
    m_box2d->world.DestroyBody(it->second->body);
    m_entries.erase(it);
  }
  if (!Object::IsAlive(object) || !object->activeInHierarchy()) return;
  std::vector<Collider2D*> colliders;
  for (Collider2D* c : object->GetComponents<Collider2D>())
    if (c->inWorld()) colliders.push_back(c);
  if (colliders.empty()) return;
  Rigidbody2D* rb = object->GetComponent<Rigidbody2D>();
  // A component whose m_alive is false counts as absent, so the object becomes static.
  if (rb && !rb->m_alive) rb = nullptr;

  auto entry = std::make_unique<Entry>();
  entry->object = Ref<GameObject>(object);
  entry->rigidbody = Ref<Rigidbody2D>(rb);
  entry->layer = object->layer();
  Transform* t = object->transform();
  const glm::vec3 scale = t->lossyScale();
  entry->scale = {scale.x, scale.y};
  entry->position = {t->position().x, t->position().y};
  entry->angle = AngleOf(t);

  b2BodyDef def;
  def.type = !rb ? b2_staticBody
             : rb->bodyType() == RigidbodyType2D::Dynamic ? b2_dynamicBody
             : rb->bodyType() == RigidbodyType2D::Kinematic ? b2_kinematicBody
                                                            : b2_staticBody;
  def.position.Set(entry->position.x, entry->position.y);
  def.angle = entry->angle;
  if (rb) {
    def.gravityScale = rb->gravityScale();
    def.linearDamping = rb->drag();
    def.fixedRotation = rb->freezeRotation();
    // Without an earlier body the component's stored speed is used. Its angular part is in degrees
    // per second and Box2D wants radians, so 90 becomes 1.571.
    if (!had_body) {
      velocity.Set(rb->m_velocity.x, rb->m_velocity.y);
      angular = rb->m_angular_velocity * 3.14159265f / 180.0f;
    }
    def.linearVelocity = velocity;
    def.angularVelocity = angular;
  }
  entry->body = m_box2d->world.CreateBody(&def);
  for (Collider2D* c : colliders) {
    std::unique_ptr<b2Shape> shape = c->CreateShape(entry->scale);
    if (!shape) continue;
    auto ref = std::make_unique<Ref<Collider2D>>(c);
    b2FixtureDef fixture;
    fixture.shape = shape.get();
    fixture.isSensor = c->isTrigger();
    fixture.density = 1.0f;
    fixture.friction = 0.4f;
    fixture.userData.pointer = reinterpret_cast<std::uintptr_t>(ref.get());
    // CreateFixture clones the shape, so the local one may die with this pass of the loop; the ref
    // must outlive the fixture and goes to the entry.
    entry->body->CreateFixture(&fixture);
    entry->fixtures.push_back(std::move(ref));
  }
  if (rb && def.type == b2_dynamicBody) {
    // The body's mass is the component's, spread as the fixtures' areas say.
    b2MassData mass;
    entry->body->GetMassData(&mass);
    // Density 1 made the mass equal to the area. Two unit squares have mass 2, so a component mass
    // of 10 gives factor 5 and five times the inertia, with the centre unchanged. A zero mass
    // leaves nothing to scale.
    const float factor = mass.mass > 0.0f ? rb->mass() / mass.mass : 0.0f;
    mass.mass = rb->mass();
    mass.I *= factor;
    if (factor > 0.0f) entry->body->SetMassData(&mass);
  }
  m_entries[id] = std::move(entry);
}

void PhysicsWorld2D::SyncTransforms() {
  // Rebuild erases and inserts in m_entries, which would break the loop's iterator, so the objects
  // are collected and rebuilt after it.
  std::vector<GameObject*> rebuild;
  for (auto& [id, entry] : m_entries) {
    GameObject* object = entry->object.get();
    if (!object) continue;
    Transform* t = object->transform();
    const glm::vec3 scale = t->lossyScale();
    if (std::abs(scale.x - entry->scale.x) > 1e-5f || std::abs(scale.y - entry->scale.y) > 1e-5f) {
      rebuild.push_back(object);
      continue;
    }
    if (object->layer() != entry->layer) {
      entry->layer = object->layer();
      for (b2Fixture* f = entry->body->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
    }
    const glm::vec2 position{t->position().x, t->position().y};
    const float angle = AngleOf(t);
    // Exact comparison works because Step stores the pose as read back from the transform, so
    // rounding on the way does not look like a move.
    if (position == entry->position && angle == entry->angle) continue;
    entry->position = position;
    entry->angle = angle;
    entry->body->SetTransform(b2Vec2(position.x, position.y), angle);
    // SetTransform does not wake a sleeping body, and a moved one may have lost its support.
    entry->body->SetAwake(true);
  }
  for (GameObject* object : rebuild) Rebuild(object);
}

void PhysicsWorld2D::Step(float seconds) {
  SyncTransforms();
  m_box2d->world.Step(seconds, 8, 3);
  for (auto& [id, entry] : m_entries) {
    if (entry->body->GetType() != b2_dynamicBody && entry->body->GetType() != b2_kinematicBody) continue;
    GameObject* object = entry->object.get();
    if (!object) continue;
    Transform* t = object->transform();
    const b2Vec2 p = entry->body->GetPosition();
    // Box2D knows just x, y and one angle, so z and the tilts about x and y are kept from the
    // transform.
    const glm::vec3 was = t->position();
    t->SetPosition({p.x, p.y, was.z});
    const glm::vec3 euler = t->eulerAngles();
    t->SetEulerAngles({euler.x, euler.y, entry->body->GetAngle() * 180.0f / 3.14159265f});
    entry->position = {t->position().x, t->position().y};
    entry->angle = AngleOf(t);
  }
  auto pairs = std::make_unique<Pairs>();
  for (b2Contact* contact = m_box2d->world.GetContactList(); contact; contact = contact->GetNext()) {
    // The contact list also holds pairs whose bounding boxes overlap without the shapes meeting.
    if (!contact->IsTouching() || !contact->IsEnabled()) continue;
    Collider2D* ca = ColliderOf(contact->GetFixtureA());
    Collider2D* cb = ColliderOf(contact->GetFixtureB());
    if (!ca || !cb) continue;
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    glm::vec2 normal{-manifold.normal.x, -manifold.normal.y};  // Box2D's points from A to B
    // With A id 9, B id 4 and Box2D's normal (1, 0), the negated (-1, 0) points toward A. After
    // the swap a is the former B, and (1, 0) points toward it.
    if (ca->GetInstanceID() > cb->GetInstanceID()) {
      std::swap(ca, cb);
      normal = -normal;
    }
    // A shape with several children, such as a chain, can give several contacts for one pair;
    // their points gather in one entry.
    Pair& pair = pairs->map[{ca->GetInstanceID(), cb->GetInstanceID()}];
    pair.a = Ref<Collider2D>(ca);
    pair.b = Ref<Collider2D>(cb);
    pair.trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
    for (int i = 0; i < contact->GetManifold()->pointCount; ++i)
      pair.points.push_back({{manifold.points[i].x, manifold.points[i].y}, normal, manifold.separations[i]});
  }
  Deliver(std::move(pairs));
}

namespace {

// The values index the kContexts arrays in Deliver, so the two orders must match.
enum class Phase { Enter, Stay, Exit };

// Components are copied as refs first, because a callback may add or remove some. Both colliders
// and the active state are tested again before each call, so delivery stops once a callback
// destroys or deactivates what it needs.
template <class Call>
void SendToObject(Collider2D* receiver, Collider2D* other, const char* context, Call call) {
  if (!Object::IsAlive(receiver) || !Object::IsAlive(other)) return;
  GameObject* object = receiver->gameObject();
  if (!Object::IsAlive(object) || !object->activeInHierarchy()) return;
  std::vector<Ref<Component>> components;
  for (std::size_t i = 0; i < object->componentCount(); ++i) components.emplace_back(object->componentAt(i));
  Ref<Collider2D> alive_other(other), alive_receiver(receiver);
  for (auto& ref : components) {
    if (!alive_other || !alive_receiver || alive_other->destroying() || alive_receiver->destroying()) return;
    if (!object->activeInHierarchy()) return;
    Component* component = ref.get();
    if (!Object::IsAlive(component)) continue;
    Engine::Guard(context, component, [&] { call(component, alive_other.get()); });
  }
}

glm::vec2 VelocityOf(const Collider2D* collider) {
  PhysicsWorld2D* world = PhysicsWorld2D::Existing();
  b2Body* body = world ? world->BodyOf(collider->gameObject()) : nullptr;
  if (!body) return glm::vec2(0.0f);
  return {body->GetLinearVelocity().x, body->GetLinearVelocity().y};
}

}  // namespace

// Walks the two sorted maps side by side. Before {(1,2), (3,4)} and now {(1,2), (2,5)} give Stay
// (1,2), Enter (2,5), Exit (3,4). Keys are collider ids, not Box2D contacts, so a body rebuilt
// between steps that still touches gets Stay.
void PhysicsWorld2D::Deliver(std::unique_ptr<Pairs> current) {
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
      events.push_back({Phase::Exit, b->second});
      ++b;
    } else {
      events.push_back({Phase::Stay, a->second});
      ++a;
      ++b;
    }
  }
  // The events hold copies, so the old map can go before callbacks run.
  m_previous = std::move(current);
  for (Event& event : events) {
    for (int side = 0; side < 2; ++side) {
      Collider2D* self = side == 0 ? event.pair.a.get() : event.pair.b.get();
      Collider2D* other = side == 0 ? event.pair.b.get() : event.pair.a.get();
      // With either collider gone neither side is told, not even of an Exit. The second side tests
      // again because the first side's callbacks may destroy one.
      if (!self || !other) break;
      if (event.pair.trigger) {
        static const char* kContexts[] = {"OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerExit2D"};
        SendToObject(self, other, kContexts[static_cast<int>(event.phase)], [&](Component* c, Collider2D* o) {
          switch (event.phase) {
            case Phase::Enter: c->OnTriggerEnter2D(o); break;
            case Phase::Stay: c->OnTriggerStay2D(o); break;
            case Phase::Exit: c->OnTriggerExit2D(o); break;
          }
        });
        continue;
      }
      Collision2D collision;
      collision.m_collider = Ref<Collider2D>(other);
      collision.m_own = Ref<Collider2D>(self);
      collision.m_rigidbody = Ref<Rigidbody2D>(other->attachedRigidbody());
      collision.m_game_object = Ref<GameObject>(other->gameObject());
      // An Exit pair still carries the last touching step's points, which no longer hold, so they
      // are left out.
      if (event.phase != Phase::Exit)
        for (auto p : event.pair.points) {
          // Stored normals point toward a; flipping them for b makes them point toward the
          // receiver on both sides.
          if (side == 1) p.normal = -p.normal;
          collision.m_contacts.push_back(p);
        }
      collision.m_relative_velocity = VelocityOf(self) - VelocityOf(other);
      static const char* kContexts[] = {"OnCollisionEnter2D", "OnCollisionStay2D", "OnCollisionExit2D"};
      SendToObject(self, other, kContexts[static_cast<int>(event.phase)], [&](Component* c, Collider2D*) {
        switch (event.phase) {
          case Phase::Enter: c->OnCollisionEnter2D(collision); break;
          case Phase::Stay: c->OnCollisionStay2D(collision); break;
          case Phase::Exit: c->OnCollisionExit2D(collision); break;
        }
      });
    }
  }
}

namespace {

// The return value steers Box2D: -1 skips the fixture, the fraction cuts the ray there, and 1 goes
// on at full length. After a cut, later reports are nearer, so closest_only can simply overwrite.
struct RayCollector : b2RayCastCallback {
  const PhysicsWorld2D* world = nullptr;
  int layer_mask = 0;
  bool hit_triggers = true;
  bool closest_only = false;
  struct Found {
    Collider2D* collider;
    glm::vec2 point, normal;
    float fraction;
  };
  std::vector<Found> found;

  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    Collider2D* c = ColliderOf(fixture);
    if (!c || !c->gameObject()) return -1.0f;
    if (!((static_cast<std::uint32_t>(layer_mask) >> c->gameObject()->layer()) & 1u)) return -1.0f;
    if (fixture->IsSensor() && !hit_triggers) return -1.0f;
    Found f{c, {point.x, point.y}, {normal.x, normal.y}, fraction};
    if (closest_only) {
      found.assign(1, f);
      return fraction;
    }
    // A collider can be reported once per child shape; its nearest hit is kept.
    auto same = std::find_if(found.begin(), found.end(), [c](const Found& x) { return x.collider == c; });
    if (same == found.end())
      found.push_back(f);
    else if (fraction < same->fraction)
      *same = f;
    return 1.0f;
  }
};

}  // namespace

std::vector<RaycastHit2D> PhysicsWorld2D::Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance,
                                                  int layer_mask, bool closest_only) {
  // Lets the ray see transforms moved since the last step.
  SyncTransforms();
  std::vector<RaycastHit2D> hits;
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  // The negated tests also catch NaN. A zero direction, or a distance of zero or less, gives no
  // hits.
  if (!(length > 0.0f) || !std::isfinite(length) || !(distance > 0.0f)) return hits;
  const glm::vec2 unit = direction / length;
  const float reach = std::min(distance, kLongestQuery);
  RayCollector collector;
  collector.world = this;
  collector.layer_mask = layer_mask;
  collector.hit_triggers = queries_hit_triggers;
  collector.closest_only = closest_only;
  const glm::vec2 end = origin + unit * reach;
  m_box2d->world.RayCast(&collector, b2Vec2(origin.x, origin.y), b2Vec2(end.x, end.y));
  // Box2D reports fixtures in no order of distance.
  std::sort(collector.found.begin(), collector.found.end(),
            [](const auto& x, const auto& y) { return x.fraction < y.fraction; });
  for (const auto& f : collector.found) {
    RaycastHit2D hit;
    hit.point = f.point;
    hit.normal = f.normal;
    hit.fraction = f.fraction;
    // Fractions are of the capped reach: with distance 20, a hit at fraction 0.25 is 5 away,
    // whatever the direction's length.
    hit.distance = f.fraction * reach;
    hit.collider = Ref<Collider2D>(f.collider);
    hit.transform = Ref<Transform>(f.collider->transform());
    hits.push_back(std::move(hit));
  }
  return hits;
}

}  // namespace sandtray
