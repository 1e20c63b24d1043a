#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/physics/Physics.h"
#include "platform/scene/SceneDocument.h"
#include "tests/platform/physics/PhysicsTest.h"

namespace sandtray {

using testing::MessageLog;

SANDTRAY_REGISTER(MessageLog) {}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Consecutive repeats folded into one ("X Stay" every step reads once).
std::vector<std::string> Runs(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (auto& line : lines)
    if (out.empty() || out.back() != line) out.push_back(line);
  return out;
}

class ContactsTest : public testing::PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    MessageLog::Lines().clear();
  }
};

TEST_F(ContactsTest, AFallingBallLandsWithEnterThenStaysAndExitsWhenLifted) {
  GameObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
  ground->AddComponent<MessageLog>();
  GameObject* ball = Ball("Ball", {0, 2, 0});
  auto* log = ball->AddComponent<MessageLog>();
  RunFrames(60);
  EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);
  EXPECT_THAT(Runs(MessageLog::Of("Ball")), ElementsAre("CollisionEnter Ground", "CollisionStay Ground"));
  EXPECT_THAT(Runs(MessageLog::Of("Ground")), ElementsAre("CollisionEnter Ball", "CollisionStay Ball"));

  // The record of the landing, from the ball's side.
  const Collision& c = log->last;
  EXPECT_EQ(c.gameObject(), ground);
  EXPECT_EQ(c.rigidbody(), nullptr);
  ASSERT_GT(c.contactCount(), 0);
  EXPECT_GT(c.GetContact(0).normal.y, 0.99f);  // from the ground toward the ball
  EXPECT_NEAR(c.GetContact(0).point.y, 0.0f, 0.05f);
  EXPECT_LT(c.relativeVelocity().y, -5.0f);  // it hit the ground at about sqrt(2 g 1.5)
  EXPECT_GT(c.impulse().y, 0.0f);

  MessageLog::Lines().clear();
  ball->transform()->SetPosition({0, 5, 0});
  RunFrames(2);
  EXPECT_THAT(MessageLog::Of("Ball"), ElementsAre("CollisionExit Ground"));
  EXPECT_THAT(MessageLog::Of("Ground"), ElementsAre("CollisionExit Ball"));
}

TEST_F(ContactsTest, ATriggerReportsABodyPassingThroughWithoutStoppingIt) {
  GameObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2});
  zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
  zone->AddComponent<MessageLog>();
  GameObject* ball = Ball("Ball", {-3, 0, 0}, 0.25f);
  ball->AddComponent<MessageLog>();
  auto* rb = ball->GetComponent<Rigidbody>();
  rb->SetUseGravity(false);
  rb->SetVelocity({5, 0, 0});
  RunFrames(80);  // 1.6 s at 5 m/s: through the zone and out
  EXPECT_GT(ball->transform()->position().x, 4.0f);
  EXPECT_THAT(Runs(MessageLog::Of("Zone")), ElementsAre("TriggerEnter Ball", "TriggerStay Ball", "TriggerExit Ball"));
  EXPECT_THAT(Runs(MessageLog::Of("Ball")), ElementsAre("TriggerEnter Zone", "TriggerStay Zone", "TriggerExit Zone"));
}

TEST_F(ContactsTest, OnlyPairsWithABodyReport) {
  // Two static colliders overlapping, and a static trigger over a static box: no messages.
  Box("A", {0, 0, 0}, {1, 1, 1})->AddComponent<MessageLog>();
  Box("B", {0.5f, 0, 0}, {1, 1, 1})->AddComponent<MessageLog>();
  GameObject* zone = Box("Zone", {0, 0, 0}, {3, 3, 3});
  zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
  zone->AddComponent<MessageLog>();
  // A kinematic body in a trigger reports; against a static box it does not collide.
  GameObject* mover = Box("Mover", {0, 0.5f, 0}, {1, 1, 1});
  mover->AddComponent<Rigidbody>()->SetIsKinematic(true);
  mover->AddComponent<MessageLog>();
  RunFrames(3);
  EXPECT_THAT(MessageLog::Of("A"), IsEmpty());
  EXPECT_THAT(MessageLog::Of("B"), IsEmpty());
  EXPECT_THAT(Runs(MessageLog::Of("Zone")), ElementsAre("TriggerEnter Mover", "TriggerStay Mover"));
  EXPECT_THAT(Runs(MessageLog::Of("Mover")), ElementsAre("TriggerEnter Zone", "TriggerStay Zone"));
}

