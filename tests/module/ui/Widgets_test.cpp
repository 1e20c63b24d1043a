// Event listeners by assignment, the pass-through overlay, nested scroll views, the overscroll
// limit, the button press effects and localized labels, driven through the event system with
// pointer input on simulated frames.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/ui/ButtonEffects.h"
#include "module/ui/Localized.h"
#include "module/ui/ScrollRectOffset.h"
#include "module/ui/ScrollViewNestMove.h"
#include "module/ui/UGUIEventListener.h"
#include "module/ui/UGUIEventPassListener.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "tests/platform/ui/UiFixture.h"

namespace sandtray {
namespace {

class UiWidgetsTest : public testing::UiTest {
 protected:
  // A scroll view whose viewport is `view` (centre, size) on `canvas`, with content `content`
  // (size) placed with its top-left corner at the viewport's top-left.
  struct ScrollView {
    ScrollRect* scroll;
    RectTransform* content;
  };
  // Builds the view and hands back its scroll and content, so tests can add children to the
  // content and read how far it moved. Anchors and pivot all sit at the top-left, which makes (0,
  // 0) the resting position: scrolling down a list raises anchoredPosition.y, and moving on
  // through a pager lowers x. Inertia is off so the content stops with the drag and positions can
  // be compared exactly.
  ScrollView MakeScrollView(GameObject* parent, const std::string& name, glm::vec2 centre, glm::vec2 view,
                            glm::vec2 content_size, bool horizontal, bool vertical) {
    Image* viewport = MakeImage(parent, name, centre, view);
    ScrollRect* scroll = viewport->gameObject()->AddComponent<ScrollRect>();
    GameObject* content = GameObject::CreateUI(name + "Content");
    content->transform()->SetParent(viewport->transform(), false);
    RectTransform* rt = content->rectTransform();
    rt->SetAnchorMin({0, 1});
    rt->SetAnchorMax({0, 1});
    rt->SetPivot({0, 1});
    rt->SetSizeDelta(content_size);
    rt->SetAnchoredPosition({0, 0});
    scroll->SetContent(rt);
    scroll->SetHorizontal(horizontal);
    scroll->SetVertical(vertical);
    scroll->SetInertia(false);
    return {scroll, rt};
  }
};

int Count(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// A handler component is added per event kind, and only when that kind's accessor is called. The
// test relies on this twice: with only a click handler on the cell, drags go up to the ScrollRect,
// and once onDrag() has been touched they stop at the cell.
TEST_F(UiWidgetsTest, ListenerAddsOneHandlerPerKindAskedForSoOtherKindsReachTheScrollView) {
  Canvas* canvas = MakeCanvas("Canvas");
  ScrollView view = MakeScrollView(canvas->gameObject(), "List", {540, 960}, {400, 400}, {400, 1200}, false, true);
  // The cell's 600 units cover the whole 400-unit viewport from the top of the content, so both
  // the click at y 1060 and the drags from y 900 land on it, even after the list has scrolled.
  Image* cell = MakeImage(view.content->gameObject(), "Cell", {200, 900}, {400, 600});
  std::vector<std::string> log;

  UGUIEventListener* listener = UGUIEventListener::Get(cell->gameObject());
  EXPECT_EQ(UGUIEventListener::Get(cell->gameObject()), listener);
  EXPECT_EQ(UGUIEventListener::Get(static_cast<Component*>(cell)), listener);
  listener->onPointerClick() = [&](PointerEventData&) { log.push_back("click"); };
  EXPECT_EQ(cell->gameObject()->GetComponents<UGUIEventListener>().size(), 1u);
  EXPECT_NE(cell->gameObject()->GetComponent<UGUIEventOnPointerClick>(), nullptr);
  EXPECT_EQ(cell->gameObject()->GetComponent<UGUIEventOnDrag>(), nullptr);

  // Only clicks are captured: a drag starting on the cell scrolls the list.
  Click({540, 1060});
  EXPECT_EQ(Count(log, "click"), 1);
  MouseDrag({540, 900}, {540, 1000});
  const float scrolled = view.content->anchoredPosition().y;
  EXPECT_GT(scrolled, 50.0f);

  // Reading onDrag (without assigning) adds its handler: drags from the cell stop reaching the view.
  (void)listener->onDrag();
  EXPECT_NE(cell->gameObject()->GetComponent<UGUIEventOnDrag>(), nullptr);
  MouseDrag({540, 900}, {540, 1000});
  EXPECT_FLOAT_EQ(view.content->anchoredPosition().y, scrolled);

  // An assigned drag callback sees the drags; assigning an empty one keeps swallowing them.
  int drags = 0;
  listener->onDrag() = [&](PointerEventData&) { ++drags; };
  MouseDrag({540, 900}, {540, 1000});
  EXPECT_GT(drags, 0);
  // This clears the callback but leaves the UGUIEventOnDrag component in place, and it is the
  // component that stops the drag from reaching the list.
  listener->onDrag() = nullptr;
  MouseDrag({540, 900}, {540, 1000});
  EXPECT_FLOAT_EQ(view.content->anchoredPosition().y, scrolled);
}

// Goes through the property table instead of the C++ accessor, the route by which a script value
// becomes a callback. Unassigned reads as Null, assigned reads as Function, and the event arrives
// as a single ValueRecord argument.
TEST_F(UiWidgetsTest, ScriptsAssignCallbacksThatReceiveTheEventAsARecord) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* button = MakeImage(canvas->gameObject(), "Button", {540, 960}, {300, 100});
  UGUIEventListener* listener = UGUIEventListener::Get(button->gameObject());
  const PropertyInfo* click = UGUIEventListener::StaticType().FindProperty("onPointerClick");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->Get(listener).kind(), Value::Kind::Null);

