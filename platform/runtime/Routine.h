#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/AsyncOperation.h"
#include "platform/scene/Object.h"

namespace sandtray {

struct RoutineState;

// The return type of a routine: a C++20 coroutine that the engine resumes frame by frame.
//
//   Routine Get() { co_await NextFrame{}; co_await Seconds{1.5}; co_await request; }
//
// A routine does nothing until it is started on a behaviour (Behaviour::StartRoutine) or awaited
// by another routine, which then runs it as a nested step and resumes when it ends (an exception
// in the nested routine is rethrown in the awaiting one).
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle finished) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    RoutineState* state = nullptr;
    std::exception_ptr error;
    std::exception_ptr nested_error;  // error of a nested routine this one awaited

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  struct NestedAwaiter {
    Handle child;
    bool await_ready() noexcept { return !child; }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume();
    Handle parent_handle{};
  };

  Routine() = default;
  explicit Routine(Handle handle) : m_handle(handle) {}
  Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  ~Routine();

  bool valid() const { return static_cast<bool>(m_handle); }
  Handle Release() { return std::exchange(m_handle, {}); }
  NestedAwaiter operator co_await() && { return NestedAwaiter{Release()}; }

 private:
  Handle m_handle;
};

// A started routine, as seen by whoever started it.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> state) : m_state(std::move(state)) {}
  bool valid() const { return m_state != nullptr; }
  // True once the routine returned, failed or was stopped (and for an empty handle).
  bool done() const;
  const std::string& name() const;
  const std::shared_ptr<RoutineState>& state() const { return m_state; }

 private:
  std::shared_ptr<RoutineState> m_state;
};

// Awaitables. Each suspends the routine and resumes it in the frame loop's routine step, except
// EndOfFrame (end-of-frame step) and operations (completed-operations step).
struct NextFrame {
  bool await_ready() noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept;
  void await_resume() noexcept {}
};

// Scaled game time; resumes in the first frame whose time has reached the deadline (at the
// earliest the next frame).
struct Seconds {
  double seconds;
  bool await_ready() noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept;
  void await_resume() noexcept {}
};

// Real time, unaffected by the time scale.
struct RealSeconds {
  double seconds;
  bool await_ready() noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept;
  void await_resume() noexcept {}
};

// Resumes in the end-of-frame step of the current frame (of the next one when already there).
struct EndOfFrame {
  bool await_ready() noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept;
  void await_resume() noexcept {}
};

struct OperationAwaiter {
  std::shared_ptr<AsyncOperation> operation;
  bool await_ready() noexcept { return !operation || operation->isDone(); }
  void await_suspend(Routine::Handle h) noexcept;
  void await_resume() noexcept {}
};

struct RoutineWaitAwaiter {
  RoutineHandle other;
  bool await_ready() noexcept { return other.done(); }
  void await_suspend(Routine::Handle h) noexcept;
  void await_resume() noexcept {}
};

template <class Op, class = std::enable_if_t<std::is_base_of_v<AsyncOperation, Op>>>
OperationAwaiter operator co_await(const std::shared_ptr<Op>& operation) {
  return OperationAwaiter{operation};
}
inline RoutineWaitAwaiter operator co_await(const RoutineHandle& other) { return RoutineWaitAwaiter{other}; }

// --- engine side -------------------------------------------------------------------------------

enum class RoutineWait { None, NextFrame, Seconds, RealSeconds, EndOfFrame, Operation, Routine };

// The state of one started routine. Owned by the scheduler (and shared with handles).
struct RoutineState {
  std::uint64_t id = 0;
  Ref<Object> owner;
  std::string name;
  std::vector<Routine::Handle> stack;  // outermost first; the last one is suspended
  RoutineWait wait = RoutineWait::None;
  double deadline = 0.0;
  std::int64_t frame = 0;  // frame in which a NextFrame/EndOfFrame wait was made
  std::shared_ptr<AsyncOperation> operation;
  std::shared_ptr<RoutineState> other;
  bool running = false;
  bool finished = false;  // returned or failed
  bool stopped = false;
  std::exception_ptr error;

  ~RoutineState();
  void DestroyFrames();
};

// Runs routines for the frame loop. Main thread only.
class RoutineScheduler {
 public:
  ~RoutineScheduler();

  RoutineHandle Start(Object* owner, std::string name, Routine routine);
  void Stop(const std::shared_ptr<RoutineState>& state);
  void StopByName(const Object* owner, std::string_view name);
  void StopAll(const Object* owner);
  void StopEverything();

  // Frame loop steps.
  void RunTimed(std::int64_t frame, double time, double real_time);
  void RunOperations();
  void RunEndOfFrame(std::int64_t frame);

  std::size_t Count() const { return m_routines.size(); }

 private:
  void Resume(const std::shared_ptr<RoutineState>& state);
  void Finish(const std::shared_ptr<RoutineState>& state);
  template <class Pred>
  void ResumeWhere(Pred pred);

  std::vector<std::shared_ptr<RoutineState>> m_routines;
  std::uint64_t m_next_id = 1;
};

}  // namespace sandtray
