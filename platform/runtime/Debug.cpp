/*
 * Sends every accepted log line down up to three routes: stderr, the threaded callbacks on the
 * writing thread, then the main-thread callbacks. The public log calls all funnel into Write,
 * which delivers directly on the main thread and otherwise queues the line until DispatchPending
 * drains it. One function-local LogState holds the callbacks, queue and switches, with separate
 * locks so that writing, registering and queuing rarely block one another.
 */
#include "platform/runtime/Debug.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include <cxxabi.h>

#include "platform/scene/TypeBuilder.h"

namespace sandtray {

SANDTRAY_REGISTER(Debug) {
  t.StaticMethod("Log", &Debug::Log);
  t.StaticMethod("LogWarning", &Debug::LogWarning);
  t.StaticMethod("LogError", &Debug::LogError);
}

namespace {

struct Entry {
  int token;
  LogCallback callback;
};

// Owns its text, because the views passed to Write may be gone by the time the line is delivered.
struct Pending {
  LogType type;
  std::string message;
  std::string stack;
};

struct LogState {
  std::mutex callbacks_lock;  // guards main_callbacks, threaded_callbacks, next_token
  std::vector<Entry> main_callbacks;
  std::vector<Entry> threaded_callbacks;
  int next_token = 1;

  std::mutex pending_lock;  // guards pending
  std::vector<Pending> pending;

  // Recursive because a threaded callback may itself log, which enters Write again on the same
  // thread; a plain mutex would deadlock there.
  std::recursive_mutex threaded_dispatch_lock;  // serialises threaded callbacks and console output
  std::atomic<bool> enabled{true};
  std::atomic<bool> console{true};
  // Until SetMainThread is called, this is whichever thread first touched the log state.
  std::thread::id main_thread = std::this_thread::get_id();
};

// Built on first use, so code running during static initialisation can already log.
LogState& State() {
  static LogState state;
  return state;
}

// Copies the list under the lock so callbacks run without it and may add or remove callbacks
// themselves. A callback removed after the copy was taken can still be called once more from that
// copy.
std::vector<Entry> Snapshot(const std::vector<Entry>& list) {
  std::lock_guard lock(State().callbacks_lock);
  return list;
}

void DeliverMain(LogType type, const std::string& message, const std::string& stack) {
  for (auto& entry : Snapshot(State().main_callbacks)) {
    try {
      entry.callback(message, stack, type);
    } catch (...) {
      // A failing log listener must not recurse into the log; report on the console only.
      std::fprintf(stderr, "[Error] log callback failed: %s\n", DescribeException(std::current_exception()).c_str());
    }
  }
}

}  // namespace

std::string_view LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

// The exception has to be rethrown to learn its type. A std::runtime_error holding "disk full"
// gives "std::runtime_error: disk full"; anything not derived from std::exception gives "unknown
// exception".
std::string DescribeException(const std::exception_ptr& error) {
  if (!error) return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    int status = 0;
    const char* mangled = typeid(e).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Copied into a string before the free below, since __cxa_demangle returns a malloc'd buffer,
    // or null on failure, when the raw name is used instead.
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return name + ": " + e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void Debug::Log(std::string_view message) { Write(LogType::Log, message); }
void Debug::LogWarning(std::string_view message) { Write(LogType::Warning, message); }
void Debug::LogError(std::string_view message) { Write(LogType::Error, message); }
void Debug::LogAssertion(std::string_view message) { Write(LogType::Assert, message); }

// The context travels in the stack slot, so callbacks receive it as their stack argument and the
// console prints it indented below the message.
void Debug::LogException(const std::exception_ptr& error, std::string_view context) {
  Write(LogType::Exception, DescribeException(error), context);
}

void Debug::Write(LogType type, std::string_view message_view, std::string_view stack_view) {
  auto& state = State();
  if (!state.enabled.load(std::memory_order_relaxed)) return;
  std::string message(message_view);
  std::string stack(stack_view);
  {
    std::lock_guard lock(state.threaded_dispatch_lock);
    if (state.console.load(std::memory_order_relaxed)) {
      std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(LogTypeName(type).size()), LogTypeName(type).data(),
                   message.c_str());
      // Plain Log lines leave their stack off the console, though callbacks still receive it.
      if (!stack.empty() && type != LogType::Log) std::fprintf(stderr, "  %s\n", stack.c_str());
    }
    for (auto& entry : Snapshot(state.threaded_callbacks)) {
      try {
        entry.callback(message, stack, type);
      } catch (...) {
        std::fprintf(stderr, "[Error] threaded log callback failed\n");
      }
    }
  }
  // Reached after this call has released the dispatch lock, so a slow main-thread callback does
  // not by itself hold up writers on other threads.
  if (IsMainThread()) {
    DeliverMain(type, message, stack);
  } else {
    std::lock_guard lock(state.pending_lock);
    state.pending.push_back({type, std::move(message), std::move(stack)});
  }
}

int Debug::AddLogCallback(LogCallback callback) {
  auto& state = State();
  std::lock_guard lock(state.callbacks_lock);
  // Both lists draw on one counter, so a token names a single callback and RemoveLogCallback can
  // search both lists without knowing which kind it was.
  int token = state.next_token++;
  state.main_callbacks.push_back({token, std::move(callback)});
  return token;
}

int Debug::AddThreadedLogCallback(LogCallback callback) {
  auto& state = State();
  std::lock_guard lock(state.callbacks_lock);
  int token = state.next_token++;
  state.threaded_callbacks.push_back({token, std::move(callback)});
  return token;
}

void Debug::RemoveLogCallback(int token) {
  auto& state = State();
  std::lock_guard lock(state.callbacks_lock);
  std::erase_if(state.main_callbacks, [token](const Entry& e) { return e.token == token; });
  std::erase_if(state.threaded_callbacks, [token](const Entry& e) { return e.token == token; });
}

void Debug::SetEnabled(bool enabled) { State().enabled = enabled; }
bool Debug::IsEnabled() { return State().enabled; }
void Debug::SetConsoleOutput(bool enabled) { State().console = enabled; }
bool Debug::ConsoleOutput() { return State().console; }

void Debug::SetMainThread() { State().main_thread = std::this_thread::get_id(); }
bool Debug::IsMainThread() { return std::this_thread::get_id() == State().main_thread; }

void Debug::DispatchPending() {
  std::vector<Pending> lines;
  {
    std::lock_guard lock(State().pending_lock);
    // Swapping empties the queue in one short step, and callbacks then run without the lock. Lines
    // queued during delivery wait for the next call.
    lines.swap(State().pending);
  }
  for (auto& line : lines) DeliverMain(line.type, line.message, line.stack);
}

// Logging is switched back on, while the console setting, main thread and token counter stay as
// they are. Because numbering continues, a token from before the reset cannot remove a callback
// added after it.
void Debug::Reset() {
  auto& state = State();
  {
    std::lock_guard lock(state.callbacks_lock);
    state.main_callbacks.clear();
    state.threaded_callbacks.clear();
  }
  {
    std::lock_guard lock(state.pending_lock);
    state.pending.clear();
  }
  state.enabled = true;
}

}  // namespace sandtray
