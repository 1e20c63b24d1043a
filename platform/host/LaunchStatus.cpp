#include "platform/host/LaunchStatus.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/runtime/Engine.h"

namespace sandtray {
namespace {

struct StatusState {
  std::mutex lock;  // guards everything below
  LaunchStatus::Value value;
  std::uint64_t run = 0;  // the engine run the value was set in
};

StatusState& State() {
  static StatusState state;
  return state;
}

double Clamp(double progress) { return std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0); }

// The value of the current engine run (empty again once an engine started or stopped); the
// caller holds the lock.
LaunchStatus::Value& Current(StatusState& s) {
  const std::uint64_t run = Engine::runGeneration();
  if (s.run != run) {
    s.value.stage.clear();
    s.value.progress = 0.0;
    ++s.value.version;
    s.run = run;
  }
  return s.value;
}

}  // namespace

void LaunchStatus::Set(std::string_view stage, double progress) {
  StatusState& s = State();
  std::lock_guard guard(s.lock);
  LaunchStatus::Value& value = Current(s);
  value.stage.assign(stage);
  value.progress = Clamp(progress);
  ++value.version;
}

void LaunchStatus::SetProgress(double progress) {
  StatusState& s = State();
  std::lock_guard guard(s.lock);
  LaunchStatus::Value& value = Current(s);
  const double clamped = Clamp(progress);
  if (value.progress == clamped) return;
  value.progress = clamped;
  ++value.version;
}

LaunchStatus::Value LaunchStatus::Get() {
  StatusState& s = State();
  std::lock_guard guard(s.lock);
  return Current(s);
}

void LaunchStatus::Reset() {
  StatusState& s = State();
  std::lock_guard guard(s.lock);
  LaunchStatus::Value& value = Current(s);
  value.stage.clear();
  value.progress = 0.0;
  ++value.version;
}

}  // namespace sandtray
