#pragma once

#include <functional>

#include "platform/scene/TypeDeclare.h"
#include "platform/tween/Ease.h"
#include "platform/tween/TweenManager.h"

namespace sandtray {

// A handle to one tween, made by a Tweens factory. Copies name the same tween. A handle stays
// valid as a value after its tween ends (completed, killed, target destroyed, engine stopped):
// it then reads as inactive and its commands do nothing.
//
// Commands return the handle so they can be chained:
//   Tweens::Move(transform, {0, 2, 0}, 1.5f).SetEase(Ease::InOutSine).OnComplete([] { ... });
// On an inactive tween commands do nothing. A command that cannot apply to an active tween (a
// negative delay, a delay once the tween has started, pausing a step of a sequence) logs an
// error naming the problem and changes nothing.
// Main thread only.
class Tween {
  SANDTRAY_STATIC_TYPE(Tween)

 public:
  // An empty handle: inactive.
  Tween() = default;

  // The easing curve (OutQuad unless set). May change while the tween runs.
  Tween& SetEase(Ease ease);
  // Seconds of scaled time to wait before starting; only before the tween has started. The
  // start value is read when the wait ends.
  Tween& SetDelay(float seconds);
  // Runs once, on the main thread, in the frame the tween reaches its end value, after every
  // tween of that frame has written. Not run when the tween is killed or its target destroyed.
  // Replaces an earlier callback.
  Tween& OnComplete(std::function<void()> callback);
  // Stops and resumes advancing (not for a tween that is a step of a sequence).
  Tween& Pause();
  Tween& Play();
  // Ends the tween where it is, without its callback. Nothing happens to an inactive tween.
  void Kill();

  // True until the tween completes, is killed or its target is destroyed.
  bool IsActive() const;
  // Active and advancing: not paused; for a step of a sequence, the step now running in a
  // playing sequence.
  bool IsPlaying() const;

  TweenId id() const { return m_id; }
  // The handle of `id` (scripts carry tweens as their ids).
  static Tween FromId(TweenId id) { return Tween(id); }

 private:
  friend class Tweens;
  friend class Sequence;
  explicit Tween(TweenId id) : m_id(id) {}

  TweenId m_id;
};

}  // namespace sandtray
