// Meshes of graphics, canvas layout over the screen, and hit areas that follow the layout.
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include "platform/assets/Sprite.h"
#include "platform/assets/Texture2D.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/GraphicRegistry.h"
#include "platform/ui/RawImage.h"
#include "tests/platform/ui/UiFixture.h"

namespace sandtray {

// A filled polygon fanned around the centre, one triangle per side, as a chart widget draws
// itself: corner i at `radius * values[i]` along angle i.
class FanGraphic : public Graphic {
  SANDTRAY_TYPE(FanGraphic, Graphic)

 public:
  // The mesh depends on m_values, so a change has to mark the vertices dirty; otherwise the cached
  // mesh would go on showing the old polygon.
  void SetValues(std::vector<float> values) {
    m_values = std::move(values);
    SetVerticesDirty();
  }
  // Counts runs of OnPopulateMesh, which lets a test tell a rebuilt mesh from a cached one.
  int populated = 0;
  // A plain field that marks nothing dirty: set it first and call SetValues after it, so that the
  // rebuild sees it.
  bool corrupt = false;  // names a vertex that does not exist

 protected:
  void OnPopulateMesh(VertexHelper& vh) override {
    ++populated;
    // The triangle indices below count from vertex 0, so the helper has to be empty before the
    // first vertex goes in.
    vh.Clear();
    const int n = static_cast<int>(m_values.size());
    // The index wraps, so corner(n) is corner 0 and the last side closes the polygon. With no
    // values the loop below never runs, and the modulo by zero is not reached.
    auto corner = [&](int i) {
      float a = glm::two_pi<float>() * static_cast<float>(i % n) / static_cast<float>(n);
      return glm::vec3(std::cos(a), std::sin(a), 0.0f) * (100.0f * m_values[static_cast<std::size_t>(i % n)]);
    };
    // Sides share no vertices: side i owns 3i (centre), 3i + 1 (corner i) and 3i + 2 (corner i +
    // 1). Five values therefore give 15 vertices and 15 indices.
    for (int i = 0; i < n; ++i) {
      vh.AddVert({0, 0, 0}, color(), {0, 0});
      vh.AddVert(corner(i), color(), {0, 0});
      vh.AddVert(corner(i + 1), color(), {0, 0});
      vh.AddTriangle(3 * i, 3 * i + 1, 3 * i + 2);
    }
    // Valid indices end at 3n - 1, so 3n is the first one past the end: 18 for six values.
    if (corrupt) vh.AddTriangle(0, 1, 3 * n);
  }