TEST_F(ContactsTest, LayersThatIgnoreEachOtherPassThrough) {
  Box("Ground", {0, -0.5f, 0}, {10, 1, 10})->SetLayer(8);
  GameObject* ghost = Ball("Ghost", {0, 1, 0});
  ghost->SetLayer(9);
  ghost->AddComponent<MessageLog>();
  GameObject* solid = Ball("Solid", {3, 1, 0});
  solid->SetLayer(10);
  Physics::IgnoreLayerCollision(8, 9);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 10));
  RunFrames(50);
  EXPECT_LT(ghost->transform()->position().y, -2.0f);
  EXPECT_NEAR(solid->transform()->position().y, 0.5f, 0.05f);
  EXPECT_THAT(MessageLog::Of("Ghost"), IsEmpty());
  EXPECT_THROW(Physics::IgnoreLayerCollision(32, 0), std::out_of_range);
}

TEST_F(ContactsTest, ADisabledColliderEndsItsContactsWithExit) {
  Box("Ground", {0, -0.5f, 0}, {10, 1, 10})->AddComponent<MessageLog>();
  GameObject* ball = Ball("Ball", {0, 0.49f, 0});
  RunFrames(3);
  MessageLog::Lines().clear();
  ball->GetComponent<SphereCollider>()->SetEnabled(false);
  RunFrames(2);
  EXPECT_THAT(MessageLog::Of("Ground"), ElementsAre("CollisionExit Ball"));
}

// Destroys objects from inside its messages, as a pickup does.
class Destroyer final : public Behaviour {
  SANDTRAY_TYPE(Destroyer, Behaviour)

 public:
  Ref<GameObject> victim;  // destroyed at once on the first message
  bool destroy_self = false;
  int messages = 0;

  void OnCollisionEnter(const Collision&) override { Act(); }
  void OnCollisionStay(const Collision&) override { Act(); }
  void OnTriggerEnter(Collider*) override { Act(); }
  void OnTriggerStay(Collider*) override { Act(); }

 private:
  void Act() {
    ++messages;
    if (GameObject* v = victim.get()) Object::DestroyImmediate(v);
    if (destroy_self) Object::DestroyImmediate(gameObject());
  }
};

}  // namespace

SANDTRAY_REGISTER(Destroyer) {}

namespace {

TEST_F(ContactsTest, AnObjectDestroyedInsideAMessageGetsNoFurtherMessage) {
  // Three balls resting on one ground; the ground's first message destroys the others, which
  // would otherwise receive their own Enter in the same step.
  GameObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
  auto* destroyer = ground->AddComponent<Destroyer>();
  ground->AddComponent<MessageLog>();
  GameObject* first = Ball("First", {0, 0.5f, 0});
  first->AddComponent<MessageLog>();
  GameObject* second = Ball("Second", {2, 0.5f, 0});
  second->AddComponent<MessageLog>();
  destroyer->victim = Ref<GameObject>(second);
  RunFrames(5);
  EXPECT_FALSE(Ref<GameObject>(second).get());
  EXPECT_THAT(MessageLog::Of("Second"), IsEmpty());
  // The survivor goes on normally.
  EXPECT_THAT(Runs(MessageLog::Of("First")), ElementsAre("CollisionEnter Ground", "CollisionStay Ground"));
  EXPECT_GE(destroyer->messages, 5);
}

TEST_F(ContactsTest, AnObjectThatDestroysItselfStopsItsOwnMessagesAndItsPartners) {
  GameObject* pickup = Box("Pickup", {0, 0, 0}, {1, 1, 1});
  pickup->GetComponent<BoxCollider>()->SetIsTrigger(true);
  pickup->AddComponent<Destroyer>()->destroy_self = true;
  pickup->AddComponent<MessageLog>();  // after the destroyer: never called
  GameObject* player = Ball("Player", {0, 0, 0}, 0.25f);
  player->GetComponent<Rigidbody>()->SetUseGravity(false);
  player->AddComponent<MessageLog>();
  Ref<GameObject> alive(pickup);
  RunFrames(4);
  EXPECT_FALSE(alive.get());
  EXPECT_THAT(MessageLog::Of("Pickup"), IsEmpty());
  // Whether the player's Enter came first depends on the pair's order; no Exit follows a
  // destroyed partner, and nothing names it afterwards.
  for (const auto& line : MessageLog::Of("Player")) EXPECT_EQ(line, "TriggerEnter Pickup");
}

// Adds and removes colliders from inside its messages.
class Builder final : public Behaviour {
  SANDTRAY_TYPE(Builder, Behaviour)

