#pragma once

#include <functional>

#include "platform/tween/Tween.h"

namespace sandtray {

// A handle to a sequence: tweens run one after another. Made paused by Tweens::NewSequence;
// nothing runs until Play.
//
// Each step starts in the frame the step before it ends, with the time that frame had left,
// reading its start value then (so steps on one property continue from each other's end). A
// step that is killed, or whose target is destroyed, is passed over at once. The sequence's
// callback runs after the last step's, in the same frame. A playing sequence with no steps left
// ends in the next frame. Copies name the same sequence; an ended one reads as inactive and its
// commands do nothing. Main thread only.
class Sequence {
  SANDTRAY_STATIC_TYPE(Sequence)

 public:
  // An empty handle: inactive.
  Sequence() = default;

  // Adds a step at the end; from then on the sequence runs the tween. The tween must be active,
  // must not have advanced yet (append it in the frame it is made) and must be in no other
  // sequence; a refused tween is logged as an error and keeps running on its own.
  Sequence& Append(const Tween& tween);
  // Adds a wait of `seconds` of scaled time at the end.
  Sequence& AppendInterval(float seconds);
  // Seconds to wait after Play before the first step; only before the sequence has started.
  Sequence& SetDelay(float seconds);
  Sequence& OnComplete(std::function<void()> callback);
  Sequence& Play();
  Sequence& Pause();
  // Ends the sequence and its steps not yet run, without callbacks.
  void Kill();

  bool IsActive() const;
  bool IsPlaying() const;

  TweenId id() const { return m_id; }
  static Sequence FromId(TweenId id) { return Sequence(id); }

 private:
  friend class Tweens;
  explicit Sequence(TweenId id) : m_id(id) {}

  TweenId m_id;
};

}  // namespace sandtray