 private:
  std::vector<float> m_values;
};
SANDTRAY_REGISTER(FanGraphic) {}

namespace {

class GraphicsTest : public testing::UiTest {};

TEST_F(GraphicsTest, DefaultMeshIsTheRectangleAsOneQuad) {
  Canvas* canvas = MakeCanvas("Canvas");
  GameObject* go = MakeChild(canvas->gameObject(), "Quad", {540, 960}, {200, 100});
  // Vertices are relative to the pivot. A quarter of 200 lies to its left, so x runs from -50 to
  // 150, while y runs from -50 to 50.
  go->rectTransform()->SetPivot({0.25f, 0.5f});
  Graphic* g = go->AddComponent<Graphic>();
  g->SetColor({1, 0, 0, 0.5f});
  const UIMesh& mesh = g->mesh();
  ASSERT_EQ(mesh.vertices.size(), 4u);
  EXPECT_EQ(mesh.vertices[0], glm::vec3(-50, -50, 0));
  EXPECT_EQ(mesh.vertices[1], glm::vec3(-50, 50, 0));
  EXPECT_EQ(mesh.vertices[2], glm::vec3(150, 50, 0));
  EXPECT_EQ(mesh.vertices[3], glm::vec3(150, -50, 0));
  // Vertices go bottom-left, top-left, top-right, bottom-right, and the two triangles share the
  // diagonal from 0 to 2.
  EXPECT_EQ(mesh.uv, (std::vector<glm::vec2>{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  EXPECT_EQ(mesh.triangles, (std::vector<int>{0, 1, 2, 2, 3, 0}));
  for (const Color& c : mesh.colors) EXPECT_EQ(c, (Color{1, 0, 0, 0.5f}));

  g->SetAlpha(0.25f);  // marks the vertices dirty
  EXPECT_TRUE(g->verticesDirty());
  EXPECT_FLOAT_EQ(g->mesh().colors[0].a, 0.25f);
  go->rectTransform()->SetSizeDelta({400, 100});  // a new size rebuilds on request
  // The pivot stays at a quarter of the width, so the right edge is at 0.75 * 400 = 300.
  EXPECT_EQ(g->mesh().vertices[2], glm::vec3(300, 50, 0));
}

TEST_F(GraphicsTest, CustomMeshIsBuiltAtTheEndOfTheFrameWhenDirty) {
  Canvas* canvas = MakeCanvas("Canvas");
  auto* fan = MakeChild(canvas->gameObject(), "Fan", {540, 960}, {200, 200})->AddComponent<FanGraphic>();
  fan->SetValues({1, 1, 1, 1, 0.5f});
  RunFrame();
  // The first frame may build more than once, so later checks compare with this count and not with
  // 1.
  const int after_first = fan->populated;
  EXPECT_GE(after_first, 1);
  EXPECT_FALSE(fan->verticesDirty());
  RunFrames(3);
  EXPECT_EQ(fan->populated, after_first) << "nothing changed: no rebuild";

  const UIMesh& mesh = fan->mesh();
  ASSERT_EQ(mesh.vertices.size(), 15u);
  EXPECT_EQ(mesh.triangles.size(), 15u);
  // Corner 4 (value 0.5) lies half way to its marker.
  EXPECT_NEAR(glm::length(mesh.vertices[13]), 50.0f, 1e-3f);
  // Vertex 1 is corner 0 with value 1, at the full radius of 100. Vertex 13 above is 3 * 4 + 1,
  // the first corner of side 4.
  EXPECT_NEAR(glm::length(mesh.vertices[1]), 100.0f, 1e-3f);

  fan->SetValues({1, 1, 1, 1, 1, 1});
  RunFrame();
  // One change of values costs exactly one rebuild, even though mesh() was also read in between.
  EXPECT_EQ(fan->populated, after_first + 1);
  EXPECT_EQ(fan->mesh().vertices.size(), 18u);
}

TEST_F(GraphicsTest, BadTriangleIndexIsLoggedAndThePreviousMeshStays) {
  Canvas* canvas = MakeCanvas("Canvas");
  auto* fan = MakeChild(canvas->gameObject(), "Fan", {540, 960}, {200, 200})->AddComponent<FanGraphic>();
  fan->SetValues({1, 1, 1, 1, 1});
  // Reading mesh() builds it on request without a frame, which leaves a good five-sided mesh to
  // fall back on.
  ASSERT_EQ(fan->mesh().vertices.size(), 15u);
  fan->corrupt = true;
  fan->SetValues({1, 1, 1, 1, 1, 1});
  RunFrame();
  EXPECT_TRUE(Logged(LogType::Exception, "names vertex 18, but there are 18 vertices"));
  // Six sides would have given 18 vertices; 15 shows that the failed build replaced nothing.
  EXPECT_EQ(fan->mesh().vertices.size(), 15u);
}

TEST_F(GraphicsTest, ImageFillsAndMapsItsSprite) {
  Canvas* canvas = MakeCanvas("Canvas");
  auto* texture = Object::New<Texture2D>(128, 64);
  // The sprite takes x from 32 to 64 of a texture 128 wide, so u runs from 0.25 to 0.5. It has the
  // full height, so v runs from 0 to 1.
  Sprite* sprite = Sprite::Create(texture, {32, 0, 32, 64});
  ASSERT_NE(sprite, nullptr);
  Image* image = MakeImage(canvas->gameObject(), "Bar", {540, 960}, {200, 100});
  image->SetSprite(sprite);
  EXPECT_EQ(image->mesh().uv, (std::vector<glm::vec2>{{0.25f, 0}, {0.25f, 1}, {0.5f, 1}, {0.5f, 0}}));

  image->SetType(Image::Type::Filled);
  // A quarter of the 200 width is 50, so the quad covers x from -100 to -50. The texture is cut by
  // the same share, not squeezed: u ends at 0.25 + 0.0625 = 0.3125.
  image->SetFillAmount(0.25f);
  EXPECT_EQ(image->mesh().vertices[0], glm::vec3(-100, -50, 0));
  EXPECT_EQ(image->mesh().vertices[2], glm::vec3(-50, 50, 0));
  EXPECT_FLOAT_EQ(image->mesh().uv[2].x, 0.25f + 0.25f * 0.25f);
  // Origin 1 fills from the right edge, so the same 50 units now start at x = 50.
  image->SetFillOrigin(1);
  EXPECT_EQ(image->mesh().vertices[0], glm::vec3(50, -50, 0));
  // Amounts below zero are clamped to 0, and an empty fill yields no vertices at all, not a quad
  // of zero width.
  image->SetFillAmount(-3);
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.0f);
  EXPECT_TRUE(image->mesh().vertices.empty());
  // NaN compares false with any bound, so it needs a check of its own besides the clamp.
  image->SetFillAmount(std::nanf(""));
  EXPECT_TRUE(Logged(LogType::Error, "fill amount is not a number"));

  // A 1:2 sprite kept at its aspect in a 200 x 100 rectangle: 50 wide, centred by the pivot.
  image->SetType(Image::Type::Simple);
  image->SetPreserveAspect(true);
  EXPECT_EQ(image->mesh().vertices[0], glm::vec3(-25, -50, 0));
  EXPECT_EQ(image->mesh().vertices[2], glm::vec3(25, 50, 0));
}

TEST_F(GraphicsTest, RawImageShowsItsUvRect) {
  Canvas* canvas = MakeCanvas("Canvas");
  auto* raw = MakeChild(canvas->gameObject(), "Raw", {540, 960}, {100, 100})->AddComponent<RawImage>();
  // The rectangle is x, y, width, height, so u runs from 0.5 to 1 and v from 0.25 to 0.75.
  raw->SetUVRect({0.5f, 0.25f, 0.5f, 0.5f});
  EXPECT_EQ(raw->mesh().uv, (std::vector<glm::vec2>{{0.5f, 0.25f}, {0.5f, 0.75f}, {1, 0.75f}, {1, 0.25f}}));
}

TEST_F(GraphicsTest, CanvasGroupsCombineDownTheHierarchy) {
  Canvas* canvas = MakeCanvas("Canvas");
  GameObject* outer = MakeChild(canvas->gameObject(), "Outer", {540, 960}, {400, 400});
  GameObject* inner = MakeChild(outer, "Inner", {200, 200}, {200, 200});
  GameObject* leaf = MakeChild(inner, "Leaf", {100, 100}, {100, 100});
  auto* a = outer->AddComponent<CanvasGroup>();
  auto* b = inner->AddComponent<CanvasGroup>();
  a->SetAlpha(0.5f);
  b->SetAlpha(0.5f);
  a->SetInteractable(false);
  // Alphas multiply down the hierarchy, 0.5 * 0.5 = 0.25, while one group that is not interactable
  // is enough to switch off everything below it.
  EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.25f);
  EXPECT_FALSE(CanvasGroup::EffectiveInteractable(leaf));
  // The outer group drops out for the leaf, which leaves the inner alpha of 0.5 and the inner
  // interactable flag.
  b->SetIgnoreParentGroups(true);
  EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.5f);
  EXPECT_TRUE(CanvasGroup::EffectiveInteractable(leaf));
  // Disabling the inner group also cancels its request to ignore parents, so the 0.5 below now
  // comes from the outer group.
  b->SetEnabled(false);
  EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.5f) << "a disabled group does not count";
  a->SetAlpha(7);
  EXPECT_FLOAT_EQ(a->alpha(), 1.0f);
}

// ---- layout ----

TEST_F(GraphicsTest, RootCanvasCoversTheScreenInInterfaceUnits) {
  Canvas* canvas = MakeCanvas("Root");
  RectTransform* rt = canvas->rectTransform();
  EXPECT_EQ(rt->rect().size(), glm::vec2(1080, 1920));
  canvas->SetScaleFactor(2.0f);
  EXPECT_EQ(rt->rect().size(), glm::vec2(540, 960)) << "the screen in interface units";
  // World corners stay in screen pixels whatever the scale factor: 540 x 960 units at scale 2
  // still reach 1080 x 1920.
  auto corners = rt->GetWorldCorners();
  EXPECT_NEAR(corners[0].x, 0, 1e-3f);
  EXPECT_NEAR(corners[2].x, 1080, 1e-3f);
  EXPECT_NEAR(corners[2].y, 1920, 1e-3f);

  // A child anchored to the top-right corner moves with the screen size.
  Image* badge = MakeImage(canvas->gameObject(), "Badge", {0, 0}, {50, 50});
  badge->rectTransform()->SetAnchorMin({1, 1});
  badge->rectTransform()->SetAnchorMax({1, 1});
  // The badge is 50 units square with a centred pivot, so it touches the corner. At scale 2 its
  // centre is 50 pixels in from each edge: (1030, 1870) on a 1080 x 1920 screen.
  badge->rectTransform()->SetAnchoredPosition({-25, -25});
  RunFrame();
  EXPECT_EQ(HitNames({1030, 1870}), std::vector<std::string>{"Badge"});
  ASSERT_TRUE(Screen::SetResolution(1920, 1080));
  RunFrame();
  // 1920 x 1080 pixels at scale 2 are 960 x 540 units, and the badge centre moves to (1870, 1030).
  EXPECT_EQ(rt->rect().size(), glm::vec2(960, 540));
  EXPECT_TRUE(HitNames({1030, 1870}).empty());
  EXPECT_EQ(HitNames({1870, 1030}), std::vector<std::string>{"Badge"});

  EXPECT_FALSE(Screen::SetResolution(0, 100));
  EXPECT_TRUE(Logged(LogType::Error, "0 x 100 is not a screen size"));
  // A scale of zero is refused and the earlier value of 2 is kept.
  canvas->SetScaleFactor(0);
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.0f);
}

