// Scroll views, sliders, scrollbars and input fields driven through the pointer and keys.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "tests/platform/ui/UiFixture.h"

namespace sandtray {
namespace {

// The scroll, slider and input field suites derive from this fixture. The scroll tests and their
// table rely on the sizes set in MakeList.
class WidgetsTest : public testing::UiTest {
 protected:
  // A vertical scroll view: viewport 400 x 600 centred on the screen (top at y 1260), content
  // 400 x 1600 pinned to its top.
  ScrollRect* MakeList(ScrollRect::MovementType type, bool inertia) {
    Canvas* canvas = MakeCanvas("Canvas");
    GameObject* view = MakeChild(canvas->gameObject(), "View", {540, 960}, {400, 600});
    view->AddComponent<Image>();
    ScrollRect* scroll = view->AddComponent<ScrollRect>();
    GameObject* content = GameObject::CreateUI("Content");
    content->transform()->SetParent(view->transform(), false);
    m_content = content->rectTransform();
    // With both y anchors and the pivot on the content's top edge, anchoredPosition.y is how far
    // the list has scrolled up: 0 shows the top and 1000 (1600 - 600) the bottom.
    m_content->SetAnchorMin({0, 1});
    m_content->SetAnchorMax({1, 1});
    m_content->SetPivot({0.5f, 1});
    m_content->SetSizeDelta({0, 1600});
    scroll->SetContent(m_content);
    scroll->SetHorizontal(false);
    scroll->SetMovementType(type);
    scroll->SetInertia(inertia);
    RunFrame();
    return scroll;
  }