  std::vector<Value> received;
  // The span only views the caller's arguments, so they are copied into `received` to be examined
  // after Click returns.
  ValueFunction script = [&](std::span<const Value> args) {
    received.assign(args.begin(), args.end());
    return Value();
  };
  click->Set(listener, Value(script));
  EXPECT_EQ(click->Get(listener).kind(), Value::Kind::Function);
  Click({540, 960});
  ASSERT_EQ(received.size(), 1u);
  const ValueRecord& event = received[0].AsRecord();
  EXPECT_EQ(event.type, "PointerEventData");
  ASSERT_NE(event.Find("pointerPress"), nullptr);
  EXPECT_EQ(event.Find("pointerPress")->AsObject(), button->gameObject());
  EXPECT_EQ(event.Find("position")->AsList().at(0).AsDouble(), 540.0);

  // Nil removes the callback; the handler stays and keeps capturing clicks.
  click->Set(listener, Value());
  received.clear();
  Click({540, 960});
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(click->Get(listener).kind(), Value::Kind::Null);
  EXPECT_NE(button->gameObject()->GetComponent<UGUIEventOnPointerClick>(), nullptr);
}

// Three layers share the click point: Lower, Upper, then a full-canvas overlay made last and so on
// top. The overlay takes the click and passes it on. With only_first it stops at Upper, giving 1
// and 0; without it, the click goes on to Lower too, giving 1 and 1.
TEST_F(UiWidgetsTest, PassListenerForwardsChosenKindsToWhatLiesUnderneath) {
  struct Case {
    bool only_first;
    int upper_clicks;
    int lower_clicks;
  };
  for (Case c : {Case{true, 1, 0}, Case{false, 1, 1}}) {
    SCOPED_TRACE(c.only_first ? "only the first" : "every object underneath");
    Canvas* canvas = MakeCanvas("Canvas");
    int upper = 0, lower = 0, lower_down = 0;
    Image* lower_button = MakeImage(canvas->gameObject(), "Lower", {540, 960}, {300, 100});
    lower_button->gameObject()->AddComponent<Button>()->onClick().AddListener([&] { ++lower; });
    UGUIEventListener::Get(lower_button->gameObject())->onPointerDown() = [&](PointerEventData&) { ++lower_down; };
    Image* upper_button = MakeImage(canvas->gameObject(), "Upper", {540, 960}, {300, 100});
    upper_button->gameObject()->AddComponent<Button>()->onClick().AddListener([&] { ++upper; });
    Image* overlay = MakeImage(canvas->gameObject(), "Overlay", {540, 960}, {1080, 1920});
    auto* pass = overlay->gameObject()->AddComponent<UGUIEventPassListener>();
    pass->eventTypes = {EventKind::PointerClick};
    pass->isOnlyExecuteFirst = c.only_first;

    Click({540, 960});
    EXPECT_EQ(upper, c.upper_clicks);
    EXPECT_EQ(lower, c.lower_clicks);
    // Down is one of the kinds it handles, but not one it was told to forward.
    EXPECT_EQ(lower_down, 0);
    // The callbacks hold references to this pass's counters, and the overlay covers the canvas, so
    // the whole canvas goes before the next case builds its own.
    Object::DestroyImmediate(canvas->gameObject());
    RunFrame();
  }
}

// The drag's direction decides which of two crossed scroll views gets it. At least as much
// sideways as vertical movement goes to the pager: 120 against 40 does, and so does the tie of 100
// against 100, while 30 against 120 stays with the list. In each case the other view must not move
// at all.
TEST_F(UiWidgetsTest, NestedListHandsSidewaysDragsToThePager) {
  struct Case {
    const char* name;
    glm::vec2 move;
    bool pager_moves;
  };
  const Case cases[] = {
      {"sideways", {-120, 40}, true},
      {"exact diagonal", {-100, 100}, true},
      {"upward", {30, 120}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas* canvas = MakeCanvas("Canvas");
    ScrollView pager = MakeScrollView(canvas->gameObject(), "Pager", {540, 960}, {600, 600}, {1800, 600}, true, false);
    // One 600 by 600 list fills the first of the pager's three 600-unit pages, so the drag starts
    // on the list with the pager behind it.
    ScrollView list = MakeScrollView(pager.content->gameObject(), "List", {300, 300}, {600, 600}, {600, 1800}, false, true);
    list.scroll->gameObject()->AddComponent<ScrollViewNestMove>();
    RunFrame();  // Start

    // Every step moves the same way, so the drag's first delta carries its direction.
    m_events->SetPixelDragThreshold(1);
    MouseDrag({540, 960}, glm::vec2(540, 960) + c.move, 4);
    const float pager_x = pager.content->anchoredPosition().x;
    const float list_y = list.content->anchoredPosition().y;
    if (c.pager_moves) {
      EXPECT_LT(pager_x, -50.0f);
      EXPECT_FLOAT_EQ(list_y, 0.0f);
    } else {
      EXPECT_FLOAT_EQ(pager_x, 0.0f);
      EXPECT_GT(list_y, 50.0f);
    }
    // The list scrolls vertically again once the drag ended.
    EXPECT_TRUE(list.scroll->vertical());
    Object::DestroyImmediate(canvas->gameObject());
    RunFrame();
  }
}

// Pulls 60 steps of 8 units, 480 in all, against a limit of 20. The limit stores the content's
// position when the pull first passes it and holds the content there while the pointer goes on.
// Small steps matter: a single big jump would be stored far beyond 20 and miss the -20 to -40
// window checked below.
TEST_F(UiWidgetsTest, OverscrollMeterAndLimitPinTheContentOncePulledPastTheLimit) {
  Canvas* canvas = MakeCanvas("Canvas");
  ScrollView view = MakeScrollView(canvas->gameObject(), "List", {540, 960}, {400, 400}, {400, 1200}, false, true);
  view.scroll->SetMovementType(ScrollRect::MovementType::Elastic);
  auto* meter = view.content->gameObject()->AddComponent<ScrollRectOffset>();
  auto* limit = view.content->gameObject()->AddComponent<ScrollRectContentMoveLimit>();
  limit->top = 20.0f;
  RunFrame();
  EXPECT_EQ(meter->Offset(), glm::vec2(0.0f));

  // Pull the content down past its top, a few units a frame, and keep holding.
  m_events->SetPixelDragThreshold(1);
  MouseDown({540, 960});
  glm::vec2 pointer(540, 960);
  for (int i = 0; i < 60; ++i) {
    pointer.y -= 8;
    MouseMove(pointer);
  }
  ASSERT_TRUE(limit->limitTop.has_value());
  EXPECT_GT(meter->Offset().y, 20.0f);
  // Pinned where the pull first passed 20: the remembered position, not wherever the pointer is.
  EXPECT_EQ(view.content->anchoredPosition(), *limit->limitTop);
  EXPECT_LT(limit->limitTop->y, -20.0f);
  EXPECT_GT(limit->limitTop->y, -40.0f);
  EXPECT_EQ(view.scroll->velocity(), glm::vec2(0.0f));
  EXPECT_FALSE(limit->limitBottom.has_value());
  MouseUp(pointer);
}

TEST_F(UiWidgetsTest, OverscrollMeterWithoutScrollViewReportsOnce) {
  Canvas* canvas = MakeCanvas("Canvas");
  auto* meter = MakeImage(canvas->gameObject(), "Loose", {100, 100}, {10, 10})->gameObject()->AddComponent<ScrollRectOffset>();
  // Several frames, so that an error logged on every update would show up as a count above one.
  RunFrames(3);
  EXPECT_EQ(LinesOf(LogType::Error).size(), 1u);
  EXPECT_TRUE(Logged(LogType::Error, "Can Not Find ScrollRect! Please Check!!"));
  EXPECT_EQ(meter->Offset(), glm::vec2(0.0f));
}

// The offset needs both the press and the pointer over the button, which spans x 390 to 690 and y
// 910 to 1010. Each check is against the position taken before the press: re-entering must give -5
// again, not a stacked -10.
TEST_F(UiWidgetsTest, ButtonOffsetMovesWhilePressedAndOver) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* image = MakeImage(canvas->gameObject(), "Button", {540, 960}, {300, 100});
  image->gameObject()->AddComponent<Button>();
  image->gameObject()->AddComponent<ButtonOffset>();
  RectTransform* rt = image->rectTransform();
  const glm::vec2 home = rt->anchoredPosition();

  MouseMove({540, 960});
  MouseDown({540, 960});
  EXPECT_EQ(rt->anchoredPosition(), home + glm::vec2(0, -5));
  MouseMove({100, 100});  // slide off while pressed
  EXPECT_EQ(rt->anchoredPosition(), home);
  MouseMove({540, 960});  // and back on
  EXPECT_EQ(rt->anchoredPosition(), home + glm::vec2(0, -5));
  MouseUp({540, 960});
  EXPECT_EQ(rt->anchoredPosition(), home);
}

// Each wait outlasts the tween, so the checks see its end values, 0.85 pressed and 1 released.
TEST_F(UiWidgetsTest, ButtonScaleTweensDownOnPressAndBackOnRelease) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* image = MakeImage(canvas->gameObject(), "Button", {540, 960}, {300, 100});
  image->gameObject()->AddComponent<ButtonScale>();
  MouseDown({540, 960});
  RunFrames(6);  // 0.2 s, past the 0.1 s tween
  EXPECT_NEAR(image->transform()->localScale().x, 0.85f, 1e-4f);
  MouseUp({540, 960});
  RunFrames(6);
  EXPECT_NEAR(image->transform()->localScale().x, 1.0f, 1e-4f);
}