TEST_F(GraphicsTest, TheScreenAndTheSortingLayersStartAfreshWithEveryEngineRun) {
  ASSERT_TRUE(Screen::SetResolution(1920, 1080));
  ASSERT_TRUE(Screen::SetDpi(320.0f));
  ASSERT_TRUE(Screen::SetOrientation(ScreenOrientation::LandscapeLeft));
  ASSERT_TRUE(SortingLayer::Add("Popups"));
  EXPECT_FALSE(Screen::SetOrientation(static_cast<ScreenOrientation>(9)));
  EXPECT_TRUE(Logged(LogType::Error, "9 is not an orientation"));
  // Requests in the enumeration that are not orientations the screen can take.
  EXPECT_FALSE(Screen::SetOrientation(ScreenOrientation::Unknown));
  EXPECT_TRUE(Logged(LogType::Error, "0 is not an orientation"));
  EXPECT_FALSE(Screen::SetOrientation(ScreenOrientation::AutoRotation));
  EXPECT_TRUE(Logged(LogType::Error, "5 is not an orientation"));
  EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
  // Taken after the accepted changes, so that only the reset done by stopping the engine can raise
  // the version past it.
  const std::uint64_t before = Screen::version();

  auto expect_defaults = [](const char* when) {
    // Adds the phase to failure messages, since the same checks run twice.
    SCOPED_TRACE(when);
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    EXPECT_EQ(Screen::dpi(), 160.0f);
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
    EXPECT_EQ(SortingLayer::layers(), std::vector<std::string>{SortingLayer::kDefault});
  };
  Engine::Stop();
  expect_defaults("after the engine stopped");
  // The version has to grow across a reset and not return to its start, or a layout comparing
  // versions could miss the change.
  EXPECT_GT(Screen::version(), before) << "layouts see the change";
  // Changes made while no engine runs must not leak into the next run, so Start has to reset the
  // state as well as Stop.
  ASSERT_TRUE(Screen::SetResolution(640, 480));
  ASSERT_TRUE(SortingLayer::Add("Between"));
  Engine::Start(EngineSettings{});
  expect_defaults("in the next engine run");
}