  RectTransform* m_content = nullptr;
};

// ---- scroll view ----

struct PullCase {
  const char* name;
  ScrollRect::MovementType type;
  float pull;          // pointer movement in y (negative: down, past the content's top)
  // The two bounds also tell whether a change event is due: when both are 0, the content must not
  // have moved and no event may have been raised.
  float minDuring;     // content y while held, bounds
  float maxDuring;
  float settled;       // content y one second after release
};

class ScrollRectPull : public WidgetsTest, public ::testing::WithParamInterface<PullCase> {};

// Presses inside the view, drags in two steps, then releases and watches 30 frames. Inertia is
// off, so movement after the release can come only from the elastic return.
TEST_P(ScrollRectPull, StretchesStopsOrSpringsBackByMovementType) {
  const PullCase& c = GetParam();
  ScrollRect* scroll = MakeList(c.type, false);
  std::vector<glm::vec2> changes;
  scroll->onValueChanged().AddListener([&](glm::vec2 v) { changes.push_back(v); });
  const glm::vec2 start(540, 1000);
  // The drag begins at the first 10-pixel step; the content follows from there.
  MouseDown(start);
  // The first step has the sign of the pull, and its 10 pixels are lost to the content: a pull of
  // -300 asks it to move 290 down, a pull of 400 moves it 390 up.
  MouseMove(start + glm::vec2(0, c.pull > 0 ? 10 : -10));
  MouseMove(start + glm::vec2(0, c.pull));
  const float held = m_content->anchoredPosition().y;
  EXPECT_GE(held, c.minDuring);
  EXPECT_LE(held, c.maxDuring);
  EXPECT_TRUE(scroll->dragging());
  MouseUp(start + glm::vec2(0, c.pull));
  EXPECT_FALSE(scroll->dragging());
  float previous = m_content->anchoredPosition().y;
  for (int i = 0; i < 30; ++i) {
    RunFrame();
    float now = m_content->anchoredPosition().y;
    // The return never overshoots: it moves towards the rest position only.
    if (c.settled > held) {
      EXPECT_GE(now, previous - 1e-3f);
    }
    // A list held past the top (below 0) must rise and one held past the bottom (above 1000) must
    // fall, hence a check for each direction. A clamped list already rests where it was held and
    // skips both.
    if (c.settled < held) {
      EXPECT_LE(now, previous + 1e-3f);
    }
    previous = now;
  }
  EXPECT_NEAR(m_content->anchoredPosition().y, c.settled, 1.0f);
  EXPECT_EQ(scroll->velocity(), glm::vec2(0.0f));
  // The change event is raised exactly when the content moved.
  EXPECT_EQ(!changes.empty(), c.minDuring != 0 || c.maxDuring != 0);
}

// A pull of 1500 leaves 1490 after the first step, past the limit of 1000: clamped must read
// exactly 1000, while elastic may stretch but must stay under 1490, hence the bound 1489. The same
// reasoning gives -289 at the top.
INSTANTIATE_TEST_SUITE_P(
    Table, ScrollRectPull,
    ::testing::Values(
        // Pulled 290 past the top: elastic gives way less than the pointer, then returns to 0.
        PullCase{"ElasticResistsAndReturns", ScrollRect::MovementType::Elastic, -300, -289, -20, 0},
        PullCase{"ClampedStopsAtTheTop", ScrollRect::MovementType::Clamped, -300, 0, 0, 0},
        PullCase{"UnrestrictedFollowsAndStays", ScrollRect::MovementType::Unrestricted, -300, -290.5f, -289.5f, -290},
        // 1000 is as far up as the content goes (1600 - 600).
        PullCase{"ClampedStopsAtTheBottom", ScrollRect::MovementType::Clamped, 1500, 1000, 1000, 1000},
        PullCase{"ElasticPastTheBottomReturns", ScrollRect::MovementType::Elastic, 1500, 1000, 1489, 1000},
        PullCase{"InsideTheRangeStaysWhereDropped", ScrollRect::MovementType::Elastic, 400, 389.5f, 390.5f, 390}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WidgetsTest, InertiaCarriesAFlingAndSlowsDown) {
  ScrollRect* scroll = MakeList(ScrollRect::MovementType::Elastic, true);
  MouseDown({540, 800});
  for (int i = 1; i <= 4; ++i) MouseMove({540, 800.0f + 30.0f * i});
  MouseUp({540, 920});
  const float released = m_content->anchoredPosition().y;
  const float speed = scroll->velocity().y;
  EXPECT_GT(speed, 100.0f) << "an upward fling has upward velocity";
  RunFrames(5);
  EXPECT_GT(m_content->anchoredPosition().y, released);
  EXPECT_LT(scroll->velocity().y, speed);
  RunFrames(150);
  EXPECT_EQ(scroll->velocity(), glm::vec2(0.0f));
  EXPECT_LE(m_content->anchoredPosition().y, 1000.5f) << "and it ends inside the content";
}

TEST_F(WidgetsTest, WheelScrollsAndNormalizedPositionPlacesTheContent) {
  ScrollRect* scroll = MakeList(ScrollRect::MovementType::Clamped, false);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-4f) << "at the top";
  scroll->SetScrollSensitivity(10);
  // The wheel acts on what lies under the pointer, so the pointer goes to the view's centre first.
  // Then -5 times the sensitivity 10 moves the content 50 up.
  MouseMove({540, 960});
  Input::FeedScroll({0, -5});  // towards the user: content moves up
  RunFrame();
  EXPECT_NEAR(m_content->anchoredPosition().y, 50.0f, 1e-3f);
  // Normalized position runs against the content's y: 1 is the top (y 0) and 0 the bottom (y
  // 1000), so y is (1 - n) * 1000 and 0.5 gives 500.
  scroll->SetVerticalNormalizedPosition(0.0f);
  EXPECT_NEAR(m_content->anchoredPosition().y, 1000.0f, 0.02f) << "0 shows the bottom";
  scroll->SetVerticalNormalizedPosition(0.5f);
  EXPECT_NEAR(m_content->anchoredPosition().y, 500.0f, 0.02f);
}

TEST_F(WidgetsTest, ScrollbarFollowsAndDrivesTheScrollView) {
  ScrollRect* scroll = MakeList(ScrollRect::MovementType::Clamped, false);
  // The track is a child of the view and not of the content, so it stays in place while the list
  // scrolls.
  GameObject* track = MakeChild(scroll->gameObject(), "Track", {390, 300}, {20, 600});
  GameObject* handle = GameObject::CreateUI("Handle");
  handle->transform()->SetParent(track->transform(), false);
  handle->rectTransform()->SetSizeDelta({0, 0});
  Scrollbar* bar = track->AddComponent<Scrollbar>();
  bar->SetDirection(Scrollbar::Direction::BottomToTop);
  bar->SetHandleRect(handle->rectTransform());
  scroll->SetVerticalScrollbar(bar);
  scroll->SetVerticalNormalizedPosition(0.25f);
  RunFrame();
  EXPECT_NEAR(bar->size(), 600.0f / 1600.0f, 1e-4f);
  EXPECT_NEAR(bar->value(), 0.25f, 1e-3f);
  // The handle takes 600 / 1600 = 0.375 of the track, so its lower end can travel over the other
  // 0.625: at value 0.25 it sits at 0.15625.
  EXPECT_NEAR(handle->rectTransform()->anchorMin().y, 0.25f * (1 - 0.375f), 1e-4f);
  bar->SetValue(1.0f);
  EXPECT_NEAR(m_content->anchoredPosition().y, 0.0f, 0.02f);
}

// ---- slider ----

struct SliderCase {
  const char* name;
  float x;  // pointer x; the slider spans 340..740
  float min, max;
  bool whole;
  Slider::Direction direction;
  float value;
};

class SliderClick : public WidgetsTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(SliderClick, SetsTheValueFromThePointer) {
  const SliderCase& c = GetParam();
  Canvas* canvas = MakeCanvas("Canvas");
  Image* track = MakeImage(canvas->gameObject(), "Slider", {540, 960}, {400, 40});
  Slider* slider = track->gameObject()->AddComponent<Slider>();
  GameObject* fill = GameObject::CreateUI("Fill");
  fill->transform()->SetParent(track->transform(), false);
  slider->SetMinValue(c.min);
  slider->SetMaxValue(c.max);
  slider->SetWholeNumbers(c.whole);
  slider->SetDirection(c.direction);
  slider->SetFillRect(fill->rectTransform());
  // Starts at the minimum in silence, and before the listener is added, so the list holds nothing
  // but what the click raises.
  slider->SetValueWithoutNotify(c.min);
  std::vector<float> changes;
  slider->onValueChanged().AddListener([&](float v) { changes.push_back(v); });
  RunFrame();

