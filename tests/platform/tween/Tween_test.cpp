/*
 * Checks tweens frame by frame on a simulated clock of 30 frames a second, so durations become
 * frame counts and expected values can be worked out by hand. A test creates objects through the
 * fixture, starts tweens on them, runs some frames, then reads back the objects, the tween handles
 * and the log. Two probe components give the tweens something to fade and record what scripts see
 * on either side of the tween pass. Creation order matters where a callback or setter affects
 * other tweens, because the pass goes through them in that order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>

#include <glm/gtc/quaternion.hpp>

#include "platform/render/Camera.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/tween/Tweens.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// Stands in for a user-interface graphic: anything with alpha() and SetAlpha() can be faded.
class FadeProbe : public Component {
  SANDTRAY_TYPE(FadeProbe, Component)

 public:
  float alpha() const { return m_alpha; }
  // Stores the value unclamped, so a test reads back exactly what the tween last wrote.
  void SetAlpha(float alpha) { m_alpha = alpha; }

 private:
  // Starts opaque; the fade tests take 1 as their start value.
  float m_alpha = 1.0f;
};

SANDTRAY_REGISTER(FadeProbe) {}

// Records the x position its object has in Update and in LateUpdate of every frame.
class PhaseProbe : public Behaviour {
  SANDTRAY_TYPE(PhaseProbe, Behaviour)

 public:
  // One entry is added per call, so with the probe present from the first frame, index n - 1
  // belongs to frame n: in_update[29] is frame 30.
  std::vector<float> in_update, in_late_update;
  void Update() override { in_update.push_back(transform()->localPosition().x); }
  void LateUpdate() override { in_late_update.push_back(transform()->localPosition().x); }
};

SANDTRAY_REGISTER(PhaseProbe) {}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Length of one simulated frame in seconds. The frame counts in the tests follow from it: 0.5 s is
// 15 frames and 1 s is 30. Changing the clock step means reworking those counts.
constexpr float kFrame = 1.0f / 30.0f;

// Compares axis by axis, so the tolerance bounds each component and not the distance. A NaN
// component fails the match, because a comparison with NaN is false.
MATCHER_P2(Near3, expected, tolerance, "") {
  return glm::all(glm::lessThanEqual(glm::abs(arg - expected), glm::vec3(tolerance)));
}

// Same rotation (a quaternion and its negation are one rotation).
MATCHER_P(SameRotation, expected_euler, "") {
  // For unit quaternions the absolute dot product is the cosine of half the angle between them.
  // The limit of 1 - 1e-5 therefore accepts rotations up to about half a degree apart.
  return std::abs(glm::dot(arg, Transform::EulerToQuat(expected_euler))) > 1.0f - 1e-5f;
}

class TweenTest : public testing::EngineTest {
 protected:
  Transform* MakeTransform(const std::string& name = "T") { return GameObject::Create(name)->transform(); }
  Camera* MakeCamera() { return GameObject::Create("Cam")->AddComponent<Camera>(); }
  // True once an error, warning or exception has been logged. Tests use it to show that a tween
  // ended without complaint, which the state of its handle alone would not reveal.
  bool LoggedProblems() const {
    return !LinesOf(LogType::Error).empty() || !LinesOf(LogType::Warning).empty() ||
           !LinesOf(LogType::Exception).empty();
  }
};

// The curves written out independently of the engine's code.
double Back(double t) {
  // The cubic and square terms cancel at the start, 1 - c3 + c1 = 0, and vanish at t = 1, which
  // gives 1. In between the curve overshoots: Back(0.5) = 1 - 0.3377 + 0.4254, about 1.088.
  const double c1 = 1.70158, c3 = c1 + 1;
  return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}

// One curve to check. The name serves both as the trace text and as the name of the object being
// moved.
struct EaseCase {
  const char* name;
  std::optional<Ease> ease;  // none: the default
  // Maps the elapsed fraction of the duration to the fraction of the distance covered. The result
  // may leave the range 0 to 1, as the two Back curves do. Being a plain function pointer, it
  // accepts only lambdas without captures.
  double (*share)(double);
};

const EaseCase kEaseCases[] = {
    {"default is OutQuad", std::nullopt, [](double t) { return 1 - (1 - t) * (1 - t); }},
    {"Linear", Ease::Linear, [](double t) { return t; }},
    {"InQuad", Ease::InQuad, [](double t) { return t * t; }},
    {"OutQuad", Ease::OutQuad, [](double t) { return 1 - (1 - t) * (1 - t); }},
    {"InOutQuad", Ease::InOutQuad, [](double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }},
    {"InCubic", Ease::InCubic, [](double t) { return t * t * t; }},
    {"OutCubic", Ease::OutCubic, [](double t) { return 1 - std::pow(1 - t, 3); }},
    {"InOutCubic", Ease::InOutCubic, [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }},
    {"OutBack", Ease::OutBack, Back},
    {"InBack", Ease::InBack, [](double t) { return 1 - Back(1 - t); }},
    {"InOutSine", Ease::InOutSine, [](double t) { return -(std::cos(std::numbers::pi * t) - 1) / 2; }},
    {"InSine", Ease::InSine, [](double t) { return 1 - std::cos(t * std::numbers::pi / 2); }},
    {"OutSine", Ease::OutSine, [](double t) { return std::sin(t * std::numbers::pi / 2); }},
};

// Runs each curve to its end before the next one starts, so a single tween is under way at a time.
// The end point has a different size and sign on each axis, which would expose swapped or shared
// components.
TEST_F(TweenTest, ValuesFollowTheEaseOnTheSimulatedClock) {
  const glm::vec3 to(10, -20, 30);
  const int frames = 36;  // 1.2 s
  for (const EaseCase& c : kEaseCases) {
    SCOPED_TRACE(c.name);
    Transform* t = MakeTransform(c.name);
    Tween tween = Tweens::LocalMove(t, to, frames * kFrame);
    if (c.ease) tween.SetEase(*c.ease);
    int done = 0;
    // Stops one frame short of the end, because the last frame is held to exact equality below
    // instead of a tolerance.
    for (int frame = 1; frame < frames; ++frame) {
      RunFrame();
      // Frame 18 of 36 is a share of 0.5, so Linear is expected at (5, -10, 15), while OutBack is
      // already past the target at about 1.088 times the end point.
      const double share = c.share(static_cast<double>(frame) / frames);
      ASSERT_THAT(t->localPosition(), Near3(to * static_cast<float>(share), 1e-3f)) << "frame " << frame;
    }
    // Added while the tween is running, with one frame to go, so a callback must still be accepted
    // after the start. It captures a local of this loop pass by reference, which is fine only
    // because the tween ends in the very next frame.
    tween.OnComplete([&] { ++done; });
    RunFrame();
    EXPECT_EQ(t->localPosition(), to) << "the last write is the end value exactly";
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(tween.IsActive());
  }
}

// Pins the place of the tween pass within a frame: after Update, before LateUpdate. Scripts that
// follow a tweened object from LateUpdate depend on this order.
TEST_F(TweenTest, CompletesInTheFrameItEndsBetweenUpdateAndLateUpdate) {
  Transform* t = MakeTransform();
  auto* probe = t->gameObject()->AddComponent<PhaseProbe>();
  std::int64_t callback_frame = 0;
  float seen_in_callback = 0;
  Tween tween = Tweens::LocalMove(t, {3, 0, 0}, 1.0f).SetEase(Ease::Linear).OnComplete([&] {
    callback_frame = Time::frameCount();
    seen_in_callback = t->localPosition().x;
  });
  // 29 of 30 frames, so the tween is one step from its end and must not have called back.
  RunFrames(29);
  EXPECT_TRUE(tween.IsActive());
  EXPECT_TRUE(tween.IsPlaying());
  EXPECT_EQ(callback_frame, 0);
  RunFrame();
  // The first frame run by the test counts as 1, so a one-second tween ends in frame 30. The
  // callback already reads the end value because the final write comes before it.
  EXPECT_EQ(callback_frame, 30);
  EXPECT_EQ(seen_in_callback, 3.0f);
  // Update sees the previous frame's value, LateUpdate this frame's.
  EXPECT_NEAR(probe->in_update[29], 2.9f, 1e-4f);
  // Exact, since this is the end value itself and not an interpolated one.
  EXPECT_EQ(probe->in_late_update[29], 3.0f);
  EXPECT_FALSE(tween.IsActive());
  RunFrames(5);
  EXPECT_EQ(callback_frame, 30) << "a tween calls back once";
}

// The parent sits at x = 10, is turned 90 degrees about y and is scaled by 2, so world and local
// values differ in position, rotation and scale. A tween that mixed up the two spaces could not
// meet both expectations for its object.
TEST_F(TweenTest, WorldAndLocalFormsUnderATransformedParent) {
  Transform* parent = MakeTransform("Parent");
  parent->SetPosition({10, 0, 0});
  parent->SetEulerAngles({0, 90, 0});
  parent->SetLocalScale(glm::vec3(2));
  Transform* a = MakeTransform("A");
  a->SetParent(parent, false);
  Transform* b = MakeTransform("B");
  b->SetParent(parent, false);
  Transform* c = MakeTransform("C");
  c->SetParent(parent, false);

  Tweens::Move(a, {10, 4, 0}, 0.5f);
  Tweens::Rotate(b, {0, 180, 0}, 0.5f);
  Tweens::LocalRotate(c, {0, 45, 0}, 0.5f);
  RunFrames(15);
  EXPECT_THAT(a->position(), Near3(glm::vec3(10, 4, 0), 1e-4f));
  // World (10, 4, 0) less the parent's position is (0, 4, 0); the turn about y leaves that alone
  // and the scale of 2 halves it to (0, 2, 0).
  EXPECT_THAT(a->localPosition(), Near3(glm::vec3(0, 2, 0), 1e-4f));
  EXPECT_THAT(b->rotation(), SameRotation(glm::vec3(0, 180, 0)));
  // The world angle of 180 less the parent's 90 leaves 90. For the local tween below the sum runs
  // the other way, 90 + 45 = 135.
  EXPECT_THAT(b->localRotation(), SameRotation(glm::vec3(0, 90, 0)));
  EXPECT_THAT(c->localRotation(), SameRotation(glm::vec3(0, 45, 0)));
  EXPECT_THAT(c->rotation(), SameRotation(glm::vec3(0, 135, 0)));
}

TEST_F(TweenTest, RotationTurnsEachAxisTheShortWay) {
  struct Case {
    const char* name;
    // Angles in degrees. The tween lasts 12 frames, so quarter is expected after 3 of them and
    // half after 6.
    glm::vec3 from, to, quarter, half;
  };
  // The difference on each axis is brought to the shorter way round. From 350 to 10 it is +20 and
  // not -340, giving 355 at a quarter and 360, which is 0, at half. An end of 270 becomes -90, and
  // 400 becomes +40. In the last case x goes by -20 while y and z go by +20.
  const Case cases[] = {
      {"350 to 10 passes through 0", {0, 350, 0}, {0, 10, 0}, {0, 355, 0}, {0, 0, 0}},
      {"10 to 350 passes through 0", {0, 10, 0}, {0, 350, 0}, {0, 5, 0}, {0, 0, 0}},
      {"a three-quarter turn goes the other way", {0, 0, 0}, {0, 270, 0}, {0, -22.5f, 0}, {0, -45, 0}},
      {"negative end angles", {0, 0, 0}, {0, -100, 0}, {0, -25, 0}, {0, -50, 0}},
      {"whole turns in the end angles", {0, 0, 0}, {0, 400, 0}, {0, 10, 0}, {0, 20, 0}},
      {"every axis on its own", {10, 350, 0}, {350, 10, 20}, {5, 355, 5}, {0, 0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform* t = MakeTransform(c.name);
    t->SetLocalEulerAngles(c.from);
    // A second object without a parent runs the same angles through the world form, so both forms
    // must choose the same way round.
    Transform* world = MakeTransform(c.name);
    world->SetEulerAngles(c.from);
    Tweens::LocalRotate(t, c.to, 12 * kFrame).SetEase(Ease::Linear);
    Tweens::Rotate(world, c.to, 12 * kFrame).SetEase(Ease::Linear);
    RunFrames(3);
    EXPECT_THAT(t->localRotation(), SameRotation(c.quarter));
    RunFrames(3);
    EXPECT_THAT(t->localRotation(), SameRotation(c.half));
    EXPECT_THAT(world->rotation(), SameRotation(c.half));
    RunFrames(6);
    // Exact equality also fixes the sign of the quaternion. For 400 degrees the end must come from
    // the angle as given: 40 degrees is the same rotation but yields the negated quaternion.
    EXPECT_EQ(t->localRotation(), Transform::EulerToQuat(c.to)) << "ends on the given angles";
  }
}

// The cases run one after another on shared objects, so their order matters. The uniform scale
// starts from y = 3 because the vector scale before it left (2, 3, 4) behind.
TEST_F(TweenTest, PropertyTweensOnCamerasScalesAndAlphas) {
  Camera* camera = MakeCamera();
  Transform* t = MakeTransform();
  auto* image = t->gameObject()->AddComponent<FadeProbe>();
  float level = 3.0f;
  struct Case {
    const char* name;
    // A function rather than a finished tween, so each tween is created only when its case comes
    // up and the cases do not run side by side.
    std::function<Tween()> make;
    std::function<float()> read;
    // The value expected before the tween starts. It is used only to work out the half-way value,
    // so a wrong start shows up there.
    float from, to;
  };
  const Case cases[] = {
      {"field of view", [&] { return Tweens::FieldOfView(camera, 30, 1); }, [&] { return camera->fieldOfView(); }, 60, 30},
      {"orthographic size", [&] { return Tweens::OrthographicSize(camera, 600, 1); },
       [&] { return camera->orthographicSize(); }, 5, 600},
      {"scale by vector", [&] { return Tweens::Scale(t, glm::vec3(2, 3, 4), 1); }, [&] { return t->localScale().z; }, 1, 4},
      {"uniform scale", [&] { return Tweens::Scale(t, 0.5f, 1); }, [&] { return t->localScale().y; }, 3, 0.5f},
      {"alpha", [&] { return Tweens::Fade(image, 0.8f, 1); }, [&] { return image->alpha(); }, 1, 0.8f},
      {"any float", [&] { return Tweens::To(t, [&] { return level; }, [&](float v) { level = v; }, -7, 1); },
       [&] { return level; }, 3, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int done = 0;
    Tween tween = c.make().SetEase(Ease::Linear).OnComplete([&] { ++done; });
    RunFrames(15);
    EXPECT_TRUE(tween.IsActive());
    // The tolerance grows with the distance: 0.595 for the orthographic size going from 5 to 600,
    // but only 0.0002 for the alpha going from 1 to 0.8.
    EXPECT_NEAR(c.read(), c.from + (c.to - c.from) * 0.5f, 1e-3f * std::abs(c.to - c.from));
    RunFrames(15);
    EXPECT_EQ(c.read(), c.to);
    EXPECT_EQ(done, 1);
  }
}

// Half speed for 30 frames covers 0.5 s, the ten frames at scale 0 add nothing, and the remaining
// 0.5 s takes another 30 frames at half speed. The frame counter keeps counting while time stands
// still, hence 30 + 10 + 30 = 70.
TEST_F(TweenTest, TimeScaleScalesProgress) {
  Camera* camera = MakeCamera();
  std::int64_t done_frame = 0;
  Tweens::FieldOfView(camera, 30, 1).SetEase(Ease::Linear).OnComplete([&] { done_frame = Time::frameCount(); });
  Time::SetTimeScale(0.5f);
  RunFrames(30);
  EXPECT_NEAR(camera->fieldOfView(), 45.0f, 1e-3f) << "1 s of frames is 0.5 s of tween: half way";
  Time::SetTimeScale(0.0f);
  RunFrames(10);
  EXPECT_NEAR(camera->fieldOfView(), 45.0f, 1e-3f) << "no progress while time stands still";
  Time::SetTimeScale(0.5f);
  RunFrames(29);
  EXPECT_EQ(done_frame, 0);
  RunFrames(1);
  EXPECT_EQ(camera->fieldOfView(), 30.0f);
  EXPECT_EQ(done_frame, 70);
}

// The wait of 0.5 s takes 15 frames and the move 30 more, so the callback comes in frame 45.
TEST_F(TweenTest, DelayWaitsAndReadsTheStartValueWhenItEnds) {
  Transform* t = MakeTransform();
  std::int64_t done_frame = 0;
  Tween tween = Tweens::LocalMove(t, {10, 0, 0}, 1).SetEase(Ease::Linear).SetDelay(0.5f).OnComplete([&] {
    done_frame = Time::frameCount();
  });
  RunFrames(10);
  EXPECT_EQ(t->localPosition().x, 0.0f);
  EXPECT_TRUE(tween.IsPlaying()) << "waiting counts as playing";
  // Moves the object in the middle of the wait. A start value read at creation would be 0 and
  // would put the half-way point at 5.
  t->SetLocalPosition({4, 0, 0});
  // Five frames finish the wait and fifteen make half the move: 4 + (10 - 4) * 0.5 = 7.
  RunFrames(20);
  EXPECT_NEAR(t->localPosition().x, 7.0f, 1e-3f) << "half way from where it was when the wait ended";
  RunFrames(15);
  EXPECT_EQ(t->localPosition().x, 10.0f);
  EXPECT_EQ(done_frame, 45);
}

// Six frames cover a fifth of the way, x = 2. The ten paused frames do not count, so 24 frames
// remain after Play, split into 23 and 1 to catch the exact end. A paused tween is still active,
// it just is not playing.
TEST_F(TweenTest, PauseHoldsAndPlayResumes) {
  Transform* t = MakeTransform();
  Tween tween = Tweens::LocalMove(t, {10, 0, 0}, 1).SetEase(Ease::Linear);
  RunFrames(6);
  tween.Pause();
  EXPECT_FALSE(tween.IsPlaying());
  EXPECT_TRUE(tween.IsActive());
  RunFrames(10);
  EXPECT_NEAR(t->localPosition().x, 2.0f, 1e-3f);
  tween.Play();
  RunFrames(23);
  EXPECT_TRUE(tween.IsActive());
  RunFrames(1);
  EXPECT_FALSE(tween.IsActive());
  EXPECT_EQ(t->localPosition().x, 10.0f);
}

TEST_F(TweenTest, ZeroDurationReachesTheEndInTheNextPass) {
  auto* image = MakeTransform()->gameObject()->AddComponent<FadeProbe>();
  std::int64_t done_frame = 0;
  Tweens::Fade(image, 0.0f, 0.0f).OnComplete([&] { done_frame = Time::frameCount(); });
  // Creating the tween writes nothing, not even with a duration of zero; the end value and the
  // callback both arrive with the next frame.
  EXPECT_EQ(image->alpha(), 1.0f);
  RunFrame();
  EXPECT_EQ(image->alpha(), 0.0f);
  EXPECT_EQ(done_frame, 1);
}

// Two tweens share one target, so killing by handle must not work by target. Nine frames bring the
// move to x = 3, where it has to stay: a kill neither jumps to the end nor goes back to the start.
TEST_F(TweenTest, KillByHandleStopsOnlyThatTweenWhereItIs) {
  Transform* t = MakeTransform();
  bool move_done = false, scale_done = false;
  Tween move = Tweens::LocalMove(t, {10, 0, 0}, 1).SetEase(Ease::Linear).OnComplete([&] { move_done = true; });
  Tweens::Scale(t, 2.0f, 1).OnComplete([&] { scale_done = true; });
  RunFrames(9);
  move.Kill();
  EXPECT_FALSE(move.IsActive());
  move.Kill();  // again: nothing
  RunFrames(30);
  EXPECT_NEAR(t->localPosition().x, 3.0f, 1e-3f);
  EXPECT_FALSE(move_done);
  EXPECT_TRUE(scale_done);
  EXPECT_EQ(t->localScale(), glm::vec3(2));
}

TEST_F(TweenTest, KillByTargetStopsEveryTweenOfThatTargetOnly) {
  Transform* a = MakeTransform("A");
  Transform* b = MakeTransform("B");
  Camera* camera = MakeCamera();
  std::vector<std::string> done;
  // These callbacks record names in order, so the final check covers both which tweens finished
  // and in what sequence.
  Tweens::Move(a, {1, 1, 1}, 1).OnComplete([&] { done.push_back("a move"); });
  Tweens::Scale(a, 3.0f, 1).OnComplete([&] { done.push_back("a scale"); });
  Tweens::Move(b, {1, 1, 1}, 1).OnComplete([&] { done.push_back("b move"); });
  Tweens::FieldOfView(camera, 10, 1).OnComplete([&] { done.push_back("camera"); });
  RunFrames(3);
  EXPECT_EQ(Tweens::Kill(a), 2);
  EXPECT_EQ(Tweens::Kill(a), 0) << "nothing left to kill";
  // Null matches no tween, even with two still running.
  EXPECT_EQ(Tweens::Kill(nullptr), 0);
  EXPECT_EQ(Tweens::ActiveCount(), 2u);
  RunFrames(30);
  EXPECT_THAT(done, ElementsAre("b move", "camera"));
}

// Covers both ways to lose a target. After DestroyImmediate the handle is inactive at once,
// without a frame in between; after Destroy the object lives until the frame ends, so that tween
// is checked later.
TEST_F(TweenTest, DestroyedTargetStopsQuietly) {
  Transform* t = MakeTransform();
  Camera* camera = MakeCamera();
  bool called = false;
  Tween move = Tweens::Move(t, {5, 0, 0}, 1).OnComplete([&] { called = true; });
  Tween fov = Tweens::FieldOfView(camera, 20, 1).OnComplete([&] { called = true; });
  RunFrames(5);
  Object::Destroy(t->gameObject());  // at the end of this frame
  Object::DestroyImmediate(camera);
  EXPECT_FALSE(fov.IsActive());
  // More frames than the one-second tweens would have needed, so a surviving callback would have
  // had its chance to run.
  RunFrames(40);
  EXPECT_FALSE(move.IsActive());
  EXPECT_FALSE(called);
  EXPECT_EQ(Tweens::ActiveCount(), 0u);
  EXPECT_FALSE(LoggedProblems());
}

TEST_F(TweenTest, TargetsDestroyedBySetterDuringAPassAreNotWrittenLaterInThatPass) {
  // Tweens that run in frames where nothing is destroyed, then a setter that destroys the
  // targets of tweens later in the same pass: they must end without a write (a write would
  // touch freed memory, which the sanitizer build reports) or a callback.
  Transform* holder = MakeTransform("Holder");
  std::vector<Transform*> doomed;
  for (int i = 0; i < 3; ++i) doomed.push_back(MakeTransform("Doomed"));
  Transform* survivor = MakeTransform("Survivor");
  bool destroy_now = false;
  // Created before the tweens on the doomed objects, so its setter runs ahead of them in the pass.
  // With the opposite order they would already have been written and the test would show nothing.
  Tween trigger = Tweens::To(
      holder, [] { return 0.0f; },
      [&](float) {
        if (!destroy_now) return;
        // Cleared first so that the destruction happens once. The setter runs again in later
        // frames, when the pointers in doomed no longer lead to living objects.
        destroy_now = false;
        for (Transform* t : doomed) Object::DestroyImmediate(t->gameObject());
      },
      1.0f, 10);
  bool called = false;
  std::vector<Tween> later;
  for (Transform* t : doomed) later.push_back(Tweens::Move(t, {5, 0, 0}, 10).OnComplete([&] { called = true; }));
  // Comes after the doomed tweens in the pass and must still be advanced, so ending its neighbours
  // may not cause it to be skipped.
  Tween kept = Tweens::Move(survivor, {3, 0, 0}, 1);
  RunFrames(5);
  destroy_now = true;
  RunFrame();
  for (const Tween& tween : later) EXPECT_FALSE(tween.IsActive());
  EXPECT_TRUE(trigger.IsActive());
  RunFrames(40);
  EXPECT_FALSE(called);
  EXPECT_EQ(survivor->position(), glm::vec3(3, 0, 0));
  EXPECT_FALSE(LoggedProblems());
}

// A length of 0.5 s ends in frame 15, which is the one frame before the kill plus the 14 after it.
TEST_F(TweenTest, CallbacksRunInCreationOrderAndTweensMadeInThemStartNextFrame) {
  Transform* t = MakeTransform();
  std::vector<int> order;
  Tween first = Tweens::LocalMove(t, {0, 1, 0}, 0.5f).OnComplete([&] { order.push_back(1); });
  Tweens::Scale(t, 2.0f, 0.5f).OnComplete([&] {
    order.push_back(2);
    // Lasts a single frame. If it were advanced in the pass that created it, 5 would be in the
    // list already and x would be 9 at the first check.
    Tweens::LocalMove(t, {9, 0, 0}, kFrame).SetEase(Ease::Linear).OnComplete([&] { order.push_back(5); });
  });
  Tweens::LocalRotate(t, {0, 10, 0}, 0.5f).OnComplete([&] { order.push_back(3); });
  Tweens::To(t, [] { return 0.0f; }, [](float) {}, 1, 0.5f).OnComplete([&] { order.push_back(4); });
  RunFrame();
  first.Kill();  // leaves a gap the others close up around
  RunFrames(14);
  EXPECT_THAT(order, ElementsAre(2, 3, 4));
  EXPECT_EQ(t->localPosition().x, 0.0f) << "the tween made in a callback has not advanced yet";
  RunFrame();
  EXPECT_THAT(order, ElementsAre(2, 3, 4, 5));
  EXPECT_EQ(t->localPosition().x, 9.0f);
}

// The tweens last three frames. One fails in its callback and one in its setter, and the healthy
// tween comes after both, so it finishes only if the pass carries on past each failure.
TEST_F(TweenTest, ErrorsInCallbacksAndAccessorsAreLoggedAndOthersGoOn) {
  Transform* t = MakeTransform();
  bool later_done = false, broken_done = false;
  Tweens::LocalMove(t, {1, 0, 0}, 0.1f).OnComplete([] { throw std::runtime_error("callback failed"); });
  Tween broken = Tweens::To(t, [] { return 0.0f; }, [](float) { throw std::runtime_error("setter failed"); }, 1, 0.1f)
                     .OnComplete([&] { broken_done = true; });
  Tweens::Scale(t, 2.0f, 0.1f).OnComplete([&] { later_done = true; });
  RunFrames(3);
  EXPECT_TRUE(Logged(LogType::Exception, "callback failed"));
  EXPECT_TRUE(Logged(LogType::Exception, "setter failed"));
  // One line from the callback and one from the setter's first call. A tween kept alive after its
  // setter threw would log again in the following frames.
  EXPECT_EQ(LinesOf(LogType::Exception).size(), 2u) << "a failing setter ends its tween";
  EXPECT_FALSE(broken.IsActive());
  EXPECT_FALSE(broken_done);
  EXPECT_TRUE(later_done);
}

TEST_F(TweenTest, BadInputIsRefusedWithAnErrorNamingIt) {
  Transform* t = MakeTransform();
  Ref<Camera> gone = MakeCamera();
  // Destroyed before the cases run, so the field of view case passes a reference to a camera that
  // is gone, as opposed to a plain null.
  Object::DestroyImmediate(gone.get());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<Tween()> make;
    // The text the error is looked up by. Most cases name the function and the fault; the NaN
    // duration gives just the end of the message.
    const char* message;
  };
  const Case cases[] = {
      {"null transform", [&] { return Tweens::Move(nullptr, {1, 0, 0}, 1); },
       "Tweens::Move: the transform is null or destroyed"},
      {"destroyed camera", [&] { return Tweens::FieldOfView(gone, 30, 1); },
       "Tweens::FieldOfView: the camera is null or destroyed"},
      {"negative duration", [&] { return Tweens::Scale(t, 2.0f, -1); },
       "Tweens::Scale: the duration must be a finite number of seconds, 0 or more (got -1)"},
      {"duration not a number", [&] { return Tweens::LocalMove(t, {1, 0, 0}, nan); }, "(got nan)"},
      {"infinite end", [&] { return Tweens::Rotate(t, {inf, 0, 0}, 1); },
       "Tweens::Rotate: the end value is not a finite number"},
      {"end not a number", [&] { return Tweens::Fade(t->gameObject()->AddComponent<FadeProbe>(), nan, 1); },
       "Tweens::Fade: the end value is not a finite number"},
      {"empty getter", [&] { return Tweens::To(t, nullptr, [](float) {}, 1, 1); }, "Tweens::To: the getter is empty"},
      {"empty setter", [&] { return Tweens::To(t, [] { return 0.0f; }, nullptr, 1, 1); },
       "Tweens::To: the setter is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, because the count of one error below must cover this case alone.
    logs.clear();
    Tween tween = c.make();
    EXPECT_FALSE(tween.IsActive());
    EXPECT_TRUE(Logged(LogType::Error, c.message));
    tween.SetEase(Ease::Linear).OnComplete([] {}).Kill();  // commands on the empty handle do nothing
    // Still a single error: the refusal was reported at creation, and the chained commands on the
    // empty handle add no second one.
    EXPECT_EQ(LinesOf(LogType::Error).size(), 1u);
  }
  EXPECT_EQ(Tweens::ActiveCount(), 0u);
  // Longer than the one-second duration used by the cases, so a refused tween that ran anyway
  // would have changed the position or the scale.
  RunFrames(40);
  EXPECT_EQ(t->localPosition(), glm::vec3(0));
  EXPECT_EQ(t->localScale(), glm::vec3(1));
}

TEST_F(TweenTest, CommandsThatCannotApplyAreRefused) {
  Transform* t = MakeTransform();
  Tween tween = Tweens::LocalMove(t, {3, 0, 0}, 1).SetEase(Ease::Linear);
  // Refused for its value. The second attempt below has a valid value but comes after the first
  // frame, when the tween is already under way.
  tween.SetDelay(-1);
  EXPECT_TRUE(Logged(LogType::Error, "Tween::SetDelay: the delay must be a finite number of seconds, 0 or more"));
  RunFrame();
  tween.SetDelay(1);
  EXPECT_TRUE(Logged(LogType::Error, "Tween::SetDelay: the tween has already started"));
  // With the frame above this makes 30, the undelayed length. An accepted delay of 1 s would have
  // put the end 30 frames later.
  RunFrames(29);
  EXPECT_EQ(t->localPosition().x, 3.0f) << "the refused delays changed nothing";
}

TEST_F(TweenTest, ANewEngineStartsWithNoTweens) {
  Transform* t = MakeTransform();
  Tween old = Tweens::Move(t, {1, 0, 0}, 10);
  RunFrame();
  Engine::Stop();
  EXPECT_FALSE(old.IsActive());
  // With no engine running, creating a sequence is an exception and not a logged error with an
  // empty handle.
  EXPECT_THROW(Tweens::NewSequence(), std::logic_error);

  // A second engine is started by hand with the same frame length, so the frame counts keep their
  // meaning.
  EngineSettings settings;
  settings.clock = std::make_unique<SimulatedClock>(kFrame);
  Engine::Start(std::move(settings));
  EXPECT_FALSE(old.IsActive()) << "a handle never matches a tween of a later engine";
  EXPECT_EQ(Tweens::ActiveCount(), 0u);
  // A new object is needed, since t was created under the engine that has been stopped.
  Transform* fresh = MakeTransform();
  Tween tween = Tweens::LocalMove(fresh, {2, 0, 0}, 0.5f);
  EXPECT_TRUE(tween.IsActive());
  // Asked again now that the new engine has a tween of its own, which the old handle could be
  // mistaken for.
  EXPECT_FALSE(old.IsActive());
  Engine::Current().RunFrames(15);
  EXPECT_EQ(fresh->localPosition().x, 2.0f) << "the new engine advances its tweens";
}

}  // namespace
}  // namespace sandtray