// An aggregate filled by position in the table below, so the order of the fields must match the
// order of the braces there.
struct HitAreaCase {
  const char* name;
  glm::vec2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
  glm::vec3 euler;
  glm::vec3 scale;
  glm::vec2 parentShift;  // the parent panel's own anchored position
};

// Joins the interface fixture, with its canvas and hit helpers, to the parameter support that
// TEST_P needs.
class HitArea : public GraphicsTest, public ::testing::WithParamInterface<HitAreaCase> {};

// The hit area is the rectangle RectTransform lays out: inside each edge is a hit, just
// outside is not.
TEST_P(HitArea, MatchesTheLaidOutCorners) {
  const HitAreaCase& c = GetParam();
  Canvas* canvas = MakeCanvas("Canvas");
  GameObject* panel = MakeChild(canvas->gameObject(), "Panel", {540, 960}, {600, 800});
  panel->rectTransform()->SetAnchoredPosition(glm::vec2(540, 960) + c.parentShift);
  // A scaled parent makes the test cover the whole chain of transforms and not just the target's
  // own values.
  panel->transform()->SetLocalScale({1.5f, 1.5f, 1});
  // Built by hand because MakeChild fixes the anchors and the pivot, which are what the cases
  // vary.
  GameObject* go = GameObject::CreateUI("Target");
  go->transform()->SetParent(panel->transform(), false);
  RectTransform* rt = go->rectTransform();
  rt->SetAnchorMin(c.anchorMin);
  rt->SetAnchorMax(c.anchorMax);
  rt->SetPivot(c.pivot);
  rt->SetAnchoredPosition(c.anchored);
  rt->SetSizeDelta(c.sizeDelta);
  rt->SetLocalEulerAngles(c.euler);
  rt->SetLocalScale(c.scale);
  // Only the target carries a graphic. The panel has none, so a point outside the target can
  // expect an empty hit list.
  go->AddComponent<Image>();
  RunFrame();

  std::array<glm::vec3, 4> w = rt->GetWorldCorners();
  // The middle of a diagonal is the centre of the rectangle wherever the pivot is, and also when
  // it is turned.
  glm::vec2 centre = (glm::vec2(w[0]) + glm::vec2(w[2])) * 0.5f;
  EXPECT_EQ(HitNames(centre), std::vector<std::string>{"Target"});
  for (int i = 0; i < 4; ++i) {
    // Edge i joins corner i to the next one; the modulo joins corner 3 back to corner 0.
    glm::vec2 mid = (glm::vec2(w[i]) + glm::vec2(w[(i + 1) % 4])) * 0.5f;
    glm::vec2 out = glm::normalize(mid - centre);
    // Testing two pixels to either side keeps rounding at the edge itself out of the result.
    EXPECT_EQ(HitNames(mid - out * 2.0f), std::vector<std::string>{"Target"}) << "inside edge " << i;
    EXPECT_TRUE(HitNames(mid + out * 2.0f).empty()) << "outside edge " << i;
  }
}

