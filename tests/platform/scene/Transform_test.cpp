/*
 * Checks the geometry and the tree rules of transforms on small layouts whose results can be
 * worked out by hand. The tests create objects, link them with SetParent, and compare positions,
 * angles and scales within the tolerance of Near3. Sibling order, path lookup and component
 * searches then follow the same parent and child links. The last test derives rectangles from
 * anchors, size delta and pivot, and turns a plain object into a UI object.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneManager.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::ElementsAre;

// Each of the three components must be within 0.0001; one that is further off fails the match.
MATCHER_P(Near3, expected, "") {
  return glm::all(glm::lessThan(glm::abs(arg - expected), glm::vec3(1e-4f)));
}

class TransformTest : public testing::EngineTest {};

TEST_F(TransformTest, EulerAnglesApplyZThenXThenY) {
  // Z 90 turns +X to +Y; X 90 then turns +Y to +Z; Y 90 then turns +Z to +X.
  glm::quat q = Transform::EulerToQuat({90, 90, 90});
  // The three turns bring +X back to itself, which no rotation at all would do too, so the single
  // Y turn below is needed to prove that a rotation happens.
  EXPECT_THAT(q * glm::vec3(1, 0, 0), Near3(glm::vec3(1, 0, 0)));
  glm::quat y_only = Transform::EulerToQuat({0, 90, 0});
  EXPECT_THAT(y_only * glm::vec3(0, 0, 1), Near3(glm::vec3(1, 0, 0)));
}

TEST_F(TransformTest, EulerRoundTrips) {
  const glm::vec3 cases[] = {{0, 0, 0},    {10, 20, 30},  {350, 5, 270}, {45, 180, 0},
                             {89, 10, 10}, {271, 90, 45}, {0, 359, 1},   {30, 0, 300}};
  for (const auto& e : cases) {
    SCOPED_TRACE(::testing::Message() << e.x << "," << e.y << "," << e.z);
    glm::vec3 back = Transform::QuatToEuler(Transform::EulerToQuat(e));
    // The angles may differ (several triples give one rotation) but the rotation must not.
    glm::quat a = Transform::EulerToQuat(e), b = Transform::EulerToQuat(back);
    // A quaternion and its negative stand for the same rotation, so the sign of the dot product is
    // dropped before it is compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f);
    EXPECT_GE(back.x, 0.0f);
    EXPECT_LT(back.y, 360.0f);
  }
  // Unambiguous ones come back as given.
  EXPECT_THAT(Transform::QuatToEuler(Transform::EulerToQuat({10, 20, 30})), Near3(glm::vec3(10, 20, 30)));
  // Negative angles come back wrapped by a full turn: -10 + 360 = 350.
  EXPECT_THAT(Transform::QuatToEuler(Transform::EulerToQuat({-10, 0, 0})), Near3(glm::vec3(350, 0, 0)));
}

TEST_F(TransformTest, WorldAndLocalUnderARotatedScaledParent) {
  auto* parent = GameObject::Create("P")->transform();
  parent->SetPosition({10, 0, 0});
  parent->SetEulerAngles({0, 90, 0});
  parent->SetLocalScale({2, 2, 2});
  auto* child = GameObject::Create("C")->transform();
  child->SetParent(parent, false);
  child->SetLocalPosition({0, 0, 1});
  // The local (0, 0, 1) is scaled to (0, 0, 2), turned by Y 90 to (2, 0, 0) and moved by (10, 0,
  // 0), giving (12, 0, 0).
  EXPECT_THAT(child->position(), Near3(glm::vec3(12, 0, 0)));
  EXPECT_THAT(child->lossyScale(), Near3(glm::vec3(2, 2, 2)));
  child->SetPosition({10, 4, 0});
  // The world offset from the parent is (0, 4, 0). A turn about Y leaves it alone, and the scale
  // of 2 halves it to (0, 2, 0).
  EXPECT_THAT(child->localPosition(), Near3(glm::vec3(0, 2, 0)));
  EXPECT_THAT(parent->InverseTransformPoint(parent->TransformPoint({1, 2, 3})), Near3(glm::vec3(1, 2, 3)));
  EXPECT_THAT(child->forward(), Near3(glm::vec3(1, 0, 0)));
}

TEST_F(TransformTest, SetParentKeepsWorldOrLocalLayout) {
  auto* parent = GameObject::Create("P")->transform();
  parent->SetPosition({5, 5, 5});
  parent->SetEulerAngles({0, 0, 90});
  parent->SetLocalScale({2, 1, 1});

  auto* keep_world = GameObject::Create("W")->transform();
  keep_world->SetPosition({1, 2, 3});
  keep_world->SetParent(parent, true);
  EXPECT_THAT(keep_world->position(), Near3(glm::vec3(1, 2, 3)));
  EXPECT_THAT(keep_world->eulerAngles(), Near3(glm::vec3(0, 0, 0)));

  auto* keep_local = GameObject::Create("L")->transform();
  keep_local->SetPosition({1, 0, 0});
  keep_local->SetParent(parent, false);
  EXPECT_THAT(keep_local->localPosition(), Near3(glm::vec3(1, 0, 0)));
  // Keeping the local layout lets the parent move the object: (1, 0, 0) is scaled to (2, 0, 0),
  // turned by Z 90 to (0, 2, 0) and moved by (5, 5, 5) to (5, 7, 5).
  EXPECT_THAT(keep_local->position(), Near3(glm::vec3(5, 7, 5)));

  // And back out to the root, keeping the world position.
  keep_local->SetParent(nullptr, true);
  EXPECT_THAT(keep_local->localPosition(), Near3(glm::vec3(5, 7, 5)));
  EXPECT_EQ(keep_local->parent(), nullptr);
  // W now sits under P, so P is root 0 and the returning object is added after it as root 1.
  EXPECT_EQ(SceneManager::GetActiveScene().RootIndex(keep_local->gameObject()), 1);
}

TEST_F(TransformTest, ReparentingUnderOwnDescendantIsRefused) {
  auto* a = GameObject::Create("A")->transform();
  auto* b = GameObject::Create("B")->transform();
  b->SetParent(a);
  // A is already the parent of B, so this link would close a loop. It is refused with a logged
  // error and both existing links stay.
  a->SetParent(b);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(b->parent(), a);
  EXPECT_TRUE(Logged(LogType::Error, "own descendant"));
}

TEST_F(TransformTest, SiblingOrderFindAndPaths) {
  auto* root = GameObject::Create("Root")->transform();
  auto make = [&](const char* name, Transform* parent) {
    auto* t = GameObject::Create(name)->transform();
    t->SetParent(parent, false);
    return t;
  };
  auto* a = make("A", root);
  auto* b = make("B", root);
  auto* c = make("C", root);
  auto* deep = make("Deep", b);
  // From A, B, C this gives C, A, B; moving A to index 2 on the next line then gives C, B, A.
  c->SetAsFirstSibling();
  a->SetSiblingIndex(2);
  // Reads the children afresh on each call, so it can be used again after a further move.
  auto names = [&] {
    std::vector<std::string> out;
    for (auto* t : root->children()) out.push_back(t->gameObject()->name());
    return out;
  };
  EXPECT_THAT(names(), ElementsAre("C", "B", "A"));
  EXPECT_EQ(a->GetSiblingIndex(), 2);
  c->SetAsLastSibling();
  EXPECT_THAT(names(), ElementsAre("B", "A", "C"));
  EXPECT_EQ(root->Find("B/Deep"), deep);
  EXPECT_EQ(root->Find("B/Nothing"), nullptr);
  EXPECT_EQ(deep->GetFullHierarchy(), "Root/B/Deep");
  EXPECT_EQ(GameObject::Find("Root/B/Deep"), deep->gameObject());
  EXPECT_EQ(GameObject::Find("/B"), nullptr) << "a leading slash looks at roots only";
  EXPECT_EQ(GameObject::Find("Deep"), deep->gameObject());
  b->gameObject()->SetActive(false);
  EXPECT_EQ(GameObject::Find("Deep"), nullptr) << "Find sees active objects only";
}

TEST_F(TransformTest, ComponentLookupsInParentsAndChildren) {
  auto* root = GameObject::Create("Root");
  auto* mid = GameObject::Create("Mid");
  auto* leaf = GameObject::Create("Leaf");
  mid->transform()->SetParent(root->transform());
  leaf->transform()->SetParent(mid->transform());
  auto* root_b = root->AddComponent<Behaviour>();
  auto* mid_b = mid->AddComponent<Behaviour>();
  auto* leaf_b = leaf->AddComponent<Behaviour>();
  // The search starts at the object itself, so the leaf's own component wins until it is
  // destroyed.
  EXPECT_EQ(leaf->GetComponentInParent<Behaviour>(), leaf_b);
  Object::DestroyImmediate(leaf_b);
  EXPECT_EQ(leaf->GetComponentInParent<Behaviour>(), mid_b) << "nearest ancestor first";
  mid->SetActive(false);
  EXPECT_EQ(leaf->GetComponentInParent<Behaviour>(), root_b) << "inactive ones skipped";
  EXPECT_EQ(leaf->GetComponentInParent<Behaviour>(true), mid_b);
  // Mid is inactive, which leaves the root's component alone. Including inactive objects adds the
  // one on Mid, while the leaf's is already destroyed, hence 2 and not 3.
  EXPECT_EQ(root->GetComponentsInChildren<Behaviour>().size(), 1u);
  EXPECT_EQ(root->GetComponentsInChildren<Behaviour>(true).size(), 2u);
  EXPECT_EQ(root->GetComponentInChildren(Behaviour::StaticType(), true), root_b);
  EXPECT_EQ(leaf->GetComponent("Transform"), leaf->transform());
}

TEST_F(TransformTest, RectTransformLayoutFollowsAnchors) {
  auto* canvas = GameObject::CreateUI("Canvas")->rectTransform();
  canvas->SetSizeDelta({800, 600});
  auto* panel_go = GameObject::CreateUI("Panel");
  auto* panel = panel_go->rectTransform();
  panel->SetParent(canvas, false);
  // Stretched over the right half, 10 units in from each side.
  panel->SetAnchorMin({0.5f, 0});
  panel->SetAnchorMax({1, 1});
  panel->SetSizeDelta({-20, -20});
  panel->SetPivot({0.5f, 0.5f});
  panel->SetAnchoredPosition({0, 0});
  // The anchors span half of 800 by all of 600, so 400 by 600, and the size delta of -20 makes it
  // 380 by 580. The rect is measured from the centred pivot, so it starts at (-190, -290).
  EXPECT_EQ(panel->rect(), (Rect{-190, -290, 380, 580}));
  // The middle of the anchors lies at 0.75 of 800, which is 600 from the left edge and 200 from
  // the centre of the canvas.
  EXPECT_THAT(panel->localPosition(), Near3(glm::vec3(200, 0, 0)));
  auto corners = panel->GetWorldCorners();
  // Corner 0 is the lower left, 200 - 190 = 10 across, and corner 2 is the one opposite it.
  EXPECT_THAT(corners[0], Near3(glm::vec3(10, -290, 0)));
  EXPECT_THAT(corners[2], Near3(glm::vec3(390, 290, 0)));
  // The anchored position is kept when the parent changes size.
  panel->SetAnchoredPosition({5, 0});
  canvas->SetSizeDelta({1000, 600});
  EXPECT_EQ(panel->anchoredPosition(), glm::vec2(5, 0));
  // With a width of 1000 the anchor middle is at 750, or 250 from the centre, and the anchored
  // offset of 5 makes it 255.
  EXPECT_THAT(panel->localPosition(), Near3(glm::vec3(255, 0, 0)));
  // A plain object becomes a UI object in place.
  auto* plain = GameObject::Create("Plain");
  plain->transform()->SetParent(canvas, false);
  // The new component takes the place of the plain transform and keeps its parent, so the canvas
  // ends with two children, Panel and Plain.
  auto* rect = plain->AddComponent<RectTransform>();
  EXPECT_EQ(plain->rectTransform(), rect);
  EXPECT_EQ(rect->parent(), canvas);
  EXPECT_EQ(canvas->childCount(), 2u);
}

}  // namespace
}  // namespace sandtray