  Click({c.x, 960});
  EXPECT_NEAR(slider->value(), c.value, 1e-3f);
  if (c.value != c.min) {
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NEAR(changes[0], c.value, 1e-3f);
  }
  // The fill grows from the end where the value is lowest. Left to right moves its right anchor to
  // n; right to left moves its left anchor to 1 - n, so 75 of 100 fills from 0.25 to 1.
  const float n = slider->normalizedValue();
  if (c.direction == Slider::Direction::LeftToRight) {
    EXPECT_NEAR(fill->rectTransform()->anchorMax().x, n, 1e-4f);
  } else {
    EXPECT_NEAR(fill->rectTransform()->anchorMin().x, 1 - n, 1e-4f);
  }
}

// The value is min + (x - 340) / 400 * (max - min), mirrored for right to left. x 440 gives 0.25,
// so 25, or 75 mirrored; 447 gives 2.675, rounded to 3; 640 in -50..50 gives -50 + 75 = 25.
INSTANTIATE_TEST_SUITE_P(
    Table, SliderClick,
    ::testing::Values(SliderCase{"QuarterOfTheWay", 440, 0, 100, false, Slider::Direction::LeftToRight, 25},
                      SliderCase{"RightEnd", 740, 0, 1, false, Slider::Direction::LeftToRight, 1},
                      SliderCase{"WholeNumbersRound", 447, 0, 10, true, Slider::Direction::LeftToRight, 3},
                      SliderCase{"RightToLeft", 440, 0, 100, false, Slider::Direction::RightToLeft, 75},
                      SliderCase{"OffsetRange", 640, -50, 50, false, Slider::Direction::LeftToRight, 25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WidgetsTest, SliderDragsAlongItsTrackAndKeepsItsRange) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* track = MakeImage(canvas->gameObject(), "Slider", {540, 960}, {400, 40});
  Slider* slider = track->gameObject()->AddComponent<Slider>();
  RunFrame();
  MouseDrag({440, 960}, {900, 960});
  EXPECT_FLOAT_EQ(slider->value(), 1.0f) << "past the end the value stays at the maximum";

  slider->SetMinValue(10);
  slider->SetMaxValue(0);  // reversed bounds still clamp
  slider->SetValue(20);
  EXPECT_FLOAT_EQ(slider->value(), 10);
  // Not a number cannot be clamped, as comparisons with it are false; the slider keeps the 10 it
  // had and logs an error.
  slider->SetValue(std::nanf(""));
  EXPECT_FLOAT_EQ(slider->value(), 10);
  EXPECT_TRUE(Logged(LogType::Error, "value is not a number"));
}

TEST_F(WidgetsTest, NonInteractableSliderIgnoresThePointer) {
  Canvas* canvas = MakeCanvas("Canvas");
  Slider* slider = MakeImage(canvas->gameObject(), "Slider", {540, 960}, {400, 40})->gameObject()->AddComponent<Slider>();
  slider->SetInteractable(false);
  RunFrame();
  // 640 is three quarters along the track, so a click that got through would move the value off 0.
  Click({640, 960});
  EXPECT_FLOAT_EQ(slider->value(), 0.0f);
}

// ---- input field ----

class InputFieldTest : public WidgetsTest {
 protected:
  void SetUp() override {
    WidgetsTest::SetUp();
    Canvas* canvas = MakeCanvas("Canvas");
    Image* box = MakeImage(canvas->gameObject(), "Field", {540, 960}, {400, 80});
    m_field = box->gameObject()->AddComponent<InputField>();
    m_label = MakeChild(box->gameObject(), "Label", {200, 40}, {400, 80})->AddComponent<Text>();
    // The label covers the whole box; as a raycast target it would take the clicks meant for the
    // field.
    m_label->SetRaycastTarget(false);
    m_field->SetTextComponent(m_label);
    m_field->onEndEdit().AddListener([this](std::string t) { m_ended.push_back(t); });
    RunFrame();
  }
  // Press and release fall into separate frames, so the field sees one whole keystroke and the
  // same key can be typed again.
  void Key(KeyCode key) {
    Input::FeedKey(key, true);
    RunFrame();
    Input::FeedKey(key, false);
    RunFrame();
  }

  InputField* m_field = nullptr;
  Text* m_label = nullptr;
  std::vector<std::string> m_ended;
};

TEST_F(InputFieldTest, TypesWhileSelectedAndEndsWithReturn) {
  Key(KeyCode::A);
  EXPECT_EQ(m_field->text(), "") << "keys before the field is selected type nothing";
  Click({540, 960});
  EXPECT_TRUE(m_field->isFocused());
  Key(KeyCode::H);
  // Shift is fed directly and not through Key, which would release it before the I. It goes up
  // before the 7, which must come out as a digit.
  Input::FeedKey(KeyCode::LeftShift, true);
  Key(KeyCode::I);
  Input::FeedKey(KeyCode::LeftShift, false);
  Key(KeyCode::Alpha7);
  Key(KeyCode::Space);
  Key(KeyCode::X);
  Key(KeyCode::Backspace);
  EXPECT_EQ(m_field->text(), "hI7 ");
  EXPECT_EQ(m_label->text(), "hI7 ");
  Key(KeyCode::Return);
  EXPECT_FALSE(m_field->isFocused());
  EXPECT_EQ(m_ended, std::vector<std::string>{"hI7 "});
}

// The click starts the edit and with it fixes the text to return to. Escape still ends the edit,
// so onEndEdit is raised with the restored text.
TEST_F(InputFieldTest, EscapePutsBackTheTextTheEditStartedWith) {
  m_field->SetTextWithoutNotify("keep");
  Click({540, 960});
  Key(KeyCode::Z);
  EXPECT_EQ(m_field->text(), "keepz");
  Key(KeyCode::Escape);
  EXPECT_EQ(m_field->text(), "keep");
  EXPECT_EQ(m_ended, std::vector<std::string>{"keep"});
}

TEST_F(InputFieldTest, CharacterLimitCountsCharactersNotBytes) {
  m_field->SetCharacterLimit(4);
  std::vector<std::string> changes;
  m_field->onValueChanged().AddListener([&](std::string t) { changes.push_back(t); });
  Click({540, 960});
  // Six characters of three UTF-8 bytes each meet a limit of 4: the first four go in (12 bytes),
  // and the call returns true although two are dropped. One call raises one change event.
  EXPECT_TRUE(m_field->AppendText("镜像世界即将"));
  EXPECT_EQ(m_field->text(), "镜像世界");
  EXPECT_FALSE(m_field->ProcessKey(KeyCode::A));
  // Backspace removes a whole character, three bytes here. The refused key before it raised no
  // event, so the list ends with two entries.
  Key(KeyCode::Backspace);
  EXPECT_EQ(m_field->text(), "镜像世");
  EXPECT_EQ(changes, (std::vector<std::string>{"镜像世界", "镜像世"}));
  Click({100, 100});  // pressing elsewhere deselects: the edit ends
  EXPECT_EQ(m_ended, std::vector<std::string>{"镜像世"});
}

}  // namespace
}  // namespace sandtray
