// Which object receives which pointer event: routing through the hierarchy, scroll views,
// canvas groups, sorting across canvases, ray-cast order and handler failures.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/ExecuteEvents.h"
#include "platform/ui/ScrollRect.h"
#include "tests/platform/ui/UiFixture.h"

namespace sandtray {

namespace {
// Shared by the probes of this file and filled in the order the events arrive, as entries such as
// "Button:begin". It outlives a single test, so it has to be cleared between tests.
std::vector<std::string> g_log;
// Uses the object's name and not the component's, so two probes on one object write under the same
// name and differ only by the kind of event.
void Note(const Component* c, const char* kind) { g_log.push_back(c->gameObject()->name() + ":" + kind); }
// Counts exact matches of a whole entry, for tests where the number of events matters and their
// order does not.
int Count(const std::string& entry) { return static_cast<int>(std::count(g_log.begin(), g_log.end(), entry)); }
}  // namespace

// Handles clicks only.
class ClickProbe : public Behaviour, public IPointerClickHandler {
  SANDTRAY_TYPE(ClickProbe, Behaviour)

 public:
  void OnPointerClick(PointerEventData&) override { Note(this, "click"); }
};
SANDTRAY_REGISTER(ClickProbe) {}

// Handles the drag sequence and drops.
class DragProbe : public Behaviour,
                  public IInitializePotentialDragHandler,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IEndDragHandler,
                  public IDropHandler {
  SANDTRAY_TYPE(DragProbe, Behaviour)

 public:
  void OnInitializePotentialDrag(PointerEventData&) override { Note(this, "init"); }
  void OnBeginDrag(PointerEventData&) override { Note(this, "begin"); }
  void OnDrag(PointerEventData&) override { Note(this, "drag"); }
  void OnEndDrag(PointerEventData&) override { Note(this, "end"); }
  void OnDrop(PointerEventData&) override { Note(this, "drop"); }
};
SANDTRAY_REGISTER(DragProbe) {}

// Hover and press.
class HoverProbe : public Behaviour,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
  SANDTRAY_TYPE(HoverProbe, Behaviour)

 public:
  void OnPointerEnter(PointerEventData&) override { Note(this, "enter"); }
  void OnPointerExit(PointerEventData&) override { Note(this, "exit"); }
  void OnPointerDown(PointerEventData&) override { Note(this, "down"); }
  void OnPointerUp(PointerEventData&) override { Note(this, "up"); }
};
SANDTRAY_REGISTER(HoverProbe) {}

// Fails on purpose in the middle of a dispatch, to show that one broken handler does not take the
// others down.
class ThrowingClick : public Behaviour, public IPointerClickHandler {
  SANDTRAY_TYPE(ThrowingClick, Behaviour)

 public:
  void OnPointerClick(PointerEventData&) override {
    // Noted before the throw, so the log proves that the handler was reached.
    Note(this, "throw");
    throw std::runtime_error("handler failed on purpose");
  }
};
SANDTRAY_REGISTER(ThrowingClick) {}