// Localization state is static, so a language picked by one test would carry into the next; it is
// reset in Configure and again in TearDown.
class LocalizedTest : public testing::UiTest {
 protected:
  void Configure(EngineSettings& settings) override {
    testing::WriteFile(m_root / "package/Resources/Localization/English.json", R"({"home.title": "Sand tray"})");
    testing::WriteFile(m_root / "package/Resources/Localization/Deutsch.json", R"({"home.title": "Sandkasten"})");
    settings.package_path = (m_root / "package").string();
    Localization::Reset();
  }
  void TearDown() override {
    Localization::Reset();
    UiTest::TearDown();
  }
};

TEST_F(LocalizedTest, LabelTakesItsKeysTextInTheCurrentLanguage) {
  auto make = [](const std::string& key) {
    GameObject* go = GameObject::CreateUI("Label");
    go->AddComponent<Text>();
    auto* localized = go->AddComponent<Localized>();
    localized->key = key;
    // The key is set only after AddComponent, so Awake is called by hand with the key in place.
    localized->Awake();
    return go->GetComponent<Text>();
  };
  EXPECT_EQ(make("home.title")->text(), "Sand tray");
  Localization::SetLanguage("Deutsch");
  EXPECT_EQ(make("home.title")->text(), "Sandkasten");
  EXPECT_EQ(make("missing.key")->text(), "missing.key");
  EXPECT_TRUE(Logged(LogType::Warning, "Key : missing.key is not found! Please check!!"));
}

}  // namespace
}  // namespace sandtray
