#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/scene/Object.h"
#include "platform/tween/Ease.h"

namespace sandtray {

class Engine;

// What a tween writes each frame.
enum class TweenKind : std::uint8_t {
  Position,          // Transform world position
  LocalPosition,     // Transform local position
  Rotation,          // Transform world Euler angles, each axis the shortest way
  LocalRotation,     // Transform local Euler angles, each axis the shortest way
  Scale,             // Transform local scale
  FieldOfView,       // Camera field of view
  OrthographicSize,  // Camera orthographic size
  Float,             // a value behind a getter and a setter
  Interval,          // nothing: a wait inside a sequence
  Sequence,          // steps run one after another
};

// Identifies one tween: a slot in the manager's table and a serial number that is never reused
// in the process, so a handle to an ended tween (or one of an earlier engine run) never
// matches a newer tween that took its slot.
struct TweenId {
  static constexpr std::uint32_t kNoSlot = 0xffffffffu;
  std::uint32_t slot = kNoSlot;
  std::uint64_t serial = 0;
};

// The tweens of the running engine. Tween, Sequence and Tweens are its public face.
//
// Installed into an engine on first use: a frame hook in FramePhase::Tweens advances every
// tween by the frame's scaled delta, and a shutdown hook drops every tween when that engine
// stops (a later engine gets a fresh start). A tween advances in every tween pass after it was
// made, starting with the pass of the frame it was made in when that pass is still to come.
//
// Running tweens live in one flat vector of small entries, advanced in a single loop that
// evaluates the easing inline; callbacks, accessors and sequence steps live in a side table.
// Ended and killed entries are dropped by the same loop, keeping the order tweens were made in
// (tweens on one property write in that order; callbacks of one frame run in that order).
//
// Completion callbacks run after the loop, in the same frame, once every tween of the frame has
// written its value; a tween's last write is exactly its end value. Every tween that ended in
// the loop calls back, even if an earlier callback of that frame kills it or destroys its
// target. Tweens made by a getter or setter during the loop, or by a callback, start in the
// next frame. An exception that escapes a callback, getter or setter is logged and the tween
// (for a getter or setter) ends without calling back. A tween whose target is destroyed ends
// quietly: no write, no callback, no log.
//
// Times within 10 microseconds count as equal (frame deltas are single precision): a 1 s tween
// at 30 frames a second ends in frame 30, and the step after it starts from zero.
//
// Main thread only.
class TweenManager {
 public:
  // The manager of the running engine, installed on first use. Throws std::logic_error when no
  // engine runs.
  static TweenManager& Current();
  // The manager when it is installed into the running engine, else null.
  static TweenManager* Installed();

  // Commands. Create returns a running tween (a Sequence, paused) that starts from the value
  // its target has when its first pass after any delay begins.
  TweenId Create(TweenKind kind, Ref<Object> target, const glm::vec3& to, float duration);
  void SetAccessors(TweenId id, std::function<float()> get, std::function<void(float)> set);
  // Each returns null on success, else why nothing changed (for the caller's error message).
  const char* SetEase(TweenId id, Ease ease);
  const char* SetDelay(TweenId id, float seconds);
  const char* SetOnComplete(TweenId id, std::function<void()> callback);
  const char* SetPaused(TweenId id, bool paused);
  const char* Append(TweenId sequence, TweenId tween);
  // Ends a tween without its callback; for a sequence, its steps not yet run end too. Returns
  // whether it was active.
  bool Kill(TweenId id);
  // Kills every active tween whose target is `target` (also those waiting in sequences).
  int KillTarget(const Object* target);
  int KillAll();
  // Advances every tween by `delta` seconds (the frame hook passes the scaled delta).
  void Advance(double delta);

  // Queries.
  bool IsActive(TweenId id) const;
  bool IsPlaying(TweenId id) const;
  // Tweens, sequences and sequence steps neither ended nor killed.
  std::size_t ActiveCount() const;

 private:
  enum Flags : std::uint8_t { kStarted = 1, kPaused = 2, kOwned = 4, kDead = 8 };

  // The hot part of a tween: one cache line, aligned to it. Scalar kinds keep their values in x.
  struct Entry {
    // The target as its handle (the record's) last read it; trusted while
    // Object::DestroyedCount() is m_objects_checked, so the loop need not reach into every
    // handle's slot. Null for sequences and waits.
    Object* object = nullptr;
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    double elapsed = 0;     // seconds since the first pass, delay included
    double per_second = 0;  // 1 / duration: the loop multiplies rather than waits on a division
    float delay = 0;
    float duration = 0;
    std::uint32_t record = 0;
    TweenKind kind = TweenKind::Interval;
    Ease ease = Ease::OutQuad;
    std::uint8_t flags = 0;
  };

  // The cold part, kept in a deque so that references stay valid while user code makes tweens.
  struct Record {
    std::shared_ptr<ObjectSlot> target;  // the target's handle; null for sequences and waits
    std::uint64_t serial = 0;            // 0 while the slot is free
    std::uint32_t entry = 0;   // index in m_entries, or in m_incoming when `incoming`
    bool incoming = false;
    TweenId owner;  // the sequence this tween is a step of
    std::function<void()> on_complete;
    std::function<float()> get;
    std::function<void(float)> set;
    std::vector<TweenId> steps;  // a sequence's steps; `step` is the one running
    std::size_t step = 0;
  };

  void Install(Engine& engine);
  void Reset();
  Entry* Find(TweenId id);
  const Entry* Find(TweenId id) const;
  // Advances one tween (not a sequence). Returns the time left over when it ended (it ended
  // or its target is gone), or a negative number while it runs.
  // Forced inline: at -fPIC a call per tween would cost a third of the loop.
  // `trusted`: entry.object is known to be current (else the slot is read and it is refreshed).
  [[gnu::always_inline]] double Step(Entry& entry, double delta, bool trusted);
  // Advances a started transform tween whose target is known to be current, when this pass
  // leaves it short of its end: the same as Step for that case, with none of its other cases.
  // Returns false, having changed nothing, for any other tween (Step then handles it).
  [[gnu::always_inline]] bool StepTransform(Entry& entry, double delta);
  double StepSequence(Entry& entry, double delta);
  bool Capture(Entry& entry, Object* target);
  [[gnu::always_inline]] bool Apply(Entry& entry, Object* target, float share);
  void Finish(Entry& entry);
  void Release(std::uint32_t record);
  // The entry's target read from its handle; null when it has none or it was destroyed.
  Object* TargetOf(const Entry& entry) const {
    const ObjectSlot* slot = m_records[entry.record].target.get();
    return slot ? slot->object : nullptr;
  }
  bool HasTarget(const Entry& entry) const { return m_records[entry.record].target != nullptr; }

  Engine* m_engine = nullptr;  // the engine the hooks are installed in
  std::vector<Entry> m_entries;
  // Tweens made while the loop runs (from a getter or setter); they join after it.
  static_assert(sizeof(Entry) == 64, "a tween entry is one cache line");
  std::deque<Entry> m_incoming;
  std::deque<Record> m_records;
  std::vector<std::uint32_t> m_free_records;
  std::vector<std::function<void()>> m_completed;  // callbacks of this pass, in order
  bool m_in_pass = false;
  // Object::DestroyedCount() when every entry's cached object was last read from its slot.
  std::uint64_t m_objects_checked = ~std::uint64_t{0};
};

}  // namespace sandtray
