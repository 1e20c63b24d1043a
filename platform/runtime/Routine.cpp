/*
 * Drives coroutines in steps: an awaiter records in the shared RoutineState what the routine waits
 * for, and the scheduler later resumes it when that wait is met. Start runs a routine up to its
 * first wait; RunTimed, RunOperations and RunEndOfFrame then go through the list, each with its
 * own test. Nested routines share one RoutineState whose stack holds their frames, so control
 * passes between parent and child without returning to the scheduler. Finish logs an uncaught
 * error, destroys the frames and drops the state from the list.
 */
#include "platform/runtime/Routine.h"

#include <algorithm>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (m_handle) m_handle.destroy();
    m_handle = std::exchange(other.m_handle, {});
  }
  return *this;
}

Routine::~Routine() {
  if (m_handle) m_handle.destroy();
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle finished) noexcept {
  RoutineState* state = finished.promise().state;
  if (!state) return std::noop_coroutine();
  // The finished frame is the last of the stack: a nested routine returns to its parent.
  if (state->stack.size() > 1 && state->stack.back() == finished) {
    state->stack.pop_back();
    Handle parent = state->stack.back();
    // Copied before destroy, because the error lives in the promise inside the finished frame; the
    // parent picks it up in NestedAwaiter::await_resume.
    parent.promise().nested_error = finished.promise().error;
    finished.destroy();
    return parent;
  }
  // The outermost frame is only marked here. Returning the no-op handle ends the resume() call in
  // Resume, which then calls Finish to destroy the frame.
  state->finished = true;
  state->error = finished.promise().error;
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
  RoutineState* state = parent.promise().state;
  child.promise().state = state;
  if (state) state->stack.push_back(child);
  parent_handle = parent;
  Handle started = child;
  child = {};  // the stack owns it now
  return started;
}

void Routine::NestedAwaiter::await_resume() {
  if (!parent_handle) return;
  auto& promise = parent_handle.promise();
  // Cleared as it is thrown, so a parent that catches it can await another routine without meeting
  // the old error.
  if (promise.nested_error) std::rethrow_exception(std::exchange(promise.nested_error, nullptr));
}

bool RoutineHandle::done() const { return !m_state || m_state->finished || m_state->stopped; }

const std::string& RoutineHandle::name() const {
  static const std::string empty;
  return m_state ? m_state->name : empty;
}

namespace {
RoutineState* StateOf(Routine::Handle h) { return h.promise().state; }
}  // namespace

void NextFrame::await_suspend(Routine::Handle h) noexcept {
  if (auto* s = StateOf(h)) {
    s->wait = RoutineWait::NextFrame;
    s->frame = Time::frameCount();
  }
}

void Seconds::await_suspend(Routine::Handle h) noexcept {
  if (auto* s = StateOf(h)) {
    s->wait = RoutineWait::Seconds;
    // With time() at 2.0 and seconds at 1.5 the deadline is 3.5. The frame is stored too, so a
    // wait of zero still lasts until a later frame.
    s->deadline = Time::time() + seconds;
    s->frame = Time::frameCount();
  }
}

void RealSeconds::await_suspend(Routine::Handle h) noexcept {
  if (auto* s = StateOf(h)) {
    s->wait = RoutineWait::RealSeconds;
    s->deadline = Time::realtimeSinceStartup() + seconds;
    s->frame = Time::frameCount();
  }
}

void EndOfFrame::await_suspend(Routine::Handle h) noexcept {
  if (auto* s = StateOf(h)) {
    s->wait = RoutineWait::EndOfFrame;
    s->frame = Time::frameCount();
  }
}

void OperationAwaiter::await_suspend(Routine::Handle h) noexcept {
  if (auto* s = StateOf(h)) {
    s->wait = RoutineWait::Operation;
    s->operation = operation;
  }
}

void RoutineWaitAwaiter::await_suspend(Routine::Handle h) noexcept {
  if (auto* s = StateOf(h)) {
    s->wait = RoutineWait::Routine;
    // Shares ownership, so the flags can still be read after the scheduler has dropped the other
    // routine.
    s->other = other.state();
  }
}

RoutineState::~RoutineState() { DestroyFrames(); }

void RoutineState::DestroyFrames() {
  while (!stack.empty()) {
    Routine::Handle h = stack.back();
    stack.pop_back();
    h.destroy();
  }
}

RoutineScheduler::~RoutineScheduler() { StopEverything(); }

