// The editor in the frame loop: presses mapped to samples through a ray on the terrain's
// collider, the gates on editing, the tray, the queries, and what scripts and scenes reach.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Application.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "tests/module/terrain/TerrainFixture.h"

namespace sandtray::testing {
namespace {

// Feeds presses and keys through the frame loop and checks which height samples move, then covers
// the tray, the reset, the queries, terrain creation and access by name. MakeScene arranges
// terrain, camera and brush so that a press lands on a known window. ScreenPointOf turns a world
// point into a pointer position, Press holds it there, and the tests compare Changed with Window.
// Changed measures against the tray's plateau, so the tray must be laid out again before each
// separate check. Tests that need neither camera nor input call the script directly.
class MainScriptTest : public TerrainTest {
 protected:
  // The tray's plateau for a terrain of height 600.
  static constexpr float kPlateau = 20.0f / 600.0f;

  // The terrain 64 × 600 × 64 at (100, 0, 200), an orthographic camera looking straight down at
  // it (so a press hits the point below it whatever the heights), a white brush of 3 samples
  // raising by 1/255 × 25.5 = 0.1 a frame, and the first frame run (Start lays out the tray).
  void MakeScene() {
    Input::Install();
    MakeTerrain({.position = {100.0f, 0.0f, 200.0f}});
    GameObject* camera = GameObject::Create("Main Camera");
    // Camera::main() looks the camera up by this tag, and ScreenPointOf depends on it.
    camera->SetTag("MainCamera");
    auto* lens = camera->AddComponent<Camera>();
    lens->SetOrthographic(true);
    // The orthographic size is half the view's height, so the view spans 80 units, from z = 192 to
    // 272, around a terrain that runs from 200 to 264.
    lens->SetOrthographicSize(40.0f);
    // The camera stands over the terrain's centre, 32 units in from its corner on both axes, and
    // above its full height of 600.
    camera->transform()->SetPosition({132.0f, 700.0f, 232.0f});
    camera->transform()->SetEulerAngles({90.0f, 0.0f, 0.0f});
    auto* white = Object::New<Texture2D>(8, 8);
    white->SetPixels32(std::vector<Color32>(64, Color32{255, 255, 255, 255}));
    script->brushTexture = {Ref<Texture2D>(white)};
    script->SetBrush(0);
    script->ChangeBrushSize(3.0f);
    script->AdjustStrength(25.5f);
    script->isTerrain = true;
    RunFrame();
  }

  // Drops the depth that WorldToScreenPoint returns in z. It needs the main camera, so MakeScene
  // has to run first.
  glm::vec2 ScreenPointOf(const glm::vec3& world) const {
    const glm::vec3 p = Camera::main()->WorldToScreenPoint(world);
    return {p.x, p.y};
  }

  // Holds the mouse button (desktop) or a finger (mobile) at `at` for `frames` frames, then
  // lets go.
  void Press(glm::vec2 at, int frames) {
    if (Application::isMobilePlatform()) {
      Input::FeedTouch(3, TouchPhase::Began, at);
      RunFrames(frames);
      // The end carries the same finger id as the beginning, so it closes that touch and not
      // another.
      Input::FeedTouch(3, TouchPhase::Ended, at);
    } else {
      // The pointer is moved before the button goes down, so the press begins at the wanted point.
      Input::FeedMouseMove(at);
      Input::FeedMouseButton(0, true);
      RunFrames(frames);
      Input::FeedMouseButton(0, false);
    }
    // Runs on after the release so that an edit continuing without a press would show up in the
    // heights.
    RunFrames(2);
  }

  // Samples of the terrain that are not at the plateau's height (the ring excepted).
  std::vector<std::pair<int, int>> Changed() const {
    // Rows and columns 1 to 31 leave out the rim, which the tray sets to zero. Samples are listed
    // row by row, the same order as Window, because the two lists are compared element by element.
    std::vector<std::pair<int, int>> out;
    for (int row = 1; row < 32; ++row)
      for (int column = 1; column < 32; ++column)
        if (std::abs(Height(column, row) - kPlateau) > 1e-6f) out.emplace_back(column, row);
    return out;
  }

