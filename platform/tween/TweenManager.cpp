#include "platform/tween/TweenManager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <glm/common.hpp>

#include "platform/render/Camera.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Time.h"
#include "platform/scene/Transform.h"

namespace sandtray {
namespace {

// Frame deltas are single precision, so a sum of them can miss a duration that the frames cover
// exactly (30 frames of 1/30 s for 1 s) by a hair either way. Times this close count as equal:
// a tween this near its end ends in that frame (not one frame late, a millionth short), a delay
// this near its end is over, and a step of a sequence is not handed a leftover this small.
constexpr double kEndTolerance = 1e-5;

double Leftover(double seconds) { return seconds > kEndTolerance ? seconds : 0.0; }

std::uint64_t g_next_serial = 1;

TweenManager& Instance() {
  static TweenManager manager;
  return manager;
}

// The start angles moved by whole turns, per axis, so that going from them to `to` is the
// shorter way round (350 to 10 passes through 0, not 180).
glm::vec3 ShortestStart(const glm::vec3& start, const glm::vec3& to) {
  glm::vec3 change = to - start;
  change -= 360.0f * glm::round(change / 360.0f);
  return to - change;
}

}  // namespace

TweenManager& TweenManager::Current() {
  Engine* engine = Engine::TryCurrent();
  if (!engine) throw std::logic_error("tweens need a running engine (Engine::Start was not called)");
  TweenManager& manager = Instance();
  if (manager.m_engine != engine) manager.Install(*engine);
  return manager;
}

TweenManager* TweenManager::Installed() {
  Engine* engine = Engine::TryCurrent();
  TweenManager& manager = Instance();
  return engine && manager.m_engine == engine ? &manager : nullptr;
}

void TweenManager::Install(Engine& engine) {
  Reset();
  m_engine = &engine;
  engine.AddFrameHook(FramePhase::Tweens, [this] { Advance(Time::deltaTime()); });
  // Clearing m_engine here also keeps a later engine that happens to be allocated at the same
  // address from being taken for this one.
  engine.AddShutdownHook([this] {
    Reset();
    m_engine = nullptr;
  });
}

void TweenManager::Reset() {
  m_entries.clear();
  m_incoming.clear();
  m_records.clear();
  m_free_records.clear();
  m_completed.clear();
  m_in_pass = false;
}

TweenId TweenManager::Create(TweenKind kind, Ref<Object> target, const glm::vec3& to, float duration) {
  std::uint32_t slot;
  if (!m_free_records.empty()) {
    slot = m_free_records.back();
    m_free_records.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(m_records.size());
    m_records.emplace_back();
  }
  Record& record = m_records[slot];
  record.serial = g_next_serial++;

  record.target = target.slot_ptr();
  Entry entry;
  entry.to = to;
  entry.duration = duration;
  entry.object = target.get();
  entry.per_second = duration > 0 ? 1.0 / duration : 0.0;
  entry.record = slot;
  entry.kind = kind;
  if (kind == TweenKind::Sequence) entry.flags = kPaused;
  // The loop holds references into m_entries, so tweens made during it wait in m_incoming.
  if (m_in_pass) {
    record.incoming = true;
    record.entry = static_cast<std::uint32_t>(m_incoming.size());
    m_incoming.push_back(std::move(entry));
  } else {
    record.entry = static_cast<std::uint32_t>(m_entries.size());
    m_entries.push_back(std::move(entry));
  }
  return {slot, record.serial};
}

TweenManager::Entry* TweenManager::Find(TweenId id) {
  if (id.slot >= m_records.size()) return nullptr;
  Record& record = m_records[id.slot];
  if (record.serial != id.serial || id.serial == 0) return nullptr;
  return record.incoming ? &m_incoming[record.entry] : &m_entries[record.entry];
}

const TweenManager::Entry* TweenManager::Find(TweenId id) const {
  return const_cast<TweenManager*>(this)->Find(id);
}

void TweenManager::SetAccessors(TweenId id, std::function<float()> get, std::function<void(float)> set) {
  if (!Find(id)) return;
  m_records[id.slot].get = std::move(get);
  m_records[id.slot].set = std::move(set);
}

const char* TweenManager::SetEase(TweenId id, Ease ease) {
  Entry* entry = Find(id);
  if (!entry || (entry->flags & kDead)) return "the tween is not active (empty, ended or killed)";
  if (entry->kind == TweenKind::Sequence) return "a sequence has no ease of its own; set the ease of its steps";
  entry->ease = ease;
  return nullptr;
}

const char* TweenManager::SetDelay(TweenId id, float seconds) {
  Entry* entry = Find(id);
  if (!entry || (entry->flags & kDead)) return "the tween is not active (empty, ended or killed)";
  if (!std::isfinite(seconds) || seconds < 0) return "the delay must be a finite number of seconds, 0 or more";
  if (entry->elapsed > 0 || (entry->flags & kStarted)) return "the tween has already started";
  entry->delay = seconds;
  return nullptr;
}

const char* TweenManager::SetOnComplete(TweenId id, std::function<void()> callback) {
  Entry* entry = Find(id);
  if (!entry || (entry->flags & kDead)) return "the tween is not active (empty, ended or killed)";
  m_records[id.slot].on_complete = std::move(callback);
  return nullptr;
}

const char* TweenManager::SetPaused(TweenId id, bool paused) {
  Entry* entry = Find(id);
  if (!entry || (entry->flags & kDead)) return "the tween is not active (empty, ended or killed)";
  if (entry->flags & kOwned) return "the tween is a step of a sequence; pause or play the sequence";
  if (paused) {
    entry->flags |= kPaused;
  } else {
    entry->flags &= static_cast<std::uint8_t>(~kPaused);
  }
  return nullptr;
}

const char* TweenManager::Append(TweenId sequence, TweenId tween) {
  Entry* owner = Find(sequence);
  if (!owner || (owner->flags & kDead) || owner->kind != TweenKind::Sequence)
    return "the sequence is not active (empty, ended or killed)";
  Entry* step = Find(tween);
  if (!step || (step->flags & kDead)) return "the tween is not active (empty, ended or killed)";
  if (step->kind == TweenKind::Sequence) return "a sequence cannot be a step of another sequence";
  if (step->flags & kOwned) return "the tween is already a step of a sequence";
  if (step->elapsed > 0 || (step->flags & kStarted)) return "the tween has already started running on its own";
  step->flags = static_cast<std::uint8_t>((step->flags | kOwned) & ~kPaused);
  m_records[tween.slot].owner = sequence;
  m_records[sequence.slot].steps.push_back(tween);
  return nullptr;
}

bool TweenManager::Kill(TweenId id) {
  Entry* entry = Find(id);
  if (!entry || (entry->flags & kDead)) return false;
  entry->flags |= kDead;
  if (entry->kind == TweenKind::Sequence) {
    Record& record = m_records[id.slot];
    for (std::size_t i = record.step; i < record.steps.size(); ++i)
      if (Entry* step = Find(record.steps[i])) step->flags |= kDead;
  }
  return true;
}

int TweenManager::KillTarget(const Object* target) {
  if (!target) return 0;
  int killed = 0;
  auto visit = [&](Entry& entry) {
    if (!(entry.flags & kDead) && TargetOf(entry) == target) {
      entry.flags |= kDead;
      ++killed;
    }
  };
  for (Entry& entry : m_entries) visit(entry);
  for (Entry& entry : m_incoming) visit(entry);
  return killed;
}

int TweenManager::KillAll() {
  int killed = 0;
  auto visit = [&](Entry& entry) {
    if (!(entry.flags & kDead)) {
      entry.flags |= kDead;
      ++killed;
    }
  };
  for (Entry& entry : m_entries) visit(entry);
  for (Entry& entry : m_incoming) visit(entry);
  return killed;
}

bool TweenManager::IsActive(TweenId id) const {
  const Entry* entry = Find(id);
  if (!entry || (entry->flags & kDead)) return false;
  // Sequences and waits have no target; a destroyed target ends the tween at its next pass.
  return !HasTarget(*entry) || TargetOf(*entry) != nullptr;
}

bool TweenManager::IsPlaying(TweenId id) const {
  if (!IsActive(id)) return false;
  const Entry* entry = Find(id);
  if (!(entry->flags & kOwned)) return !(entry->flags & kPaused);
  const Record& record = m_records[id.slot];
  const Entry* owner = Find(record.owner);
  if (!owner || (owner->flags & (kDead | kPaused))) return false;
  const Record& sequence = m_records[record.owner.slot];
  return sequence.step < sequence.steps.size() && sequence.steps[sequence.step].serial == id.serial;
}

std::size_t TweenManager::ActiveCount() const {
  std::size_t count = 0;
  auto live = [this](const Entry& e) {
    return !(e.flags & kDead) && (!HasTarget(e) || TargetOf(e) != nullptr);
  };
  for (const Entry& entry : m_entries) count += live(entry);
  for (const Entry& entry : m_incoming) count += live(entry);
  return count;
}

inline bool TweenManager::Capture(Entry& entry, Object* target) {
  switch (entry.kind) {
    case TweenKind::Position:
      entry.from = static_cast<Transform*>(target)->position();
      return true;
    case TweenKind::LocalPosition:
      entry.from = static_cast<Transform*>(target)->localPosition();
      return true;
    case TweenKind::Rotation:
      entry.from = ShortestStart(static_cast<Transform*>(target)->eulerAngles(), entry.to);
      return true;
    case TweenKind::LocalRotation:
      entry.from = ShortestStart(static_cast<Transform*>(target)->localEulerAngles(), entry.to);
      return true;
    case TweenKind::Scale:
      entry.from = static_cast<Transform*>(target)->localScale();
      return true;
    case TweenKind::FieldOfView:
      entry.from.x = static_cast<Camera*>(target)->fieldOfView();
      return true;
    case TweenKind::OrthographicSize:
      entry.from.x = static_cast<Camera*>(target)->orthographicSize();
      return true;
    case TweenKind::Float: {
      Record& record = m_records[entry.record];
      return Engine::Guard("tween getter", target, [&] { entry.from.x = record.get(); });
    }
    case TweenKind::Interval:
    case TweenKind::Sequence:
      return true;
  }
  return true;
}

inline bool TweenManager::Apply(Entry& entry, Object* target, float share) {
  switch (entry.kind) {
    case TweenKind::Position:
      static_cast<Transform*>(target)->SetPosition(glm::mix(entry.from, entry.to, share));
      return true;
    case TweenKind::LocalPosition:
      static_cast<Transform*>(target)->SetLocalPosition(glm::mix(entry.from, entry.to, share));
      return true;
    case TweenKind::Rotation:
      static_cast<Transform*>(target)->SetEulerAngles(glm::mix(entry.from, entry.to, share));
      return true;
    case TweenKind::LocalRotation:
      static_cast<Transform*>(target)->SetLocalEulerAngles(glm::mix(entry.from, entry.to, share));
      return true;
    case TweenKind::Scale:
      static_cast<Transform*>(target)->SetLocalScale(glm::mix(entry.from, entry.to, share));
      return true;
    case TweenKind::FieldOfView:
      static_cast<Camera*>(target)->SetFieldOfView(std::lerp(entry.from.x, entry.to.x, share));
      return true;
    case TweenKind::OrthographicSize:
      static_cast<Camera*>(target)->SetOrthographicSize(std::lerp(entry.from.x, entry.to.x, share));
      return true;
    case TweenKind::Float: {
      Record& record = m_records[entry.record];
      const float value = std::lerp(entry.from.x, entry.to.x, share);
      return Engine::Guard("tween setter", target, [&] { record.set(value); });
    }
    case TweenKind::Interval:
    case TweenKind::Sequence:
      return true;
  }
  return true;
}

inline void TweenManager::Finish(Entry& entry) {
  entry.flags |= kDead;
  Record& record = m_records[entry.record];
  if (record.on_complete) {
    m_completed.push_back(std::move(record.on_complete));
    record.on_complete = nullptr;
  }
}

void TweenManager::Release(std::uint32_t slot) {
  Record& record = m_records[slot];
  record = Record();
  m_free_records.push_back(slot);
}

inline double TweenManager::Step(Entry& entry, double delta, bool trusted) {
  entry.elapsed += delta;
  Object* target = nullptr;
  if (entry.kind != TweenKind::Interval) {
    target = trusted ? entry.object : (entry.object = TargetOf(entry));
    if (!target) {
      entry.flags |= kDead;
      return delta;
    }
  }
  const double t = std::max(0.0, entry.elapsed - entry.delay);
  if (entry.elapsed - entry.delay < -kEndTolerance) return -1;
  if (!(entry.flags & kStarted)) {
    entry.flags |= kStarted;
    if (!Capture(entry, target)) {
      entry.flags |= kDead;
      return delta;
    }
  }
  const bool done = t >= entry.duration - kEndTolerance;
  const float share = done ? 1.0f : EaseValue(entry.ease, static_cast<float>(t * entry.per_second));
  // A setter may kill its own tween; it then ends without calling back.
  if (!Apply(entry, target, share) || (entry.flags & kDead)) {
    entry.flags |= kDead;
    return delta;
  }
  if (!done) return -1;
  Finish(entry);
  return Leftover(t - entry.duration);
}

inline bool TweenManager::StepTransform(Entry& entry, double delta) {
  if (entry.kind > TweenKind::Scale || !entry.object) return false;
  const double elapsed = entry.elapsed + delta;
  const double t = elapsed - entry.delay;
  if (!(t >= 0 && t < entry.duration - kEndTolerance)) return false;
  entry.elapsed = elapsed;
  const float share = EaseValue(entry.ease, static_cast<float>(t * entry.per_second));
  // Transform setters run no user code, so the tween stays as it is.
  Apply(entry, entry.object, share);
  return true;
}

double TweenManager::StepSequence(Entry& entry, double delta) {
  entry.elapsed += delta;
  const double since = entry.elapsed - entry.delay;
  if (since < -kEndTolerance) return -1;
  double left = Leftover(std::min(delta, since));
  entry.flags |= kStarted;
  const std::uint32_t slot = entry.record;
  // Each step gets what the one before left of this frame, so a step starts in the frame the
  // one before ends; a killed step, or one whose target is gone, is passed over.
  for (;;) {
    Record& sequence = m_records[slot];
    if (sequence.step >= sequence.steps.size()) break;
    Entry* step = Find(sequence.steps[sequence.step]);
    const double rest = step && !(step->flags & kDead) ? Step(*step, left, false) : left;
    if (rest < 0) return -1;
    if (entry.flags & kDead) return -1;  // a step's setter killed the sequence
    left = rest;
    ++m_records[slot].step;
  }
  Finish(entry);
  return left;
}

void TweenManager::Advance(double delta) {
  m_in_pass = true;
  const std::size_t count = m_entries.size();
  std::size_t kept = 0;
  // While no object has been destroyed since every entry last read its slot, the entries'
  // cached objects are current and the slots (scattered over the heap) are not read. User code
  // run by the loop (getters, setters) may destroy objects, so the count is checked again after
  // every step that may have run some.
  const std::uint64_t destroyed = Object::DestroyedCount();
  bool trusted = destroyed == m_objects_checked;
  for (std::size_t i = 0; i < count; ++i) {
    Entry& entry = m_entries[i];
    if (trusted && entry.flags == kStarted && StepTransform(entry, delta)) {
      // The common case: a running transform tween in the middle of its time, which stays.
      if (kept == i) {
        ++kept;
        continue;
      }
    } else if (!(entry.flags & (kDead | kPaused | kOwned))) {
      if (entry.kind == TweenKind::Sequence) {
        StepSequence(entry, delta);
      } else {
        Step(entry, delta, trusted);
      }
      // Only this path runs user code (getters, setters), which may destroy objects.
      trusted = trusted && Object::DestroyedCount() == destroyed;
    } else if (!trusted) {
      entry.object = TargetOf(entry);
    }
    if (entry.flags & kDead) {
      Release(entry.record);
      continue;
    }
    if (kept != i) {
      m_entries[kept] = std::move(entry);
      m_records[m_entries[kept].record].entry = static_cast<std::uint32_t>(kept);
    }
    ++kept;
  }
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(kept), m_entries.end());
  m_in_pass = false;
  // Every entry read its slot in this pass (or trusted a current cache) and nothing was
  // destroyed meanwhile: the caches are current. Entries made during the pass read theirs when
  // they were made.
  if (Object::DestroyedCount() == destroyed) m_objects_checked = destroyed;

  for (Entry& entry : m_incoming) {
    Record& record = m_records[entry.record];
    record.incoming = false;
    if (entry.flags & kDead) {
      Release(entry.record);
      continue;
    }
    record.entry = static_cast<std::uint32_t>(m_entries.size());
    m_entries.push_back(std::move(entry));
  }
  m_incoming.clear();

  // Callbacks may make and kill tweens; those made now start in the next frame's pass.
  auto completed = std::move(m_completed);
  m_completed.clear();
  for (auto& callback : completed) Engine::Guard("tween completed", nullptr, callback);
}

}  // namespace sandtray