// With stretched anchors the size delta is added to the parent's size: 600 x 800 with (-100, -300)
// gives 500 x 500, which the panel's scale turns into 750 x 750 pixels. Case names become part of
// the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HitArea,
    ::testing::Values(
        HitAreaCase{"CentredBox", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 60}, {0, 0, 0}, {1, 1, 1}, {0, 0}},
        HitAreaCase{"StretchedWithMargins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {10, -20}, {-100, -300}, {0, 0, 0}, {1, 1, 1},
                    {30, -40}},
        HitAreaCase{"CornerPivotAndScale", {0, 1}, {0, 1}, {0, 1}, {40, -40}, {120, 80}, {0, 0, 0}, {2, 0.5f, 1},
                    {-100, 200}},
        HitAreaCase{"TurnedInThePlane", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.2f, 0.7f}, {30, 30}, {160, 60}, {0, 0, 30},
                    {1, 1, 1}, {0, 0}},
        HitAreaCase{"TiltedBackAndTurned", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {50, 0, 20},
                    {1, 1, 1}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphicsTest, HitAreaFollowsChangesAndIsNotRebuiltWhenNothingChanged) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* image = MakeImage(canvas->gameObject(), "Moving", {200, 200}, {100, 100});
  GameObject* world = GameObject::Create("WorldObject");
  RunFrame();
  EXPECT_EQ(HitNames({200, 200}), std::vector<std::string>{"Moving"});
  // Read after a hit query, so a list built on first use is already counted.
  const auto builds = GraphicRegistry::buildCount();
  world->transform()->SetPosition({5, 5, 5});  // a 3D object moving leaves the hit list alone
  RunFrames(3);
  EXPECT_EQ(HitNames({200, 200}), std::vector<std::string>{"Moving"});
  EXPECT_EQ(GraphicRegistry::buildCount(), builds);

  image->rectTransform()->SetAnchoredPosition({800, 800});
  // No frame runs between the change and the query, so the query itself has to notice that the
  // list is out of date.
  EXPECT_TRUE(HitNames({200, 200}).empty());
  EXPECT_EQ(HitNames({800, 800}), std::vector<std::string>{"Moving"});
  image->gameObject()->SetActive(false);
  EXPECT_TRUE(HitNames({800, 800}).empty());
  // Each switch is put back before the next is tried, so every empty result has a single cause.
  image->gameObject()->SetActive(true);
  image->SetRaycastTarget(false);
  EXPECT_TRUE(HitNames({800, 800}).empty());
  image->SetRaycastTarget(true);
  Object::DestroyImmediate(image->gameObject());
  EXPECT_TRUE(HitNames({800, 800}).empty());
}

}  // namespace
}  // namespace sandtray
