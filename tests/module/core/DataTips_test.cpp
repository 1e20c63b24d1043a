/*
 * Loads a scene from JSON text, compares a component's recorded lists and flags with the values
 * written there, then clones the object and compares the clone with the same values. A freshly
 * added component is checked to start out empty.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "module/core/DataTips.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneManager.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

class DataTipsTest : public testing::ModuleTest {};

void ExpectRecorded(const DataTips& tips) {
  // Exact float comparison works here because 0.5 and 1.25 have exact binary forms.
  EXPECT_EQ(tips.times, (std::vector<float>{0.5f, 1.25f}));
  EXPECT_EQ(tips.pos, (std::vector<glm::vec3>{{1, 2, 3}, {4, 5, 6}}));
  // The `glm::quat` constructor takes w first, while the document writes w last, so [0, 0, 0, 1]
  // there and (1, 0, 0, 0) here are the same identity rotation.
  EXPECT_EQ(tips.rot, (std::vector<glm::quat>{glm::quat(1, 0, 0, 0)}));
  EXPECT_EQ(tips.scl, (std::vector<glm::vec3>{{2, 2, 2}}));
  EXPECT_EQ(tips.prefabID, "tree_03");
  EXPECT_TRUE(tips.IsOverlap);
  EXPECT_EQ(tips.isRise, "up");
}

TEST_F(DataTipsTest, FieldsAreReadFromDocumentsAndCopiedWithTheObject) {
  SceneManager::AddSceneProvider([](std::string_view name, SceneSource& out) {
    // The provider answers for one name only and returns false for the others.
    if (name != "Garden") return false;
    out.origin = "Garden (test)";
    out.text = R"({"objects": [{"name": "Tree", "components": [{"type": "DataTips", "fields": {
        "times": [0.5, 1.25], "pos": [[1, 2, 3], [4, 5, 6]], "rot": [[0, 0, 0, 1]], "scl": [[2, 2, 2]],
        "prefabID": "tree_03", "IsOverlap": true, "isRise": "up"}}]}]})";
    return true;
  });
  ASSERT_TRUE(SceneManager::LoadScene("Garden"));
  GameObject* tree = GameObject::Find("Tree");
  ASSERT_NE(tree, nullptr);
  auto* tips = tree->GetComponent<DataTips>();
  ASSERT_NE(tips, nullptr);
  ExpectRecorded(*tips);

  GameObject* copy = Instantiate(tree);
  ASSERT_NE(copy, nullptr);
  auto* copied = copy->GetComponent<DataTips>();
  ASSERT_NE(copied, nullptr);
  ExpectRecorded(*copied);
}

TEST_F(DataTipsTest, NewRecordIsEmpty) {
  auto* tips = GameObject::Create("Item")->AddComponent<DataTips>();
  EXPECT_TRUE(tips->times.empty() && tips->pos.empty() && tips->rot.empty() && tips->scl.empty());
  EXPECT_EQ(tips->prefabID, "");
  EXPECT_FALSE(tips->IsOverlap);
  EXPECT_EQ(tips->isRise, "");
}

}  // namespace
}  // namespace sandtray
