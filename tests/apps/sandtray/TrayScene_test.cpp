// The sand-tray demo scene with its sculpting timeline, on the simulated clock: the timeline must
// leave a hill, a valley, a painted path and a plateau, bring the camera home, and save a pair
// that a fresh tray loads back exactly.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/sandtray/ProgramTypes.h"
#include "apps/sandtray/TrayDirector.h"
#include "module/ModuleTypes.h"
#include "module/terrain/CameraControl.h"
#include "module/terrain/MainScript.h"
#include "platform/host/HostChannel.h"
#include "platform/input/InputTimeline.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Application.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/Transform.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainData.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

class TraySceneTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    RegisterModuleTypes();
    RegisterProgramTypes();
    EngineTest::SetUp();
    Input::Install();
    HostChannel::Install();
    HostChannel::SetHostCallback([this](const std::string& text) { m_messages.push_back(text); });
  }

  TerrainData* LoadTray() {
    EXPECT_TRUE(SceneManager::LoadScene("SandTray"));
    RunFrame();
    MainScript* editor = GameObject::Find("MainTerrain")->GetComponent<MainScript>();
    Terrain* terrain = editor ? editor->GetCurrentTerrain() : nullptr;
    return terrain ? terrain->terrainData() : nullptr;
  }

  // Heights in world units and the weight of one layer, at a point of the tray given in world
  // units from its corner.
  static float HeightAt(const TerrainData& data, float x, float z) {
    return data.GetInterpolatedHeight(x / data.size().x, z / data.size().z);
  }
  static float WeightAt(const TerrainData& data, float x, float z, int layer) {
    const int a = data.alphamapResolution();
    const int column = std::clamp(static_cast<int>(x / data.size().x * a), 0, a - 1);
    const int row = std::clamp(static_cast<int>(z / data.size().z * a), 0, a - 1);
    return data.GetAlphamaps(column, row, 1, 1)[static_cast<std::size_t>(layer)];
  }
  struct Region {
    float x0, z0, x1, z1;  // world units from the tray's corner
  };
  // The lowest and highest height in a region, and the area (square units) whose height is
  // within 0.05 units of `level`.
  struct Relief {
    float low = 1e9f, high = -1e9f, areaAtLevel = 0.0f;
  };
  static Relief ReliefOf(const TerrainData& data, Region region, float level) {
    Relief relief;
    const glm::vec3 step = data.heightmapScale();
    const int r = data.heightmapResolution();
    for (int row = 0; row < r; ++row)
      for (int column = 0; column < r; ++column) {
        const float x = column * step.x, z = row * step.z;
        if (x < region.x0 || x > region.x1 || z < region.z0 || z > region.z1) continue;
        const float h = data.GetHeight(column, row);
        relief.low = std::min(relief.low, h);
        relief.high = std::max(relief.high, h);
        if (std::abs(h - level) <= 0.05f) relief.areaAtLevel += step.x * step.z;
      }
    return relief;
  }

  std::vector<std::string> m_messages;
};

TEST_F(TraySceneTest, TheSculptingTimelineShapesTheTrayAndTheSavedPairLoadsBackExactly) {
  TerrainData* data = LoadTray();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->alphamapLayers(), 4);
  const float base = HeightAt(*data, 225, 225);
  EXPECT_NEAR(base, 20.0f, 1e-3f) << "a fresh tray is a plateau 20 units high";

  InputTimeline timeline;
  std::string error;
  ASSERT_TRUE(timeline.Load(fs::path(SANDTRAY_SOURCE_DIR) / "content/timelines/sculpt-tray.json", error)) << error;
  timeline.Play();
  RunFrames(static_cast<int>(std::ceil(timeline.duration() * 30)) + 30);
  EXPECT_FALSE(timeline.playing());

  // The parts of the tray the timeline's presses land on (world units from its corner).
  EXPECT_GT(ReliefOf(*data, {40, 60, 220, 260}, 0).high, 60.0f) << "a hill";
  EXPECT_LT(ReliefOf(*data, {250, 60, 400, 220}, 0).low, 10.0f) << "a valley";
  const Relief plateau = ReliefOf(*data, {80, 270, 260, 440}, 70.0f);
  EXPECT_LE(plateau.high, 70.01f) << "flattening never overshoots";
  EXPECT_GT(plateau.areaAtLevel, 1000.0f) << "a plateau's flat top at 70";
  // The path, at its corners and between them: pebbles all along.
  const glm::vec2 path[] = {{420, 120}, {400, 170}, {380, 220}, {360, 260}, {340, 300}, {315, 350}, {290, 400}};
  for (const glm::vec2& p : path) EXPECT_GT(WeightAt(*data, p.x, p.y, 2), 0.9f) << "path at " << p.x << ", " << p.y;
  EXPECT_EQ(WeightAt(*data, 60, 400, 0), 1.0f) << "away from the path the sand is untouched";
  EXPECT_NEAR(HeightAt(*data, 60, 400), base, 1e-4f) << "and so is its height";

  Camera* camera = Camera::main();
  ASSERT_NE(camera, nullptr);
  const glm::vec3 home = camera->transform()->position();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(home[i], CameraControl::kHomePosition[i], 1e-3f) << "camera axis " << i;
  EXPECT_EQ(camera->orthographicSize(), CameraControl::kHomeSize);

  // The host heard the saved folder's name; both files are in it.
  const auto saved = std::find_if(m_messages.begin(), m_messages.end(),
                                  [](const std::string& m) { return m.rfind("tray:saved ", 0) == 0; });
  ASSERT_NE(saved, m_messages.end());
  const std::string folder = saved->substr(11);
  const fs::path dir = fs::path(Application::persistentDataPath()) / folder;
  const auto r = static_cast<std::uintmax_t>(data->heightmapResolution());
  const auto a = static_cast<std::uintmax_t>(data->alphamapResolution());
  EXPECT_EQ(fs::file_size(dir / (folder + ".base")), r * r * 4);
  EXPECT_EQ(fs::file_size(dir / (folder + "Alpha.base")), a * a * 4 * 4);

  const std::vector<float> heights = data->heights(), weights = data->alphamaps();
  TerrainData* fresh = LoadTray();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->heights(), heights) << "the fresh tray starts flat";
  GameObject::Find("Director")->SendMessage("LoadTray", std::string(folder));
  RunFrames(3);
  EXPECT_EQ(fresh->heights(), heights);
  EXPECT_EQ(fresh->alphamaps(), weights);
  EXPECT_NE(std::find(m_messages.begin(), m_messages.end(), "tray:loaded " + folder), m_messages.end());
}

}  // namespace
}  // namespace sandtray
