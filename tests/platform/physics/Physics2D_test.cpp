/*
 * Runs 2D bodies through simulated frames and checks the messages they receive, ray queries,
 * ignored layers and destruction from inside a message. Each test builds its objects through Floor
 * and Body, advances time with RunFrames and then reads what was logged. The log is one static
 * list shared by all MessageLog2D components, so the fixture empties it before each test. Lines
 * are told apart by object name alone, so objects within a test need different names.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "tests/platform/physics/PhysicsTest.h"

namespace sandtray {
namespace {

// Writes every 2D message its object receives, as "<object> <message> <other>".
class MessageLog2D final : public Behaviour {
  SANDTRAY_TYPE(MessageLog2D, Behaviour)

 public:
  // A function-local static lives as long as the program, so lines outlast the objects that wrote
  // them. That lets a test read the log of an object that has already been destroyed.
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Picks one object's lines, strips its name and folds consecutive repeats, so a Stay sent on
  // every step reads once. The space added to the name keeps "Box" from matching an object called
  // "Box2". Folding compares with the last line kept for this object, so lines of other objects in
  // between do not break a run.
  static std::vector<std::string> Runs(const std::string& object) {
    std::vector<std::string> out;
    for (auto& line : Lines())
      if (line.rfind(object + " ", 0) == 0 && (out.empty() || out.back() != line.substr(object.size() + 1)))
        out.push_back(line.substr(object.size() + 1));
    return out;
  }
  // The record is copied, because the test reads it many frames after this call has returned. Stay
  // and Exit leave it alone, so it keeps describing the landing.
  void OnCollisionEnter2D(const Collision2D& c) override {
    last = c;
    Log("CollisionEnter2D", c.collider());
  }
  void OnCollisionStay2D(const Collision2D& c) override { Log("CollisionStay2D", c.collider()); }
  void OnCollisionExit2D(const Collision2D& c) override { Log("CollisionExit2D", c.collider()); }
  void OnTriggerEnter2D(Collider2D* other) override { Log("TriggerEnter2D", other); }
  void OnTriggerStay2D(Collider2D* other) override { Log("TriggerStay2D", other); }
  void OnTriggerExit2D(Collider2D* other) override { Log("TriggerExit2D", other); }
  Collision2D last;

 private:
  void Log(const char* message, Collider2D* other) {
    Lines().push_back(gameObject()->name() + " " + message + " " + (other ? other->gameObject()->name() : "null"));
  }
};

}  // namespace

// The unnamed namespace is closed before this line and reopened after it, so the macro expands
// directly in sandtray.
SANDTRAY_REGISTER(MessageLog2D) {}

namespace {

using ::testing::ElementsAre;

class Physics2DTest : public testing::PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    MessageLog2D::Lines().clear();
  }
  // The box is 1 high and centred at y = -0.5, so its top lies at y = 0. It gets no Rigidbody2D
  // and stays in place while bodies land on it.
  static GameObject* Floor() {
    auto* go = GameObject::Create("Floor");
    go->transform()->SetPosition({0, -0.5f, 0});
    go->AddComponent<BoxCollider2D>()->SetSize({20, 1});
    go->AddComponent<MessageLog2D>();
    return go;
  }
  // C is the collider type, added before the body. The object starts with its centre at the given
  // point and falls unless its gravity scale is changed.
  template <class C>
  static GameObject* Body(const std::string& name, const glm::vec2& at) {
    auto* go = GameObject::Create(name);
    go->transform()->SetPosition({at.x, at.y, 0});
    go->AddComponent<C>();
    go->AddComponent<Rigidbody2D>();
    go->AddComponent<MessageLog2D>();
    return go;
  }
};

TEST_F(Physics2DTest, BodiesOfEachShapeLandWithEnterThenStayAndExitWhenLifted) {
  Floor();
  GameObject* box = Body<BoxCollider2D>("Box", {-5, 2});
  GameObject* circle = Body<CircleCollider2D>("Circle", {0, 2});
  GameObject* polygon = Body<PolygonCollider2D>("Polygon", {5, 2});
  // The base lies 0.5 below the origin, so the triangle comes to rest with its position at y =
  // 0.5, the same height the loop below expects of the box and the circle.
  polygon->GetComponent<PolygonCollider2D>()->SetPoints({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0, 0.5f}});
  // 80 frames of 0.02 s give 1.6 s, enough for the drop from y = 2 and for some steps at rest that
  // produce Stay.
  RunFrames(80);
  for (GameObject* go : {box, circle, polygon}) {
    EXPECT_NEAR(go->transform()->position().y, 0.5f, 0.05f) << go->name();
    EXPECT_THAT(MessageLog2D::Runs(go->name()), ElementsAre("CollisionEnter2D Floor", "CollisionStay2D Floor"));
  }
  const Collision2D& landing = circle->GetComponent<MessageLog2D>()->last;
  ASSERT_GT(landing.contactCount(), 0);
  EXPECT_NEAR(landing.contacts()[0].normal.y, 1.0f, 1e-3f);  // from the floor toward the circle
  EXPECT_EQ(landing.gameObject()->name(), "Floor");
  EXPECT_EQ(landing.otherCollider(), circle->GetComponent<CircleCollider2D>());
  // Dropping the landing lines leaves just what the lift causes, so the Exit can be matched alone.
  MessageLog2D::Lines().clear();
  circle->transform()->SetPosition({0, 10, 0});
  RunFrames(2);
  EXPECT_THAT(MessageLog2D::Runs("Circle"), ElementsAre("CollisionExit2D Floor"));
  // Two points enclose no area, so they are refused with an exception.
  EXPECT_THROW(polygon->GetComponent<PolygonCollider2D>()->SetPoints({{0, 0}, {1, 1}}), std::invalid_argument);
}

TEST_F(Physics2DTest, TriggersReportPassingBodiesAndRaysFindTheNearestCollider) {
  auto* zone = GameObject::Create("Zone");
  zone->AddComponent<BoxCollider2D>()->SetSize({2, 2});
  zone->GetComponent<BoxCollider2D>()->SetIsTrigger(true);
  zone->AddComponent<MessageLog2D>();
  // At 5 m/s for 1.6 s without gravity the circle travels 8 units, from x = -4 to about 4. The
  // zone covers x from -1 to 1, so the circle enters and leaves it completely.
  GameObject* mover = Body<CircleCollider2D>("Mover", {-4, 0});
  mover->GetComponent<Rigidbody2D>()->SetGravityScale(0.0f);
  mover->GetComponent<Rigidbody2D>()->SetVelocity({5, 0});
  RunFrames(80);
  EXPECT_GT(mover->transform()->position().x, 3.0f);
  EXPECT_THAT(MessageLog2D::Runs("Zone"), ElementsAre("TriggerEnter2D Mover", "TriggerStay2D Mover", "TriggerExit2D Mover"));

  auto* wall = GameObject::Create("Wall");
  wall->transform()->SetPosition({10, 0, 0});
  wall->AddComponent<BoxCollider2D>();
  wall->SetLayer(8);
  // The ray starts inside the zone, yet the expected hit is the mover near x = 4: a collider that
  // contains the origin is not reported.
  RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider->gameObject()->name(), "Mover");
  // Starting at x = 6 puts the mover behind the ray. The wall is centred at 10 and 1 wide, so its
  // near face is at 9.5, which is 3.5 from the origin.
  hit = Physics2D::Raycast({6, 0}, {1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider->gameObject(), wall);
  EXPECT_NEAR(hit.point.x, 9.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
  EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
  EXPECT_EQ(hit.transform.get(), wall->transform());
  // A limit of 3.0 ends the ray at x = 9, half a unit before the wall.
  EXPECT_FALSE(Physics2D::Raycast({6, 0}, {1, 0}, 3.0f));
  // Clearing bit 8 removes the wall's layer from the mask, and nothing else lies ahead.
  EXPECT_FALSE(Physics2D::Raycast({6, 0}, {1, 0}, Physics2D::kInfinity, ~(1 << 8)));
  EXPECT_EQ(Physics2D::RaycastAll({-20, 0}, {1, 0}).size(), 3u);  // the zone, the mover, the wall
  // With triggers left out of queries the zone drops from the result, leaving the mover and the
  // wall.
  Physics2D::SetQueriesHitTriggers(false);
  EXPECT_EQ(Physics2D::RaycastAll({-20, 0}, {1, 0}).size(), 2u);
}

// Destroys `victim` at once from its first 2D message.
class Destroyer2D final : public Behaviour {
  SANDTRAY_TYPE(Destroyer2D, Behaviour)

 public:
  Ref<GameObject> victim;
  // Once the victim is gone the reference yields null, so a later Enter does nothing.
  void OnCollisionEnter2D(const Collision2D&) override {
    if (GameObject* v = victim.get()) Object::DestroyImmediate(v);
  }
};

}  // namespace

SANDTRAY_REGISTER(Destroyer2D) {}

namespace {

TEST_F(Physics2DTest, DestroyingInsideAMessageStopsFurtherMessagesAndIgnoredLayersPassThrough) {
  GameObject* floor = Floor();
  // The bodies start with their undersides at the floor's top, so contact begins at once. First is
  // created before Second, and the test relies on its Enter being delivered first.
  Body<BoxCollider2D>("First", {-2, 0.5f});
  GameObject* second = Body<BoxCollider2D>("Second", {2, 0.5f});
  GameObject* ghost = Body<BoxCollider2D>("Ghost", {6, 0.5f});
  ghost->SetLayer(9);
  // Floor and the other boxes stay on layer 0, so just the ghost on layer 9 falls through.
  Physics2D::IgnoreLayerCollision(0, 9);
  // The floor hears the first body's Enter before the second's and destroys the second, which
  // then hears nothing.
  floor->AddComponent<Destroyer2D>()->victim = Ref<GameObject>(second);
  // The raw pointer must not be used once the object is destroyed; this reference can still be
  // asked whether it exists.
  Ref<GameObject> second_ref(second);
  RunFrames(30);
  EXPECT_FALSE(second_ref.get());
  EXPECT_TRUE(MessageLog2D::Runs("Second").empty());
  EXPECT_THAT(MessageLog2D::Runs("First"), ElementsAre("CollisionEnter2D Floor", "CollisionStay2D Floor"));
  EXPECT_LT(ghost->transform()->position().y, -1.0f);
  EXPECT_TRUE(MessageLog2D::Runs("Ghost").empty());
  EXPECT_TRUE(LinesOf(LogType::Exception).empty());
}

}  // namespace
}  // namespace sandtray