  // Lists the 3 × 3 samples whose lowest column is x and lowest row is z; the 3 matches the brush
  // size chosen in MakeScene.
  static std::vector<std::pair<int, int>> Window(int x, int z) {
    std::vector<std::pair<int, int>> out;
    for (int row = z; row < z + 3; ++row)
      for (int column = x; column < x + 3; ++column) out.emplace_back(column, row);
    return out;
  }
};

// A press at offset (21.8, 40.2) from the terrain's corner maps, with W = H = 33 samples over 64
// units, to trunc(21.8 / 64 × 33) = 11 and trunc(40.2 / 64 × 33) = 20, less half the brush (1):
// the window's corner is column 10, row 19. (Over 32 intervals the column would be 10 − 1 = 9.)
TEST_F(MainScriptTest, APressOnTheTerrainEditsTheWindowCentredOnItEveryFrameItIsHeld) {
  MakeScene();
  // The camera looks straight down without perspective, so the y given here has no influence on
  // where the press lands.
  const glm::vec2 at = ScreenPointOf({121.8f, 20.0f, 240.2f});
  for (RuntimePlatform platform : {RuntimePlatform::LinuxPlayer, RuntimePlatform::Android}) {
    Application::SetPlatform(platform);
    // Lays the tray out afresh for each platform; otherwise the second round would add to the
    // heights raised in the first.
    script->TaiTerrainHight();
    script->myMessage = "Raise";
    Press(at, 2);
    EXPECT_EQ(Changed(), Window(10, 19)) << RuntimePlatformName(platform);
    // Sample (11, 20) is the middle of the window: 0.0333 + 2 × 0.1 = 0.2333.
    EXPECT_NEAR(Height(11, 20), kPlateau + 0.2f, 1e-5f) << "two frames held, two steps";
  }
  EXPECT_EQ(script->terrainHeightMapWidth, 33);
  EXPECT_EQ(script->GetCurrentTerrain(), terrain);
}

TEST_F(MainScriptTest, NothingIsEditedWhenAGateIsClosedOrThePressMissesTheTerrain) {
  MakeScene();
  const glm::vec2 on_terrain = ScreenPointOf({121.8f, 20.0f, 240.2f});

  // A user-interface panel under the pointer.
  GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  GameObject* canvas = GameObject::CreateUI("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<GraphicRaycaster>();
  GameObject* panel = GameObject::CreateUI("Panel");
  // Passing false keeps the panel's local placement instead of preserving its world position under
  // the new parent.
  panel->transform()->SetParent(canvas->transform(), false);
  RectTransform* rect = panel->rectTransform();
  // With both anchors at the canvas's lower left corner and the pivot in the panel's middle, the
  // anchored position is counted from that corner, as screen points are, and centres the panel on
  // the press.
  rect->SetAnchorMin({0, 0});
  rect->SetAnchorMax({0, 0});
  rect->SetPivot({0.5f, 0.5f});
  rect->SetSizeDelta({200, 200});
  rect->SetAnchoredPosition(on_terrain);
  // The image is the graphic that the raycaster can hit; a bare rectangle would not catch the
  // pointer.
  panel->AddComponent<Image>();
  // The panel starts hidden, so that it blocks only in the rows that show it.
  panel->SetActive(false);

  // Each row closes one gate, expects no edit, and opens it again. The last row has no gate and
  // misses the terrain instead.
  const struct {
    const char* label;
    RuntimePlatform platform;
    std::function<void()> close, open;
    glm::vec2 at;
  } cases[] = {
      {"editing off", RuntimePlatform::LinuxPlayer, [&] { script->isTerrain = false; },
       [&] { script->isTerrain = true; }, on_terrain},
      {"mouse over", RuntimePlatform::LinuxPlayer, [&] { script->IsMouseOver(); }, [&] { script->IsMouseOut(); },
       on_terrain},
      {"mouse on the interface", RuntimePlatform::LinuxPlayer, [&] { panel->SetActive(true); },
       [&] { panel->SetActive(false); }, on_terrain},
      {"finger on the interface", RuntimePlatform::Android, [&] { panel->SetActive(true); },
       [&] { panel->SetActive(false); }, on_terrain},
      {"terrain object named otherwise", RuntimePlatform::LinuxPlayer,
       [&] { terrain->gameObject()->SetName("Ground"); }, [&] { terrain->gameObject()->SetName("Terrain"); },
       on_terrain},
      {"press beside the terrain", RuntimePlatform::LinuxPlayer, [] {}, [] {}, ScreenPointOf({90.0f, 0.0f, 190.0f})},
  };
  // Set once for the whole table: the second press in each row relies on the mode still being in
  // force after TaiTerrainHight.
  script->myMessage = "Raise";
  for (const auto& c : cases) {
    Application::SetPlatform(c.platform);
    script->TaiTerrainHight();
    c.close();
    Press(c.at, 1);
    EXPECT_TRUE(Changed().empty()) << c.label;
    c.open();
    // The repeated press shows that the missing edit came from the closed gate and not from a
    // scene in which nothing could be edited. It aims at the terrain even when the row's own point
    // does not.
    Press(on_terrain, 1);
    EXPECT_EQ(Changed(), Window(10, 19)) << c.label << ": with the gate open again the press edits";
  }
}

TEST_F(MainScriptTest, TheTrayIsAPlateauOfTwentyUnitsWithARimAtZero) {
  for (float height : {600.0f, 300.0f, 20.0f}) {
    MakeTerrain({.size = {64.0f, height, 64.0f}});
    script->TaiTerrainHight();
    int wrong = 0;
    for (int row = 0; row < 33; ++row)
      for (int column = 0; column < 33; ++column) {
        const bool rim = row == 0 || column == 0 || row == 32 || column == 32;
        // Samples are fractions of the terrain's height, so 20 units are 1/30 at 600, 1/15 at 300
        // and the full 1.0 at 20.
        const float expected = rim ? 0.0f : 20.0f / height;
        // The counter is advanced only for a wrong sample, which limits the output to three
        // messages per height.
        if (std::abs(Height(column, row) - expected) > 1e-7f && ++wrong <= 3)
          ADD_FAILURE() << "height " << height << ": (" << column << ", " << row << ") is " << Height(column, row);
      }
    EXPECT_NEAR(data->GetHeight(16, 16), 20.0f, 1e-4f);
    // No frame runs in this test, so the objects must go at once for the next height to start with
    // a fresh script and terrain.
    Object::DestroyImmediate(script->gameObject());
    Object::DestroyImmediate(terrain->gameObject());
  }
  EXPECT_TRUE(Logged(LogType::Log, "=================设置地形高度"));
}

TEST_F(MainScriptTest, ResetClearsToTheConfiguredLayoutAndLaysOutTheTray) {
  MakeTerrain({});
  // Starts away from every height the tray uses, so that samples left over from before the reset
  // would show.
  Fill(0.9f);
  script->ClearTerrainDataOnStart = true;
  script->_hightmapResolution = 65;
  script->_alphamapTextureResolution = 64;
  script->_terrainWidth = 200;
  script->_terrainLength = 100;
  script->_terrainHeight = 400;
  script->myMessage = "Raise";
  script->ResetTerrain();
  EXPECT_EQ(script->myMessage, "");
  EXPECT_EQ(data->heightmapResolution(), 65);
  EXPECT_EQ(data->alphamapResolution(), 64);
  // The size is ordered width, height, length, so the configured length of 100 comes last.
  EXPECT_EQ(data->size(), glm::vec3(200.0f, 400.0f, 100.0f));
  EXPECT_FLOAT_EQ(Height(0, 0), 0.0f);
  // At 33 samples a side (32, 32) was a corner of the rim; at 65 it lies inside, at 20 / 400 =
  // 0.05.
  EXPECT_FLOAT_EQ(Height(32, 32), 20.0f / 400.0f);
  // Column 64 is the new far rim.
  EXPECT_FLOAT_EQ(Height(64, 63), 0.0f);
}

TEST_F(MainScriptTest, WithoutATerrainTheQueriesAreEmptyAndTheTrayDoesNothing) {
  MakeTerrain({});
  EXPECT_EQ(script->GetCurrentTerrainWidth(), 33);
  EXPECT_EQ(script->GetCurrentTerrainHeight(), 33);
  EXPECT_EQ(script->GetTerrainSize(), glm::vec3(64.0f, 600.0f, 64.0f));
  EXPECT_EQ(MainScript::GetTerrainAtObject(terrain->gameObject()), terrain);
  EXPECT_EQ(MainScript::GetTerrainAtObject(script->gameObject()), nullptr);

  // Both references are cleared, while the fixture's own pointer still reaches the terrain for
  // Fill and Heights.
  script->targetTerrain = {};
  script->terrainData = {};
  EXPECT_EQ(script->GetCurrentTerrain(), nullptr);
  EXPECT_EQ(script->GetCurrentTerrainData(), nullptr);
  EXPECT_EQ(script->GetCurrentTerrainWidth(), 0);
  EXPECT_EQ(script->GetTerrainSize(), glm::vec3(0.0f));
  Fill(0.4f);
  script->TaiTerrainHight();
  // This mode needs no brush, so the missing terrain is the only thing left that can stop the
  // edit.
  script->myMessage = "Set Height";
  script->ModifyTerrain(0, 0);
  EXPECT_EQ(Heights(), std::vector<float>(33 * 33, 0.4f));
}

TEST_F(MainScriptTest, AWakeningEditorWithoutATerrainCreatesOneFromItsConfiguration) {
  // The object is active, so the script wakes while it is being added, with no terrain made
  // beforehand.
  auto* lone = GameObject::Create("MainTerrain")->AddComponent<MainScript>();
  ASSERT_NE(lone->GetCurrentTerrain(), nullptr);
  EXPECT_EQ(lone->GetCurrentTerrain()->gameObject()->name(), "Terrain");
  EXPECT_EQ(lone->GetCurrentTerrainWidth(), 1025);
  EXPECT_EQ(lone->GetCurrentTerrainData()->alphamapResolution(), 1024);
  EXPECT_EQ(lone->GetTerrainSize(), glm::vec3(1000.0f, 600.0f, 1000.0f));
  EXPECT_EQ(lone->terrainData.get(), lone->GetCurrentTerrainData()) << "taken when enabled";
}

TEST_F(MainScriptTest, DebugKeysRecenterTheCamera) {
  MakeScene();
  Input::FeedKey(KeyCode::C, true);
  RunFrame();
  Transform* camera = GameObject::Find("Main Camera")->transform();
  // MakeScene left the camera at (132, 700, 232) looking straight down, so both the position and
  // the pitch have to change.
  EXPECT_EQ(camera->position(), glm::vec3(500.0f, 600.0f, -280.0f));
  // Angles are compared with a tolerance because they are recovered from the stored rotation.
  EXPECT_NEAR(camera->eulerAngles().x, 45.0f, 1e-3f);
  EXPECT_NEAR(camera->eulerAngles().y, 0.0f, 1e-3f);
}

TEST_F(MainScriptTest, BrushOutlineFollowsItsPipeline) {
  MakeScene();
  GameObject* outline = GameObject::Create("Outline");
  script->brushOutliner = Ref<GameObject>(outline);
  // The fraction matters: the outline takes the requested 7.5, not a size cut to whole samples.
  script->ChangeBrushSize(7.5f);
  // The long side of 1200 lies along z for URP and along y for HDRP.
  const struct {
    RenderPipeline pipeline;
    glm::vec3 scale;
  } cases[] = {
      {RenderPipeline::URP, {7.5f, 7.5f, 1200.0f}},
      {RenderPipeline::HDRP, {7.5f, 1200.0f, 7.5f}},
      {RenderPipeline::Standard, {1.0f, 1.0f, 1.0f}},  // left alone
  };
  for (const auto& c : cases) {
    // Puts the scale back before each row; otherwise the Standard case would see what the HDRP row
    // left behind.
    outline->transform()->SetLocalScale({1.0f, 1.0f, 1.0f});
    script->setRenderPipeline = c.pipeline;
    RunFrame();
    EXPECT_EQ(outline->transform()->localScale(), c.scale) << static_cast<int>(c.pipeline);
  }
}

// What scenes and scripts see: every field with its value at construction, and operations by name.
TEST_F(MainScriptTest, FieldsAndOperationsAreReachableByName) {
  GameObject* asleep = GameObject::Create("Asleep");
  asleep->SetActive(false);  // so nothing of the lifecycle has run yet
  auto* fresh = asleep->AddComponent<MainScript>();
  const TypeInfo* type = TypeRegistry::Find("MainScript");
  ASSERT_NE(type, nullptr);
  const struct {
    const char* field;
    Value value;
  } defaults[] = {
      {"setRenderPipeline", Value(0)}, {"isTerrain", Value(false)}, {"myMessage", Value("")},
      {"_terrainWidth", Value(1000)}, {"_terrainLength", Value(1000)}, {"_terrainHeight", Value(600)},
      {"_detailResolutionPerPatch", Value(64)}, {"_detailResolution", Value(1024)},
      {"_hightmapResolution", Value(1025)}, {"_alphamapTextureResolution", Value(1024)},
      {"_baseMapTextureResolution", Value(1024)}, {"_baseDetailResolutions", Value(1024)},
      {"flattenHeight", Value(20.0)}, {"mouseOver", Value(false)}, {"brushOutliner", Value(nullptr)},
      {"savedTerrainName", Value("")}, {"savedTerrainAlphaName", Value("")}, {"targetTerrain", Value(nullptr)},
      {"terrainData", Value(nullptr)}, {"AutoSaveTerrainOnExit", Value(false)},
      {"LoadTerrainDataOnStart", Value(false)}, {"ClearTerrainDataOnStart", Value(false)},
      {"Waters", Value(nullptr)}, {"intText", Value(nullptr)}, {"brushSelection", Value(nullptr)},
      {"splatPaintSelection", Value(nullptr)}, {"browseUser", Value(nullptr)},
  };
  for (const auto& d : defaults) {
    const FieldInfo* field = type->FindField(d.field);
    ASSERT_NE(field, nullptr) << d.field;
    EXPECT_EQ(field->Get(fresh), d.value) << d.field;
  }
  // These fields are checked for presence only, with no starting value expected of them.
  for (const char* name : {"brushTexture", "selectedBrush", "selectedSplatPaint", "terrainHeightMapWidth",
                           "terrainHeightMapHeight", "heights", "brush", "splatMap", "brushStrength", "brushSize",
                           "myBrushSize", "myBrushHight", "terrainHeight"})
    EXPECT_NE(type->FindField(name), nullptr) << name;
  for (const char* name :
       {"ResolutionSetter", "GenerateBrush", "ResizeBrush", "ChangeBrushSize", "SetBrush", "SetPaint",
        "AdjustStrength", "AdjustTerrainTarget", "AdjustFlattenTarget", "ModifyTerrain", "CreateTerrain",
        "ClearTerrain", "ResetTerrain", "TaiTerrainHight", "SetEditValues", "GetCurrentTerrain",
        "GetCurrentTerrainData", "GetCurrentTerrainWidth", "GetCurrentTerrainHeight", "GetTerrainSize",
        "GetTerrainAtObject", "GetBrowseCamera", "IsMouseOver", "IsMouseOut", "EndProgram",
        "SaveTerrainDataControl", "LoadTerrainControl"})
    EXPECT_NE(type->FindMethod(name), nullptr) << name;

  // Through the registry, as a script: a 2 × 2 brush raising one window of a small terrain.
  MakeTerrain({});
  // The outer list holds rows and the inner lists columns, so 0.25 and 0.5 form row 0.
  const Value brush_rows(ValueList{Value(ValueList{Value(0.25), Value(0.5)}), Value(ValueList{Value(0.0), Value(1.0)})});
  type->Set(script, "brush", brush_rows);
  // Has to agree with the 2 × 2 grid set above, because a brush of another size edits nothing.
  type->Set(script, "brushSize", Value(2));
  type->Set(script, "myMessage", Value("Raise"));
  const Value strength[] = {Value(0.5)};
  type->Invoke(script, "AdjustStrength", strength);
  // The arguments are column, then row, of the window's lowest corner.
  const Value corner[] = {Value(6), Value(8)};
  type->Invoke(script, "ModifyTerrain", corner);
  // The map starts at 0 and each sample gains element × strength: 0.25 × 0.5 = 0.125 here, and 1.0
  // × 0.5 = 0.5 at (7, 9).
  EXPECT_FLOAT_EQ(Height(6, 8), 0.125f);
  EXPECT_FLOAT_EQ(Height(7, 8), 0.25f);
  EXPECT_FLOAT_EQ(Height(6, 9), 0.0f);
  EXPECT_FLOAT_EQ(Height(7, 9), 0.5f);
  // After the edit, heights holds the edited window, again as rows of columns. The numbers are
  // sums of powers of two, so they survive the change between float and double and can be compared
  // exactly.
  const Value window = type->Get(script, "heights");
  EXPECT_EQ(window, Value(ValueList{Value(ValueList{Value(0.125), Value(0.25)}),
                                    Value(ValueList{Value(0.0), Value(0.5)})}));
}

}  // namespace
}  // namespace sandtray::testing
