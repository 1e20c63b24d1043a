#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/render/Camera.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::ElementsAre;

class CameraTest : public testing::EngineTest {
 protected:
  Camera* MakeCamera(const std::string& name, const std::string& tag) {
    auto* go = GameObject::Create(name);
    go->SetTag(tag);
    return go->AddComponent<Camera>();
  }
};

TEST_F(CameraTest, NewCameraHasTheEngineDefaults) {
  Camera* camera = MakeCamera("Cam", "Untagged");
  EXPECT_FLOAT_EQ(camera->fieldOfView(), 60.0f);
  EXPECT_FALSE(camera->orthographic());
  EXPECT_FLOAT_EQ(camera->orthographicSize(), 5.0f);
  EXPECT_FLOAT_EQ(camera->nearClipPlane(), 0.3f);
  EXPECT_FLOAT_EQ(camera->farClipPlane(), 1000.0f);
  EXPECT_EQ(camera->cullingMask(), -1);
  EXPECT_EQ(camera->clearFlags(), CameraClearFlags::Skybox);
}

TEST_F(CameraTest, SceneDocumentsSetEveryField) {
  std::vector<GameObject*> roots;
  std::string error;
  ASSERT_TRUE(SceneDocument::BuildScene(R"({"objects": [{"name": "Cam", "components": [{"type": "Camera", "fields": {
      "fieldOfView": 35, "orthographic": true, "orthographicSize": 600, "nearClipPlane": 1,
      "farClipPlane": 5000, "depth": -1, "cullingMask": 5, "clearFlags": 2, "backgroundColor": "#FF000080"}}]}]})",
                                        "cam.json", roots, error))
      << error;
  auto* camera = roots[0]->GetComponent<Camera>();
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->fieldOfView(), 35.0f);
  EXPECT_TRUE(camera->orthographic());
  EXPECT_FLOAT_EQ(camera->orthographicSize(), 600.0f);
  EXPECT_FLOAT_EQ(camera->nearClipPlane(), 1.0f);
  EXPECT_FLOAT_EQ(camera->farClipPlane(), 5000.0f);
  EXPECT_FLOAT_EQ(camera->depth(), -1.0f);
  EXPECT_EQ(camera->cullingMask(), 5);
  EXPECT_EQ(camera->clearFlags(), CameraClearFlags::SolidColor);
  EXPECT_EQ(camera->backgroundColor().r, 1.0f);
  EXPECT_NEAR(camera->backgroundColor().a, 128.0f / 255.0f, 1e-6f);
  Object::DestroyImmediate(roots[0]);
}

TEST_F(CameraTest, MainIsTheFirstEnabledCameraOnAnActiveTaggedObject) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* untagged = MakeCamera("Other", "Untagged");
  EXPECT_EQ(Camera::main(), nullptr) << "a camera without the tag is never main";

  Camera* inactive = MakeCamera("Inactive", "MainCamera");
  inactive->gameObject()->SetActive(false);
  Camera* disabled = MakeCamera("Disabled", "MainCamera");
  disabled->SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr) << "inactive objects and disabled cameras do not count";

  Camera* first = MakeCamera("First", "MainCamera");
  Camera* second = MakeCamera("Second", "MainCamera");
  EXPECT_EQ(Camera::main(), first);
  EXPECT_THAT(Camera::allCameras(), ElementsAre(untagged, first, second));

  first->gameObject()->SetTag("Untagged");
  EXPECT_EQ(Camera::main(), second) << "the tag is read at each call";
  first->gameObject()->SetTag("MainCamera");

  Object::DestroyImmediate(first->gameObject());
  EXPECT_EQ(Camera::main(), second) << "a destroyed camera leaves the list";
  inactive->gameObject()->SetActive(true);
  second->SetEnabled(false);
  EXPECT_EQ(Camera::main(), inactive) << "activation adds a camera back";
}

}  // namespace
}  // namespace sandtray
