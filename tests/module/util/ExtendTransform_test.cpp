/*
 * Checks the Transform helpers on a three-level hierarchy: setting single world or local
 * coordinates, resetting the local layout, building a path of names and emptying a parent. The
 * fixture gives the parents a rotation and a scale, so that world and local values of the leaf
 * differ. Null transforms are expected to be logged as errors under the helper's name.
 */
#include "module/util/ExtendTransform.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

class ExtendTransformTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    root = GameObject::Create("root")->transform();
    mid = GameObject::Create("mid")->transform();
    leaf = GameObject::Create("leaf")->transform();
    mid->SetParent(root);
    leaf->SetParent(mid);
    root->SetPosition({10.0f, 0.0f, 0.0f});
    // With root turned 90 degrees about y and mid scaled by 2, leaf's local z runs along world x
    // at double length, so a world setter that wrote local coordinates would miss its target.
    root->SetEulerAngles({0.0f, 90.0f, 0.0f});
    mid->SetLocalScale({2.0f, 2.0f, 2.0f});
    leaf->SetLocalPosition({1.0f, 2.0f, 3.0f});
  }

  Transform* root = nullptr;
  Transform* mid = nullptr;
  Transform* leaf = nullptr;
};

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected) {
  // Positions pass through a rotation and a scale in single precision, so they are compared with a
  // tolerance.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << "axis " << i;
}

TEST_F(ExtendTransformTest, SettingOneWorldCoordinateKeepsTheOtherTwo) {
  using Setter = void (*)(Transform*, float);
  const Setter setters[3] = {&ExtendTransform::SetP_x, &ExtendTransform::SetP_y, &ExtendTransform::SetP_z};
  for (int axis = 0; axis < 3; ++axis) {
    // Read afresh in each round, because the axes set in earlier rounds keep their new value.
    glm::vec3 expected = leaf->position();
    expected[axis] = -7.5f;
    setters[axis](leaf, -7.5f);
    ExpectNear(leaf->position(), expected);
  }
}

TEST_F(ExtendTransformTest, SettingOneLocalCoordinateKeepsTheOtherTwo) {
  using Setter = void (*)(Transform*, float);
  const Setter setters[3] = {&ExtendTransform::SetLP_x, &ExtendTransform::SetLP_y, &ExtendTransform::SetLP_z};
  for (int axis = 0; axis < 3; ++axis) {
    glm::vec3 expected = leaf->localPosition();
    expected[axis] = 4.0f + static_cast<float>(axis);
    setters[axis](leaf, expected[axis]);
    ExpectNear(leaf->localPosition(), expected);
  }
}

TEST_F(ExtendTransformTest, ResetLocalClearsLocalLayoutOnly) {
  leaf->SetLocalEulerAngles({10.0f, 20.0f, 30.0f});
  leaf->SetLocalScale({3.0f, 1.0f, 0.5f});
  ExtendTransform::ResetLocal(leaf);
  ExpectNear(leaf->localPosition(), glm::vec3(0.0f));
  ExpectNear(leaf->localScale(), glm::vec3(1.0f));
  // A quaternion and its negative are the same rotation, so the absolute dot product with the
  // identity is 1 for either sign.
  EXPECT_NEAR(std::abs(glm::dot(leaf->localRotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f))), 1.0f, 1e-6f);
  EXPECT_EQ(leaf->parent(), mid);
  ExpectNear(leaf->position(), root->position());  // at its parent's origin, which is root's
}

TEST_F(ExtendTransformTest, FullHierarchyNamesRootToSelf) {
  EXPECT_EQ(ExtendTransform::GetFullHierarchy(leaf), "root/mid/leaf");
  EXPECT_EQ(ExtendTransform::GetFullHierarchy(root), "root");
  EXPECT_EQ(ExtendTransform::GetFullHierarchy(nullptr), "");
  EXPECT_TRUE(Logged(LogType::Error, "GetFullHierarchy: the transform is null"));
}

TEST_F(ExtendTransformTest, ClearAllChildEmptiesNowAndDestroysAtFrameEnd) {
  // A Ref turns false once its object is destroyed, which a raw pointer could not show. The
  // grandchild is tracked to prove that destruction reaches below the direct children.
  Ref<Transform> child(mid), grandchild(leaf);
  ExtendTransform::ClearAllChild(root);
  EXPECT_EQ(root->childCount(), 0u);
  EXPECT_TRUE(child);
  RunFrame();
  EXPECT_FALSE(child);
  EXPECT_FALSE(grandchild);
}

TEST_F(ExtendTransformTest, NullTransformIsReported) {
  ExtendTransform::SetP_x(nullptr, 1.0f);
  EXPECT_TRUE(Logged(LogType::Error, "SetP_x: the transform is null"));
  ExtendTransform::SetLP_z(nullptr, 1.0f);
  EXPECT_TRUE(Logged(LogType::Error, "SetLP_z: the transform is null"));
  ExtendTransform::ResetLocal(nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "ResetLocal: the transform is null"));
}

}  // namespace
}  // namespace sandtray