namespace {

// Base of the suites in this file; it makes each test start with an empty event log.
class EventRoutingTest : public testing::UiTest {
 protected:
  // The base set-up runs first and the log is cleared last, so anything noted on the way is
  // dropped as well.
  void SetUp() override {
    UiTest::SetUp();
    g_log.clear();
  }
};

// ---- a button inside a scroll view ----

// A vertical list: viewport 400 x 600 at the screen centre, content 400 x 1600 pinned to the
// viewport's top, and a button (an image with a Button) inside the content.
struct ScrollScene {
  ScrollRect* scroll;
  RectTransform* content;
  Button* button;
  GameObject* buttonObject;
  int clicks = 0;
};

// Builds the list by hand and fixes its scroll behaviour so that the distance scrolled can be
// predicted. The content is 1600 high in a viewport of 600, which leaves 1000 units to scroll, far
// more than the gestures use, so clamping never cuts a result short.
ScrollScene MakeScrollScene(testing::UiTest& t, Canvas* canvas) {
  ScrollScene s{};
  GameObject* view = testing::UiTest::MakeChild(canvas->gameObject(), "View", {540, 960}, {400, 600});
  view->AddComponent<Image>();
  s.scroll = view->AddComponent<ScrollRect>();
  GameObject* content = GameObject::CreateUI("Content");
  content->transform()->SetParent(view->transform(), false);
  s.content = content->rectTransform();
  // Both anchors lie on the parent's top edge and span its full width. The content thus takes its
  // width from the viewport, its height from the size delta alone, and hangs down from the top
  // because the pivot is at its own top.
  s.content->SetAnchorMin({0, 1});
  s.content->SetAnchorMax({1, 1});
  s.content->SetPivot({0.5f, 1});
  // Zero is relative to the anchors' span, so the width is the viewport's 400; with both anchors
  // at the same height, 1600 is the actual height.
  s.content->SetSizeDelta({0, 1600});
  s.content->SetAnchoredPosition({0, 0});
  s.scroll->SetContent(s.content);
  s.scroll->SetHorizontal(false);
  s.scroll->SetMovementType(ScrollRect::MovementType::Clamped);
  // Without inertia the content stops when the pointer does, so the extra frame after the gesture
  // cannot add to the distance.
  s.scroll->SetInertia(false);
  // The button sits 100 units below the content's top edge (screen y 1160).
  Image* image = testing::UiTest::MakeImage(content, "Button", {200, 1500}, {300, 100});
  s.buttonObject = image->gameObject();
  s.button = s.buttonObject->AddComponent<Button>();
  (void)t;
  return s;
}

// The gestures differ only in how far the pointer travels before the release: 0, 6 or 200 pixels
// upwards.
enum class Gesture { Click, SmallMove, Drag };
enum class Pointer { Mouse, Touch };

// One row of the table: the first fields describe the gesture and the button, the last three say
// what must come of it.
struct ScrollCase {
  const char* name;
  Pointer pointer;
  Gesture gesture;
  bool buttonHandlesDrag;  // a DragProbe on the button's object
  // Clicks the button is expected to report.
  int clicks;
  // Whether the list is expected to scroll.
  bool contentMoved;
  // Whether the probe on the button is expected to see one begin and one end.
  bool buttonDragged;
};

class ButtonInScrollView : public EventRoutingTest, public ::testing::WithParamInterface<ScrollCase> {};

// Presses on the button, moves and releases, then checks the three possible receivers: the click
// listener, the scroll view and the drag probe. At most one of them may get the gesture.
TEST_P(ButtonInScrollView, RoutesTheGesture) {
  const ScrollCase& c = GetParam();
  ScrollScene s = MakeScrollScene(*this, MakeCanvas("Canvas"));
  if (c.buttonHandlesDrag) s.buttonObject->AddComponent<DragProbe>();
  int clicks = 0;
  s.button->onClick().AddListener([&] { ++clicks; });
  RunFrame();

  // The button's centre: the viewport's left edge at 340 plus 200, and its top edge at 1260 less
  // 100.
  const glm::vec2 on_button(540, 1160);
  glm::vec2 to = on_button;
  if (c.gesture == Gesture::SmallMove) to += glm::vec2(0, 6);  // under the 10-pixel threshold
  if (c.gesture == Gesture::Drag) to += glm::vec2(0, 200);
  if (c.pointer == Pointer::Mouse) {
    MouseDrag(on_button, to);
  } else {
    // The finger id is arbitrary, and being neither 0 nor 1 it also shows that routing does not
    // depend on the finger being the first one.
    TouchDrag(3, on_button, to);
  }
  RunFrame();

  EXPECT_EQ(clicks, c.clicks);
  float moved = s.content->anchoredPosition().y;
  if (c.contentMoved) {
    // The content follows the pointer from where the drag began (the first 50-pixel step).
    EXPECT_NEAR(moved, 150.0f, 0.5f);
  } else {
    EXPECT_EQ(moved, 0.0f);
  }
  // Without a probe on the button both counts are 0, so the left side is false. With one, a begin
  // without its end would fail the case too.
  EXPECT_EQ(Count("Button:begin") == 1 && Count("Button:end") == 1, c.buttonDragged);
  // Whatever the gesture was, the scroll view must not be left in a drag after the release.
  EXPECT_FALSE(s.scroll->dragging());
}

// A drag starting on a button that handles only clicks goes up to the scroll view and costs the
// click. Once the button's object handles drags itself, it is the nearest handler and the list
// stays put, but the click is lost all the same. The case names become part of the test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonInScrollView,
    ::testing::Values(ScrollCase{"MouseClickReachesButton", Pointer::Mouse, Gesture::Click, false, 1, false, false},
                      ScrollCase{"TapReachesButton", Pointer::Touch, Gesture::Click, false, 1, false, false},
                      ScrollCase{"MoveUnderThresholdStillClicks", Pointer::Mouse, Gesture::SmallMove, false, 1, false,
                                 false},
                      ScrollCase{"MouseDragFromClickOnlyButtonScrolls", Pointer::Mouse, Gesture::Drag, false, 0, true,
                                 false},
                      ScrollCase{"TouchDragFromClickOnlyButtonScrolls", Pointer::Touch, Gesture::Drag, false, 0, true,
                                 false},
                      ScrollCase{"DragOnDragHandlerStaysThere", Pointer::Mouse, Gesture::Drag, true, 0, false, true},
                      ScrollCase{"TouchDragOnDragHandlerStaysThere", Pointer::Touch, Gesture::Drag, true, 0, false,
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- canvas groups ----

struct GroupCase {
  const char* name;
  // Set on the panel's group. When false, graphics below the group are passed over and the pointer
  // reaches what lies behind.
  bool blocks;
  // Also set on the panel's group. When false, the graphics are still hit but their buttons do not
  // react.
  bool interactable;
  bool childIgnoresParent;  // a group on the front button that ignores its parents and blocks
  const char* hit;          // front-most object at the point
  int frontClicks;
  int backClicks;
};

class CanvasGroupBlocking : public EventRoutingTest, public ::testing::WithParamInterface<GroupCase> {};

// Stacks a front button inside a grouped panel over a back button, with one point covering both.
// Comparing the hit and the two click counts separates being passed through from being hit without
// effect.
TEST_P(CanvasGroupBlocking, DecidesWhatThePointerReaches) {
  const GroupCase& c = GetParam();
  Canvas* canvas = MakeCanvas("Canvas");
  Image* back = MakeImage(canvas->gameObject(), "Back", {540, 960}, {500, 500});
  Button* back_button = back->gameObject()->AddComponent<Button>();
  // The panel has no graphic of its own, so it can never be the hit itself; only its group
  // matters.
  GameObject* panel = MakeChild(canvas->gameObject(), "Panel", {540, 960}, {400, 400});
  CanvasGroup* group = panel->AddComponent<CanvasGroup>();
  group->SetBlocksRaycasts(c.blocks);
  group->SetInteractable(c.interactable);
  // Positioned within the 400 by 400 panel, so (200, 200) is the panel's centre and therefore the
  // same screen point as the back button.
  Image* front = MakeImage(panel, "Front", {200, 200}, {200, 200});
  Button* front_button = front->gameObject()->AddComponent<Button>();
  if (c.childIgnoresParent) {
    auto* own = front->gameObject()->AddComponent<CanvasGroup>();
    // The added group keeps its other settings at their defaults. With the parents ignored, those
    // alone decide, and the front button blocks and reacts again.
    own->SetIgnoreParentGroups(true);
  }
  int front_clicks = 0, back_clicks = 0;
  front_button->onClick().AddListener([&] { ++front_clicks; });
  back_button->onClick().AddListener([&] { ++back_clicks; });
  RunFrame();

  // Calling front() on an empty list is undefined, so an empty result has to stop the test here.
  ASSERT_FALSE(HitNames({540, 960}).empty());
  EXPECT_EQ(HitNames({540, 960}).front(), c.hit);
  Click({540, 960});
  EXPECT_EQ(front_clicks, c.frontClicks);
  EXPECT_EQ(back_clicks, c.backClicks);
}

// The third case is the one to keep in mind: a non-interactable group still takes the pointer, so
// neither button is clicked. In the fourth the panel's group refuses both, and the child's own
// group overrules it.
INSTANTIATE_TEST_SUITE_P(
    Table, CanvasGroupBlocking,
    ::testing::Values(GroupCase{"BlockingGroupTakesTheClick", true, true, false, "Front", 1, 0},
                      GroupCase{"NonBlockingGroupLetsThePointerThrough", false, true, false, "Back", 0, 1},
                      GroupCase{"NonInteractableGroupStopsTheClick", true, false, false, "Front", 0, 0},
                      GroupCase{"ChildGroupIgnoringParentsBlocksAgain", false, false, true, "Front", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sorting across canvases ----

struct SortCase {
  const char* name;
  const char* layerA;
  int orderA;
  const char* layerB;
  int orderB;
  // Whether canvas B is created before A. It makes a difference only when layer and order are both
  // equal.
  bool bFirstInHierarchy;
  const char* top;
};

class CanvasSorting : public EventRoutingTest, public ::testing::WithParamInterface<SortCase> {};

// Two canvases show an image at the same point, each with a click probe. The ray cast names the
// one in front, and the click then has to arrive there and nowhere else.
TEST_P(CanvasSorting, DecidesTheTopHit) {
  const SortCase& c = GetParam();
  // The list runs from back to front, so UIPopup lies over StateLayer and both lie over Default.
  ASSERT_TRUE(SortingLayer::SetLayers({"Default", "StateLayer", "UIPopup"}));
  Canvas* b_first = nullptr;
  // Canvases are created in the order they should have in the hierarchy, so B has to exist before
  // A in this case.
  if (c.bFirstInHierarchy) b_first = MakeCanvas("CanvasB");
  Canvas* a = MakeCanvas("CanvasA");
  Canvas* b = b_first ? b_first : MakeCanvas("CanvasB");
  a->SetSortingLayerName(c.layerA);
  a->SetSortingOrder(c.orderA);
  b->SetSortingLayerName(c.layerB);
  b->SetSortingOrder(c.orderB);
  MakeImage(a->gameObject(), "A", {540, 960}, {300, 300})->gameObject()->AddComponent<ClickProbe>();
  MakeImage(b->gameObject(), "B", {540, 960}, {300, 300})->gameObject()->AddComponent<ClickProbe>();
  RunFrame();

  EXPECT_EQ(HitNames({540, 960}).front(), c.top);
  Click({540, 960});
  // Compares the whole log, so a click that also reached the canvas behind would fail the test.
  EXPECT_EQ(g_log, std::vector<std::string>{std::string(c.top) + ":click"});
}

// The layer decides first, then the order within the layer, then the place in the hierarchy.
// UIPopup with order 0 therefore beats StateLayer with order 100. An unknown layer counts as
// Default, where order 3 beats 2.
INSTANTIATE_TEST_SUITE_P(
    Table, CanvasSorting,
    ::testing::Values(SortCase{"HigherOrderInFront", "Default", 5, "Default", 2, false, "A"},
                      SortCase{"HigherOrderInFrontWhateverTheHierarchy", "Default", 1, "Default", 2, false, "B"},
                      SortCase{"LaterLayerBeatsHigherOrder", "UIPopup", 0, "StateLayer", 100, false, "A"},
                      SortCase{"EqualSortingLaterInHierarchyInFront", "StateLayer", 1, "StateLayer", 1, false, "B"},
                      SortCase{"EqualSortingLaterInHierarchyInFrontReversed", "StateLayer", 1, "StateLayer", 1, true,
                               "A"},
                      SortCase{"UnknownLayerSortsAsDefault", "NoSuchLayer", 3, "Default", 2, false, "A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventRoutingTest, UnknownSortingLayerIsAnErrorNamingIt) {
  MakeCanvas("Canvas")->SetSortingLayerName("Popups");
  EXPECT_TRUE(Logged(LogType::Error, "no sorting layer named 'Popups'"));
}

TEST_F(EventRoutingTest, NestedCanvasOverridingSortingLeavesItsParentsOrder) {
  // Two root canvases, order 1 and 2; a nested canvas under the first overrides with order 3.
  Canvas* low = MakeCanvas("Low", 1);
  Canvas* high = MakeCanvas("High", 2);
  MakeImage(high->gameObject(), "HighImage", {540, 960}, {300, 300});
  GameObject* nested = MakeChild(low->gameObject(), "Nested", {540, 960}, {300, 300});
  Canvas* nested_canvas = nested->AddComponent<Canvas>();
  nested->AddComponent<GraphicRaycaster>();
  MakeImage(nested, "NestedImage", {150, 150}, {300, 300});
  // Added after the nested canvas, so it is the later sibling and lies in front of NestedImage as
  // long as the nested canvas sorts with its parent.
  MakeImage(low->gameObject(), "LowImage", {540, 960}, {300, 300});
  RunFrame();
  // Without overriding, the nested canvas sorts with Low.
  EXPECT_EQ(HitNames({540, 960}), (std::vector<std::string>{"HighImage", "LowImage", "NestedImage"}));
  // No frame is run between these settings and the ray cast below, so a change of sorting has to
  // take effect at once.
  nested_canvas->SetOverrideSorting(true);
  nested_canvas->SetSortingOrder(3);
  // Only the nested canvas moves to the front. Low keeps order 1 and stays behind High, although
  // its child is now ahead of both.
  EXPECT_EQ(HitNames({540, 960}), (std::vector<std::string>{"NestedImage", "HighImage", "LowImage"}));
  EXPECT_EQ(nested_canvas->effectiveSortingOrder(), 3);
  nested_canvas->SetOverrideSorting(false);
  // With the override off the parent's order applies again, even though the nested canvas was
  // given 3.
  EXPECT_EQ(nested_canvas->effectiveSortingOrder(), 1);
}

// ---- ray cast all ----

TEST_F(EventRoutingTest, RaycastAllListsEveryHitFrontToBack) {
  Canvas* a = MakeCanvas("A", 0);
  Image* parent = MakeImage(a->gameObject(), "Parent", {540, 960}, {600, 600});
  // The point (300, 300) is the centre of the 600 by 600 parent, so both children lie under the
  // pointer and only their sibling order tells them apart.
  MakeImage(parent->gameObject(), "First", {300, 300}, {200, 200});
  MakeImage(parent->gameObject(), "Second", {300, 300}, {200, 200});
  GameObject* nested = MakeChild(a->gameObject(), "Nested", {540, 960}, {100, 100});
  nested->AddComponent<Canvas>();
  nested->AddComponent<GraphicRaycaster>();
  MakeImage(nested, "InNested", {50, 50}, {100, 100});
  Image* off = MakeImage(a->gameObject(), "NotTarget", {540, 960}, {600, 600});
  // Covers the point and is a late sibling, so it would be near the front of the list if it still
  // took part in ray casts.
  off->SetRaycastTarget(false);
  Canvas* b = MakeCanvas("B", 1);
  MakeImage(b->gameObject(), "Above", {540, 960}, {50, 50});
  MakeImage(b->gameObject(), "Elsewhere", {100, 100}, {50, 50});
  RunFrame();

  PointerEventData data(m_events);
  data.position = {540, 960};
  std::vector<RaycastResult> hits{RaycastResult()};  // cleared first
  m_events->RaycastAll(data, hits);
  std::vector<std::string> names;
  for (auto& h : hits) names.push_back(h.gameObject->name());
  // B comes first for its order of 1. Within A, the nested canvas is a later sibling than Parent,
  // and a child lies in front of its parent with later siblings ahead of earlier ones.
  EXPECT_EQ(names, (std::vector<std::string>{"Above", "InNested", "Second", "First", "Parent"}));
  for (std::size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i].index, static_cast<int>(i));
    EXPECT_EQ(hits[i].screenPosition, glm::vec2(540, 960));
    ASSERT_TRUE(hits[i].module);
  }
  EXPECT_EQ(hits[0].sortingOrder, 1);
  EXPECT_EQ(hits[4].sortingOrder, 0);
  // The module is the raycaster of the canvas that owns the graphic, so a hit in the nested canvas
  // names Nested and not the root.
  EXPECT_EQ(hits[1].module->gameObject()->name(), "Nested");
  EXPECT_EQ(hits[2].module->gameObject()->name(), "A");
  EXPECT_GT(hits[2].depth, hits[3].depth);
  // Just outside the parent's right edge only what is elsewhere could be hit: nothing.
  EXPECT_TRUE(HitNames({841, 960}).empty());
  // Parent reaches from 240 to 840 across, so 839 is just inside and 841 just outside. NotTarget
  // has the same extent and is still absent.
  EXPECT_EQ(HitNames({839, 960}), std::vector<std::string>{"Parent"});
}

// The outer canvas has a raycaster, but it does not answer for graphics of the nested canvas. A
// nested canvas without its own raycaster is therefore passed over, although its image lies in
// front.
TEST_F(EventRoutingTest, NestedCanvasWithoutRaycasterIsNotHit) {
  Canvas* a = MakeCanvas("A");
  MakeImage(a->gameObject(), "Under", {540, 960}, {300, 300});
  GameObject* nested = MakeChild(a->gameObject(), "Nested", {540, 960}, {300, 300});
  nested->AddComponent<Canvas>();
  MakeImage(nested, "InNested", {150, 150}, {300, 300});
  RunFrame();
  EXPECT_EQ(HitNames({540, 960}), std::vector<std::string>{"Under"});
}

struct ReversedCase {
  const char* name;
  // Local rotation in degrees. The image turns about its centre, so the tested point stays on it
  // whatever the angle.
  glm::vec3 euler;
  bool ignoreReversed;
  bool hit;
};

class ReversedGraphics : public EventRoutingTest, public ::testing::WithParamInterface<ReversedCase> {};

TEST_P(ReversedGraphics, AreHitOnlyWhenNotIgnored) {
  const ReversedCase& c = GetParam();
  Canvas* canvas = MakeCanvas("Canvas");
  canvas->GetComponent<GraphicRaycaster>()->SetIgnoreReversedGraphics(c.ignoreReversed);
  Image* image = MakeImage(canvas->gameObject(), "Card", {540, 960}, {300, 300});
  image->transform()->SetLocalEulerAngles(c.euler);
  RunFrame();
  // The image is the only one in the scene, so any hit at all means that it was hit.
  EXPECT_EQ(!HitNames({540, 960}).empty(), c.hit);
}

// Half a turn about x or y shows the back, which is hit only when reversed graphics are not
// ignored. Half a turn's midpoint, 90 degrees, is seen edge-on and leaves nothing to hit even
// then. A turn about z stays in the plane, so the front still faces the viewer.
INSTANTIATE_TEST_SUITE_P(
    Table, ReversedGraphics,
    ::testing::Values(ReversedCase{"FrontIgnoring", {0, 0, 0}, true, true},
                      ReversedCase{"BackIgnoring", {0, 180, 0}, true, false},
                      ReversedCase{"BackNotIgnoring", {0, 180, 0}, false, true},
                      ReversedCase{"FlippedOverXNotIgnoring", {180, 0, 0}, false, true},
                      ReversedCase{"FlippedOverXIgnoring", {180, 0, 0}, true, false},
                      ReversedCase{"EdgeOnNeverHit", {0, 90, 0}, false, false},
                      ReversedCase{"TurnedInPlaneStillFront", {0, 0, 45}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- pointer over an object ----

TEST_F(EventRoutingTest, PointerOverGameObjectForMouseAndFinger) {
  Canvas* canvas = MakeCanvas("Canvas");
  MakeImage(canvas->gameObject(), "Panel", {540, 960}, {400, 400});
  GameObject* ghost = MakeChild(canvas->gameObject(), "Ghost", {100, 100}, {100, 100});
  ghost->AddComponent<Image>();
  // Gives the ghost an image that would be hit, with a group that lets the pointer through. The
  // third mouse position has no graphic at all, which must lead to the same answer.
  ghost->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
  RunFrame();

  MouseMove({540, 960});
  EXPECT_TRUE(m_events->IsPointerOverGameObject());
  MouseMove({100, 100});
  EXPECT_FALSE(m_events->IsPointerOverGameObject()) << "a group that does not block is not 'over'";
  MouseMove({1000, 100});
  EXPECT_FALSE(m_events->IsPointerOverGameObject());

  // Fingers are asked for by id. Only 7 has touched, so 8 must come out as over nothing while 7 is
  // on the panel.
  Input::FeedTouch(7, TouchPhase::Began, {540, 960});
  RunFrame();
  EXPECT_TRUE(m_events->IsPointerOverGameObject(7));
  EXPECT_FALSE(m_events->IsPointerOverGameObject(8));
  // The finger leaves the panel and comes back without lifting, so the answer has to follow the
  // current position and not the place of the press.
  Input::FeedTouch(7, TouchPhase::Moved, {1000, 100});
  RunFrame();
  EXPECT_FALSE(m_events->IsPointerOverGameObject(7));
  Input::FeedTouch(7, TouchPhase::Moved, {540, 960});
  RunFrame();
  EXPECT_TRUE(m_events->IsPointerOverGameObject(7));
  Input::FeedTouch(7, TouchPhase::Ended, {540, 960});
  RunFrame();
  EXPECT_FALSE(m_events->IsPointerOverGameObject(7)) << "a lifted finger is over nothing";
}

// ---- failures in handlers ----

TEST_F(EventRoutingTest, ThrowingHandlerIsLoggedAndTheNextHandlerRuns) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* image = MakeImage(canvas->gameObject(), "Target", {540, 960}, {200, 200});
  // Added before the click probe and therefore handled first; in the opposite order the test would
  // not show that the dispatch goes on after a throw.
  image->gameObject()->AddComponent<ThrowingClick>();
  image->gameObject()->AddComponent<ClickProbe>();
  RunFrame();
  Click({540, 960});
  EXPECT_EQ(g_log, (std::vector<std::string>{"Target:throw", "Target:click"}));
  EXPECT_TRUE(Logged(LogType::Exception, "handler failed on purpose"));
  Click({540, 960});
  EXPECT_EQ(Count("Target:click"), 2) << "the event system keeps working";
}

TEST_F(EventRoutingTest, ThrowingClickListenerIsLoggedAndTheNextListenerRuns) {
  Canvas* canvas = MakeCanvas("Canvas");
  Button* button = MakeImage(canvas->gameObject(), "Button", {540, 960}, {200, 200})->gameObject()->AddComponent<Button>();
  int second = 0;
  // Listeners run in the order they were added, so the failing one comes before the counting one.
  button->onClick().AddListener([] { throw std::runtime_error("listener failed"); });
  button->onClick().AddListener([&] { ++second; });
  RunFrame();
  Click({540, 960});
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(Logged(LogType::Exception, "listener failed"));
}

// ---- hover, press, drop ----

TEST_F(EventRoutingTest, EnterAndExitFollowTheHierarchy) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* outer = MakeImage(canvas->gameObject(), "Outer", {540, 960}, {400, 400});
  outer->gameObject()->AddComponent<HoverProbe>();
  // Outer spans 340 to 740 across and 760 to 1160 upwards, so (100, 100) within it is the screen
  // point (440, 860).
  Image* inner = MakeImage(outer->gameObject(), "Inner", {100, 100}, {100, 100});
  inner->gameObject()->AddComponent<HoverProbe>();
  RunFrame();

  MouseMove({440, 860});  // on Inner (inside Outer)
  // The pointer enters the inner object and the parents that contain it, from the inside out.
  // Since Outer counts as entered already, moving from Inner to Outer yields an exit but no second
  // enter.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Inner:enter", "Outer:enter"}));
  g_log.clear();
  MouseMove({640, 1060});  // on Outer only: only Inner is left
  EXPECT_EQ(g_log, std::vector<std::string>{"Inner:exit"});
  g_log.clear();
  MouseMove({1000, 100});
  EXPECT_EQ(g_log, std::vector<std::string>{"Outer:exit"});
}

TEST_F(EventRoutingTest, PressGoesToTheNearestHandlerAbove) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* outer = MakeImage(canvas->gameObject(), "Outer", {540, 960}, {400, 400});
  outer->gameObject()->AddComponent<HoverProbe>();
  Image* middle = MakeImage(outer->gameObject(), "Middle", {200, 200}, {200, 200});
  middle->gameObject()->AddComponent<HoverProbe>();
  MakeImage(middle->gameObject(), "Leaf", {100, 100}, {50, 50});  // no handler of its own
  RunFrame();
  // Moves there first and clears the log, so the enter events do not mix with the press.
  MouseMove({540, 960});
  g_log.clear();
  Click({540, 960});
  // The press starts at Leaf and goes up to the first object that handles it. Outer has the same
  // probe but hears nothing, because the search ends at Middle.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Middle:down", "Middle:up"}));
}

TEST_F(EventRoutingTest, DragEndsWithDropOnWhatIsUnderThePointer) {
  Canvas* canvas = MakeCanvas("Canvas");
  MakeImage(canvas->gameObject(), "Piece", {200, 200}, {100, 100})->gameObject()->AddComponent<DragProbe>();
  MakeImage(canvas->gameObject(), "Slot", {800, 800}, {200, 200})->gameObject()->AddComponent<DragProbe>();
  RunFrame();
  MouseDrag({200, 200}, {800, 800}, 3);
  // Each of the three steps sends a drag, the first right after the begin. Drag events keep going
  // to the piece even when the pointer is over the slot, and the drop is delivered before the end,
  // so a slot can act while the drag is still on.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Piece:init", "Piece:begin", "Piece:drag", "Piece:drag", "Piece:drag",
                                             "Slot:drop", "Piece:end"}));
}

TEST_F(EventRoutingTest, ClickCountRisesForQuickPressesOnTheSameObject) {
  Canvas* canvas = MakeCanvas("Canvas");
  MakeImage(canvas->gameObject(), "Target", {540, 960}, {200, 200})->gameObject()->AddComponent<ClickProbe>();
  RunFrame();
  Click({540, 960});
  Click({540, 960});  // 2 frames later: 1/15 s
  // The id -1 stands for the mouse here; fingers use their own ids.
  EXPECT_EQ(m_events->GetPointerEventData(-1)->clickCount, 2);
  RunFrames(15);  // half a second
  Click({540, 960});
  // The pause makes this a fresh click, so the count starts over at 1 and does not go on to 3.
  EXPECT_EQ(m_events->GetPointerEventData(-1)->clickCount, 1);
}

// ---- delivering to one object ----

TEST_F(EventRoutingTest, ExecuteDeliversToOneObjectAndHierarchyGoesUp) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* parent = MakeImage(canvas->gameObject(), "Parent", {540, 960}, {200, 200});
  parent->gameObject()->AddComponent<ClickProbe>();
  GameObject* child = MakeImage(parent->gameObject(), "Child", {100, 100}, {50, 50})->gameObject();
  PointerEventData data(m_events);

  // Execute looks at the given object only, and Child has no handler. ExecuteHierarchy climbs from
  // the same object and returns the one that handled the event, or null.
  EXPECT_FALSE(ExecuteEvents::Execute(child, data, EventKind::PointerClick));
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(ExecuteEvents::ExecuteHierarchy(child, data, EventKind::PointerClick), parent->gameObject());
  EXPECT_EQ(g_log, std::vector<std::string>{"Parent:click"});

  // A disabled handler counts as absent, and nothing further up handles clicks, so the climb ends
  // with null.
  parent->gameObject()->GetComponent<ClickProbe>()->SetEnabled(false);
  EXPECT_EQ(ExecuteEvents::ExecuteHierarchy(child, data, EventKind::PointerClick), nullptr);

  BaseEventData plain(m_events);
  // Plain data cannot be passed to a handler that expects pointer data, so the call is refused.
  // The error appears although the probe is still disabled, so the type of the data is checked
  // regardless of whether a handler would run.
  EXPECT_FALSE(ExecuteEvents::Execute(parent->gameObject(), plain, EventKind::PointerClick));
  EXPECT_TRUE(Logged(LogType::Error, "IPointerClickHandler needs PointerEventData"));
}

// ---- selection and navigation ----

TEST_F(EventRoutingTest, PressSelectsAndSubmitClicksTheSelectedButton) {
  Canvas* canvas = MakeCanvas("Canvas");
  Button* button = MakeImage(canvas->gameObject(), "Button", {540, 960}, {200, 200})->gameObject()->AddComponent<Button>();
  // An image without a button: it takes the press but cannot be selected.
  MakeImage(canvas->gameObject(), "Backdrop", {100, 100}, {100, 100});
  int clicks = 0;
  button->onClick().AddListener([&] { ++clicks; });
  RunFrame();

  Click({540, 960});
  EXPECT_EQ(m_events->currentSelectedGameObject(), button->gameObject());
  EXPECT_TRUE(button->hasSelection());
  // Pressed in one frame and released in the next, so the key counts as one submit: one click from
  // the mouse and one from the key make two.
  Input::FeedKey(KeyCode::Return, true);
  RunFrame();
  Input::FeedKey(KeyCode::Return, false);
  RunFrame();
  EXPECT_EQ(clicks, 2);

  Click({100, 100});  // a press on something that cannot be selected clears the selection
  EXPECT_EQ(m_events->currentSelectedGameObject(), nullptr);
  EXPECT_FALSE(button->hasSelection());
}

TEST_F(EventRoutingTest, DisablingTheEventSystemEndsPressAndDrag) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* piece = MakeImage(canvas->gameObject(), "Piece", {200, 200}, {100, 100});
  piece->gameObject()->AddComponent<DragProbe>();
  // With both probes on the piece, the press, the drag and the hover each have something to report
  // when they are cut off.
  piece->gameObject()->AddComponent<HoverProbe>();
  RunFrame();
  MouseDown({200, 200});
  // The piece spans 150 to 250 on both axes, so (230, 230) is still on it, while the distance of
  // about 42 pixels is well over the threshold of 10.
  MouseMove({230, 230});  // past the drag threshold, still over the piece
  ASSERT_EQ(Count("Piece:begin"), 1);
  g_log.clear();
  m_events->SetEnabled(false);
  // These events arrive inside the SetEnabled call, with no frame run. There is no drop among them
  // although the probe handles drops, so a cancelled drag is told apart from a finished one.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Piece:up", "Piece:end", "Piece:exit"}));
  EXPECT_EQ(EventSystem::current(), nullptr);
}

}  // namespace