RoutineHandle RoutineScheduler::Start(Object* owner, std::string name, Routine routine) {
  if (!routine.valid()) return {};
  auto state = std::make_shared<RoutineState>();
  state->id = m_next_id++;
  state->owner = Ref<Object>(owner);
  state->name = std::move(name);
  Routine::Handle handle = routine.Release();
  handle.promise().state = state.get();
  state->stack.push_back(handle);
  // Listed before the first resume, so that Finish can remove a routine that ends at once; the
  // returned handle is then already done.
  m_routines.push_back(state);
  Resume(state);
  return RoutineHandle(state);
}

void RoutineScheduler::Resume(const std::shared_ptr<RoutineState>& state) {
  if (state->stopped || state->finished || state->stack.empty()) return;
  // Cleared before resuming, because the code that runs next sets its own wait. No step resumes a
  // routine whose wait is None.
  state->wait = RoutineWait::None;
  state->operation.reset();
  state->other.reset();
  state->running = true;
  state->stack.back().resume();
  state->running = false;
  if (state->finished || state->stopped) Finish(state);
}

// The shared_ptr passed in must live outside m_routines, since the erase at the end would
// otherwise change the element it refers to.
void RoutineScheduler::Finish(const std::shared_ptr<RoutineState>& state) {
  if (state->error) {
    std::string where = "routine '" + state->name + "'";
    if (auto* owner = dynamic_cast<Component*>(state->owner.get()); owner && owner->gameObject())
      where += " on '" + owner->gameObject()->name() + "'";
    Debug::LogException(state->error, where);
    state->error = nullptr;
  }
  state->finished = true;
  state->DestroyFrames();
  std::erase(m_routines, state);
}

void RoutineScheduler::Stop(const std::shared_ptr<RoutineState>& state) {
  if (!state || state->stopped || state->finished) return;
  state->stopped = true;
  // A routine that stops itself is finished once its resume returns.
  if (!state->running) Finish(state);
}

void RoutineScheduler::StopByName(const Object* owner, std::string_view name) {
  // A copy, since Stop removes entries from m_routines.
  auto routines = m_routines;
  for (auto& state : routines)
    if (state->owner.get() == owner && state->name == name) Stop(state);
}

void RoutineScheduler::StopAll(const Object* owner) {
  auto routines = m_routines;
  for (auto& state : routines)
    if (state->owner.get() == owner) Stop(state);
}

void RoutineScheduler::StopEverything() {
  auto routines = m_routines;
  for (auto& state : routines) Stop(state);
  m_routines.clear();
}

template <class Pred>
void RoutineScheduler::ResumeWhere(Pred pred) {
  // Routines started during this step wait for the next one.
  auto routines = m_routines;
  for (auto& state : routines) {
    // A routine earlier in this pass may have stopped this one, which the copied list still holds.
    if (state->stopped || state->finished) continue;
    if (!state->owner) {
      Stop(state);  // its component is gone
      continue;
    }
    if (pred(*state)) Resume(state);
  }
}

// The arguments must follow the same clocks the awaiters read from Time. A wait made in frame 10
// resumes in frame 11 at the earliest.
void RoutineScheduler::RunTimed(std::int64_t frame, double time, double real_time) {
  ResumeWhere([&](const RoutineState& s) {
    switch (s.wait) {
      case RoutineWait::NextFrame: return s.frame < frame;
      // A deadline met within rounding counts as met, so 30 frames of 1/30 s make one second.
      case RoutineWait::Seconds: return s.frame < frame && time + 1e-9 >= s.deadline;
      case RoutineWait::RealSeconds: return s.frame < frame && real_time + 1e-9 >= s.deadline;
      // When the other routine ends during this pass, a waiter listed after it resumes in the same
      // pass, one listed before it in the next.
      case RoutineWait::Routine: return !s.other || s.other->finished || s.other->stopped;
      default: return false;
    }
  });
}

void RoutineScheduler::RunOperations() {
  ResumeWhere([](const RoutineState& s) {
    return s.wait == RoutineWait::Operation && (!s.operation || s.operation->isDone());
  });
}

void RoutineScheduler::RunEndOfFrame(std::int64_t frame) {
  (void)frame;
  // Each routine is tested once per pass, so one that awaits EndOfFrame again stays suspended
  // until the next call.
  ResumeWhere([&](const RoutineState& s) { return s.wait == RoutineWait::EndOfFrame; });
}

}  // namespace sandtray