 public:
  Ref<GameObject> to_disable;
  int built = 0;
  void OnCollisionEnter(const Collision&) override {
    if (GameObject* go = to_disable.get()) go->SetActive(false);
    auto* extra = GameObject::Create("Extra" + std::to_string(built++));
    extra->transform()->SetPosition({20.0f + built * 3.0f, 0.5f, 0});
    extra->AddComponent<SphereCollider>();
    extra->AddComponent<Rigidbody>();
    extra->AddComponent<MessageLog>();
  }
};

}  // namespace

SANDTRAY_REGISTER(Builder) {}

namespace {

TEST_F(ContactsTest, CollidersAddedAndRemovedDuringDeliveryJoinAtTheNextStep) {
  GameObject* ground = Box("Ground", {0, -0.5f, 0}, {100, 1, 10});
  ground->AddComponent<MessageLog>();
  GameObject* ball = Ball("Ball", {0, 0.5f, 0});
  auto* builder = ball->AddComponent<Builder>();
  GameObject* other = Ball("Other", {5, 0.5f, 0});
  other->AddComponent<MessageLog>();
  builder->to_disable = Ref<GameObject>(other);
  RunFrames(5);
  ASSERT_EQ(builder->built, 1);
  // The object made during the step lands like any other. The one deactivated gets nothing more;
  // the ground still hears the Enter of that step and the Exit of the next.
  EXPECT_THAT(Runs(MessageLog::Of("Extra0")), ElementsAre("CollisionEnter Ground", "CollisionStay Ground"));
  EXPECT_THAT(MessageLog::Of("Other"), IsEmpty());
  std::vector<std::string> ground_and_other;
  for (const auto& line : MessageLog::Of("Ground"))
    if (line.ends_with(" Other")) ground_and_other.push_back(line);
  EXPECT_THAT(ground_and_other, ElementsAre("CollisionEnter Other", "CollisionExit Other"));
  EXPECT_TRUE(LinesOf(LogType::Exception).empty());
}

TEST_F(ContactsTest, ScenesSetBodyAndColliderFields) {
  std::vector<GameObject*> roots;
  std::string error;
  ASSERT_TRUE(SceneDocument::BuildScene(R"({"objects": [{"name": "Crate", "components": [
      {"type": "BoxCollider", "fields": {"size": [2, 3, 4], "center": [0, 1, 0], "isTrigger": true}},
      {"type": "Rigidbody", "fields": {"mass": 5, "useGravity": false, "isKinematic": true, "drag": 0.5}}]}]})",
                                        "crate.json", roots, error))
      << error;
  auto* box = roots[0]->GetComponent<BoxCollider>();
  auto* rb = roots[0]->GetComponent<Rigidbody>();
  ASSERT_TRUE(box && rb);
  EXPECT_EQ(box->size(), glm::vec3(2, 3, 4));
  EXPECT_EQ(box->center(), glm::vec3(0, 1, 0));
  EXPECT_TRUE(box->isTrigger());
  EXPECT_FLOAT_EQ(rb->mass(), 5.0f);
  EXPECT_FALSE(rb->useGravity());
  EXPECT_TRUE(rb->isKinematic());
  EXPECT_EQ(box->attachedRigidbody(), rb);
}

}  // namespace
}  // namespace sandtray
