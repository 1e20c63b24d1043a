/*
 * Runs tween sequences frame by frame and checks which step is active, what it has written and
 * when its callbacks fire. A sequence is made paused, takes its steps through Append and
 * AppendInterval, and moves only after Play; from then on the steps follow its state. The frame
 * counts rest on 30 frames to a second, so a 0.5 s step lasts 15 frames. Callbacks add to the
 * shared notes list, which shows both their order and their frame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/tween/Tweens.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// An image stand-in for fades: starts transparent.
class IntroImage : public Component {
  SANDTRAY_TYPE(IntroImage, Component)

 public:
  float alpha() const { return m_alpha; }
  void SetAlpha(float alpha) { m_alpha = alpha; }

 private:
  // Starting at 0 lets a test tell an image no fade has written to from one that has been faded.
  float m_alpha = 0.0f;
};

SANDTRAY_REGISTER(IntroImage) {}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SequenceTest : public testing::EngineTest {
 protected:
  IntroImage* MakeImage(const std::string& name) { return GameObject::Create(name)->AddComponent<IntroImage>(); }
  Transform* MakeTransform() { return GameObject::Create("T")->transform(); }
  // Records "name@frame" when called.
  std::function<void()> Note(const std::string& name) {
    // The frame is read when the callback runs, not when Note is called, so the text records the
    // moment of completion.
    return [this, name] { notes.push_back(name + "@" + std::to_string(Time::frameCount())); };
  }
  std::vector<std::string> notes;
};

TEST_F(SequenceTest, FadesRunOneAfterAnotherOncePlayed) {
  IntroImage* images[3] = {MakeImage("intro1"), MakeImage("intro2"), MakeImage("intro3")};
  Sequence intro = Tweens::NewSequence();
  for (int i = 0; i < 3; ++i)
    intro.Append(Tweens::Fade(images[i], 0.8f, 2).SetEase(Ease::Linear).OnComplete(Note("fade" + std::to_string(i + 1))));
  intro.OnComplete(Note("sequence"));

  // These ten frames pass while the sequence is paused and do not count towards the first fade,
  // which is why it ends at frame 10 + 60 = 70.
  RunFrames(10);
  EXPECT_EQ(images[0]->alpha(), 0.0f) << "made paused";
  EXPECT_FALSE(intro.IsPlaying());
  EXPECT_TRUE(intro.IsActive());

  intro.Play();
  RunFrames(30);
  // 30 frames are 1 s of a 2 s linear fade, so alpha is half of 0.8.
  EXPECT_NEAR(images[0]->alpha(), 0.4f, 1e-4f);
  EXPECT_EQ(images[1]->alpha(), 0.0f) << "the second waits for the first";
  RunFrames(30);
  EXPECT_EQ(images[0]->alpha(), 0.8f);
  EXPECT_EQ(images[1]->alpha(), 0.0f) << "starts in the frame the first ends, from its own value";
  RunFrames(30);
  EXPECT_NEAR(images[1]->alpha(), 0.4f, 1e-4f);
  EXPECT_EQ(images[2]->alpha(), 0.0f);
  RunFrames(90);
  EXPECT_EQ(images[1]->alpha(), 0.8f);
  EXPECT_EQ(images[2]->alpha(), 0.8f);
  // Each fade takes 60 frames with no frame lost between them. In the last frame the step's own
  // callback comes before that of the sequence.
  EXPECT_THAT(notes, ElementsAre("fade1@70", "fade2@130", "fade3@190", "sequence@190"));
  EXPECT_FALSE(intro.IsActive());
  EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(SequenceTest, StepsOnOnePropertyContinueFromEachOthersEnd) {
  Transform* t = MakeTransform();
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMove(t, {10, 0, 0}, 1).SetEase(Ease::Linear))
      .AppendInterval(0.5f)
      .Append(Tweens::LocalMove(t, {0, 4, 0}, 1).SetEase(Ease::Linear))
      .Play();
  RunFrames(30);
  EXPECT_EQ(t->localPosition(), glm::vec3(10, 0, 0));
  RunFrames(15);
  EXPECT_EQ(t->localPosition(), glm::vec3(10, 0, 0)) << "the interval writes nothing";
  RunFrames(15);
  // Half way from (10, 0, 0) to (0, 4, 0). The step takes its start value when it begins; with the
  // value from when it was made, (0, 0, 0), x would be 0 here.
  EXPECT_NEAR(t->localPosition().x, 5.0f, 1e-3f);
  EXPECT_NEAR(t->localPosition().y, 2.0f, 1e-3f);
  RunFrames(15);
  EXPECT_EQ(t->localPosition(), glm::vec3(0, 4, 0));
  EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, AStepStartsWithTheTimeItsFrameHadLeft) {
  // Steps of 1.5 frames: the first ends half way through frame 2, so the second has advanced
  // half a frame (a third of its length) when frame 2 ends, and ends itself in frame 3.
  Transform* t = MakeTransform();
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMove(t, {3, 0, 0}, 0.05f).SetEase(Ease::Linear))
      .Append(Tweens::LocalMove(t, {3, 3, 0}, 0.05f).SetEase(Ease::Linear).OnComplete(Note("second")))
      .Play();
  RunFrames(2);
  EXPECT_EQ(t->localPosition().x, 3.0f);
  // Two frames are 0.0667 s, which leaves 0.0167 s after the first step's 0.05 s: a third of the
  // second step, and so a third of 3. Were that time dropped, y would still be 0 and the step
  // would end in frame 4.
  EXPECT_NEAR(t->localPosition().y, 1.0f, 1e-3f);
  RunFrame();
  EXPECT_EQ(t->localPosition(), glm::vec3(3, 3, 0));
  EXPECT_THAT(notes, ElementsAre("second@3"));
}

TEST_F(SequenceTest, OnlyTheRunningStepIsPlaying) {
  Transform* t = MakeTransform();
  Tween first = Tweens::LocalMove(t, {1, 0, 0}, 0.5f);
  Tween second = Tweens::Scale(t, 2.0f, 0.5f);
  Sequence s = Tweens::NewSequence();
  s.Append(first).Append(second);
  // The handles stay usable after Append, but what they report depends on the sequence as well as
  // on the step's turn.
  EXPECT_FALSE(first.IsPlaying()) << "the sequence is paused";
  s.Play();
  EXPECT_TRUE(first.IsPlaying());
  EXPECT_FALSE(second.IsPlaying());
  // 15 frames use up the first step exactly, so the second is now current but has had no time of
  // its own.
  RunFrames(15);
  EXPECT_FALSE(first.IsActive());
  EXPECT_TRUE(second.IsPlaying());
  s.Pause();
  EXPECT_FALSE(second.IsPlaying());
  RunFrames(30);
  EXPECT_EQ(t->localScale(), glm::vec3(1)) << "a paused sequence holds its steps";
  // A step cannot be started by itself: the call logs an error and the sequence stays paused. The
  // second step therefore still needs its full 15 frames after s.Play().
  second.Play();
  EXPECT_TRUE(Logged(LogType::Error, "Tween::Play: the tween is a step of a sequence; pause or play the sequence"));
  s.Play();
  RunFrames(15);
  EXPECT_EQ(t->localScale(), glm::vec3(2));
}

TEST_F(SequenceTest, KillingTheSequenceEndsItsRemainingSteps) {
  Transform* t = MakeTransform();
  Sequence s = Tweens::NewSequence();
  Tween first = Tweens::LocalMove(t, {3, 0, 0}, 1).SetEase(Ease::Linear).OnComplete(Note("first"));
  Tween second = Tweens::Scale(t, 2.0f, 1).OnComplete(Note("second"));
  s.Append(first).Append(second).OnComplete(Note("sequence")).Play();
  RunFrames(15);
  s.Kill();
  EXPECT_FALSE(first.IsActive());
  EXPECT_FALSE(second.IsActive());
  RunFrames(60);
  // Killing stops the move where it is, at half of 3 after 15 of 30 frames. It neither jumps to
  // the end value nor goes back to the start.
  EXPECT_NEAR(t->localPosition().x, 1.5f, 1e-3f);
  EXPECT_EQ(t->localScale(), glm::vec3(1));
  // OnComplete is for steps and sequences that ran to their end, so a kill calls none of the
  // three.
  EXPECT_THAT(notes, IsEmpty());
}

TEST_F(SequenceTest, KilledOrOrphanedStepsArePassedOverQuietly) {
  IntroImage* a = MakeImage("a");
  IntroImage* b = MakeImage("b");
  IntroImage* c = MakeImage("c");
  IntroImage* d = MakeImage("d");
  Tween killed = Tweens::Fade(b, 1, 1).OnComplete(Note("b"));
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::Fade(a, 1, 1).OnComplete(Note("a")))
      .Append(killed)
      .Append(Tweens::Fade(c, 1, 1).OnComplete(Note("c")))
      .Append(Tweens::Fade(d, 1, 1).OnComplete(Note("d")))
      .OnComplete(Note("sequence"))
      .Play();
  // Both steps are lost after Play but before their turn: one by killing the tween, the other by
  // destroying the object it would write to.
  killed.Kill();
  Object::DestroyImmediate(c->gameObject());
  RunFrames(30);
  EXPECT_EQ(a->alpha(), 1.0f);
  EXPECT_EQ(d->alpha(), 0.0f) << "the next live step starts in the frame the first ends";
  RunFrames(30);
  EXPECT_EQ(b->alpha(), 0.0f);
  EXPECT_EQ(d->alpha(), 1.0f);
  // The two lost steps take no time and call nothing, so the sequence lasts 30 + 30 frames rather
  // than 120.
  EXPECT_THAT(notes, ElementsAre("a@30", "d@60", "sequence@60"));
  EXPECT_TRUE(LinesOf(LogType::Error).empty());
  EXPECT_TRUE(LinesOf(LogType::Warning).empty());
}

TEST_F(SequenceTest, KillByTargetReachesStepsWaitingInASequence) {
  Transform* t = MakeTransform();
  Transform* other = MakeTransform();
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMove(other, {1, 0, 0}, 0.5f).OnComplete(Note("other")))
      .Append(Tweens::LocalMove(t, {1, 0, 0}, 0.5f).OnComplete(Note("t")))
      .OnComplete(Note("sequence"))
      .Play();
  // The count is of tweens that target t, whether running or waiting; the step on the other
  // transform is left alone.
  EXPECT_EQ(Tweens::Kill(t), 1);
  RunFrames(30);
  EXPECT_EQ(t->localPosition(), glm::vec3(0));
  // With its second step gone, the sequence ends together with the first at frame 15 instead of
  // 30.
  EXPECT_THAT(notes, ElementsAre("other@15", "sequence@15"));
}

TEST_F(SequenceTest, AppendRefusesTweensItCannotRun) {
  Transform* t = MakeTransform();
  Tween running = Tweens::LocalMove(t, {1, 0, 0}, 1).SetEase(Ease::Linear);
  Tween taken = Tweens::Scale(t, 2.0f, 1);
  Sequence owner = Tweens::NewSequence();
  owner.Append(taken);
  // One frame is enough for the free tween to start on its own. The scale tween does not, since
  // its sequence is paused.
  RunFrame();
  Sequence ended = Tweens::NewSequence();
  ended.Kill();
  Sequence s = Tweens::NewSequence();
  struct Case {
    const char* name;
    std::function<void()> append;
    const char* message;
  };
  const Case cases[] = {
      {"already running", [&] { s.Append(running); }, "Sequence::Append: the tween has already started running on its own"},
      {"in another sequence", [&] { s.Append(taken); }, "Sequence::Append: the tween is already a step of a sequence"},
      {"empty tween", [&] { s.Append(Tween()); }, "Sequence::Append: the tween is not active"},
      {"killed sequence", [&] { ended.Append(Tweens::Scale(t, 3.0f, 1)); }, "Sequence::Append: the sequence is not active"},
      {"negative interval", [&] { s.AppendInterval(-2); },
       "Sequence::AppendInterval: the interval must be a finite number of seconds, 0 or more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied for each case so that a message from an earlier one cannot satisfy this
    // check.
    logs.clear();
    c.append();
    EXPECT_TRUE(Logged(LogType::Error, c.message));
  }
  // Every append to this sequence was refused, so it has no step that could move t. The free tween
  // has had 1 frame already and needs 29 more for its 1 s.
  s.Play();
  RunFrames(29);
  EXPECT_EQ(t->localPosition().x, 1.0f) << "a refused tween keeps running on its own";
}

TEST_F(SequenceTest, DelayAndTimeScaleApplyToTheWholeSequence) {
  Transform* t = MakeTransform();
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMove(t, {2, 0, 0}, 0.5f).SetEase(Ease::Linear)).SetDelay(0.5f).OnComplete(Note("done")).Play();
  // At half speed 30 frames give 0.5 s of scaled time, which is the delay. The next 15 give 0.25
  // s, half of the move, and 15 more complete it at frame 60.
  Time::SetTimeScale(0.5f);
  RunFrames(30);
  EXPECT_EQ(t->localPosition().x, 0.0f) << "0.5 s of scaled time is the delay";
  RunFrames(15);
  EXPECT_NEAR(t->localPosition().x, 1.0f, 1e-3f);
  RunFrames(15);
  EXPECT_THAT(notes, ElementsAre("done@60"));
}

}  // namespace
}  // namespace sandtray