// A handler casting at the pointer during the dispatch gets the hits the frame's cast found, or
// a fresh cast once something moved since.
class RecastOnClick : public Behaviour, public IPointerClickHandler {
  SANDTRAY_TYPE(RecastOnClick, Behaviour)

 public:
  void OnPointerClick(PointerEventData& data) override {
    // The move has to come before the cast, since the question is whether the cast notices it.
    if (move_first) move_first->SetAnchoredPosition({10, 10});
    std::vector<RaycastResult> hits;
    EventSystem::current()->RaycastAll(data, hits);
    // Holds the result of the latest click only.
    names.clear();
    for (auto& h : hits) names.push_back(h.gameObject ? h.gameObject->name() : "<null>");
  }
  // Left null, nothing moves and the cast sees the scene as the frame found it.
  RectTransform* move_first = nullptr;
  std::vector<std::string> names;
};
SANDTRAY_REGISTER(RecastOnClick) {}

namespace {

TEST_F(EventRoutingTest, CastingDuringTheDispatchSeesWhatMovedBeforeIt) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* below = MakeImage(canvas->gameObject(), "Below", {540, 960}, {300, 300});
  Image* top = MakeImage(canvas->gameObject(), "Top", {540, 960}, {200, 200});
  auto* probe = top->gameObject()->AddComponent<RecastOnClick>();
  Click({540, 960});
  EXPECT_EQ(probe->names, (std::vector<std::string>{"Top", "Below"}));
  // Takes Below to the corner of the canvas, well away from the pointer. If the frame's earlier
  // hits were reused, Below would still be listed; with a fresh cast only Top remains.
  probe->move_first = below->rectTransform();
  Click({540, 960});
  EXPECT_EQ(probe->names, (std::vector<std::string>{"Top"}));
}

}  // namespace
}  // namespace sandtray
