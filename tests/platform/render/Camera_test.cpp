/*
 * Checks how a camera starts out, loads from a scene document, is chosen as the main one, and
 * converts between world points, screen pixels and rays. MakeCamera serves the selection tests,
 * while PosedCamera and kScreenPoints feed a round trip: pixel and depth to world and back, then
 * along the ray through the same pixel. A last test pins the absolute directions, which a round
 * trip cannot do, since two mirrored conversions would cancel out. The expected pixels rest on a
 * 1080 x 1920 screen, with y growing upwards, until that test changes the resolution.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include "platform/render/Camera.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Screen.h"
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
  // -1 has every bit set, so a new camera's mask leaves out no layer.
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
  // 5 is binary 101, so bits 0 and 2 are set.
  EXPECT_EQ(camera->cullingMask(), 5);
  EXPECT_EQ(camera->clearFlags(), CameraClearFlags::SolidColor);
  EXPECT_EQ(camera->backgroundColor().r, 1.0f);
  // The last two hex digits of #FF000080 are alpha: 0x80 is 128, and 128 / 255 is about 0.502.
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
  // The list keeps creation order and takes no account of tags, so the untagged camera is in it.
  // The inactive and the disabled ones are left out.
  EXPECT_THAT(Camera::allCameras(), ElementsAre(untagged, first, second));

  first->gameObject()->SetTag("Untagged");
  EXPECT_EQ(Camera::main(), second) << "the tag is read at each call";
  // The tag is put back so that first is main again; otherwise the next check would hold without
  // the destruction having any effect.
  first->gameObject()->SetTag("MainCamera");

  Object::DestroyImmediate(first->gameObject());
  EXPECT_EQ(Camera::main(), second) << "a destroyed camera leaves the list";
  inactive->gameObject()->SetActive(true);
  // With first destroyed and second disabled, the reactivated camera is the only enabled one that
  // carries the tag.
  second->SetEnabled(false);
  EXPECT_EQ(Camera::main(), inactive) << "activation adds a camera back";
}

// Points on a 1080 x 1920 screen with the depths in front of the camera they are taken at.
struct ScreenCase {
  glm::vec2 pixel;
  float depth;
};
// Covers the centre, two opposite corners and two uneven points. The depths run from 0.5 to 250,
// inside the default clip range of 0.3 to 1000 that PosedCamera leaves unchanged.
const ScreenCase kScreenPoints[] = {
    {{540, 960}, 10}, {{0, 0}, 0.5f}, {{1080, 1920}, 250}, {{12.5f, 1800}, 3}, {{1000, 40}, 42},
};

void ExpectNear(const glm::vec3& got, const glm::vec3& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// A camera away from the origin, turned on every axis, so that a wrong order of rotation or a
// lost translation shows.
Camera* PosedCamera(bool orthographic) {
  auto* go = GameObject::Create("Posed");
  go->transform()->SetPosition({3, 4, -12});
  go->transform()->SetEulerAngles({25, -40, 10});
  auto* camera = go->AddComponent<Camera>();
  camera->SetOrthographic(orthographic);
  // Both sizes are set whichever projection is chosen, so one helper serves both passes of the
  // test.
  camera->SetFieldOfView(55);
  camera->SetOrthographicSize(7);
  return camera;
}

TEST_F(CameraTest, ScreenPointsGoToTheWorldAndBackAlongTheirRays) {
  for (bool orthographic : {false, true}) {
    Camera* camera = PosedCamera(orthographic);
    for (const auto& c : kScreenPoints) {
      const std::string what = std::string(orthographic ? "orthographic" : "perspective") + " at (" +
                               std::to_string(c.pixel.x) + ", " + std::to_string(c.pixel.y) + ")";
      // The third component is the distance in front of the camera, in world units and not a
      // normalised depth, so the return trip must give back the same number.
      const glm::vec3 world = camera->ScreenToWorldPoint({c.pixel, c.depth});
      ExpectNear(camera->WorldToScreenPoint(world), {c.pixel, c.depth}, 0.02f, what);

      const Ray ray = camera->ScreenPointToRay(c.pixel);
      EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f) << what;
      // A ray starts on the near plane and not at the camera's position, so its origin projects to
      // the pixel at a depth of nearClipPlane.
      ExpectNear(camera->WorldToScreenPoint(ray.origin), {c.pixel, camera->nearClipPlane()}, 0.02f, what + " origin");
      for (float distance : {1.0f, 30.0f}) {
        // Only x and y are compared: a perspective ray away from the centre is slanted, so the
        // distance travelled along it is not the depth.
        const glm::vec3 on_ray = camera->WorldToScreenPoint(ray.GetPoint(distance));
        EXPECT_NEAR(on_ray.x, c.pixel.x, 0.05f) << what << " at distance " << distance;
        EXPECT_NEAR(on_ray.y, c.pixel.y, 0.05f) << what << " at distance " << distance;
      }
      if (orthographic) ExpectNear(ray.direction, camera->transform()->forward(), 1e-5f, what + " direction");

      // Viewport coordinates run from 0 to 1 over the screen, so pixel (540, 960) becomes (0.5,
      // 0.5) and must give the same ray.
      const Ray through_viewport = camera->ViewportPointToRay(c.pixel / glm::vec2(1080, 1920));
      ExpectNear(through_viewport.origin, ray.origin, 1e-3f, what + " viewport ray");
      ExpectNear(through_viewport.direction, ray.direction, 1e-5f, what + " viewport ray");
    }
    Object::DestroyImmediate(camera->gameObject());
  }
}

TEST_F(CameraTest, ProjectionPutsRightUpAndAheadWhereAPersonSeesThem) {
  auto* go = GameObject::Create("Cam");
  // From z = -10, points on the plane z = 0 lie at depth 10.
  go->transform()->SetPosition({0, 0, -10});
  auto* camera = go->AddComponent<Camera>();  // looking along +Z, 60 degrees vertically
  ExpectNear(camera->WorldToScreenPoint({0, 0, 0}), {540, 960, 10}, 1e-3f, "straight ahead");
  // The top edge at 10 units is 10 * tan(30 degrees) up; the right edge is that times the aspect.
  const float half_height = 10.0f * std::tan(glm::radians(30.0f));
  ExpectNear(camera->WorldToScreenPoint({0, half_height, 0}), {540, 1920, 10}, 0.05f, "top edge");
  ExpectNear(camera->WorldToScreenPoint({half_height * 1080.0f / 1920.0f, 0, 0}), {1080, 960, 10}, 0.05f,
             "right edge");
  EXPECT_FLOAT_EQ(camera->aspect(), 1080.0f / 1920.0f);

  camera->SetOrthographic(true);
  camera->SetOrthographicSize(4);
  // The orthographic size is half the view's height. With 4, the half width is 4 * 0.5625 = 2.25,
  // so (2.25, -4) is the bottom right corner.
  ExpectNear(camera->WorldToScreenPoint({4 * 1080.0f / 1920.0f, -4, 0}), {1080, 0, 10}, 0.05f, "orthographic corner");
  // y = 2 is half of size 4, giving 960 + 960 / 2 = 1440. The depth is 50 + 10 = 60, yet it does
  // not shrink the offset.
  ExpectNear(camera->WorldToScreenPoint({0, 2, 50}), {540, 1440, 60}, 0.05f, "orthographic ignores distance");

  // A landscape screen widens the view, not the height.
  ASSERT_TRUE(Screen::SetResolution(1920, 1080));
  camera->SetOrthographic(false);
  // The same half_height still reaches the top edge, now at pixel 1080, because the field of view
  // is vertical.
  ExpectNear(camera->WorldToScreenPoint({0, half_height, 0}), {960, 1080, 10}, 0.05f, "top edge, landscape");
}

}  // namespace
}  // namespace sandtray
