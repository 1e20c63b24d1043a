#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/scene/TypeDeclare.h"

namespace sandtray {

// Levels of the engine log, in the engine's numbering.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

std::string_view LogTypeName(LogType type);

// A log callback receives the message, the stack text (may be empty) and the level.
using LogCallback = std::function<void(const std::string& message, const std::string& stack, LogType type)>;

// The engine log. Any thread may write to it.
//
// Callbacks added with AddLogCallback run on the main thread: a line written on the main thread
// reaches them at once, a line written on another thread at the start of the next frame
// (DispatchPending). Callbacks added with AddThreadedLogCallback run at once on the writing
// thread, serialised by a lock. Console output (stderr, "[Level] message") is on by default.
// While logging is disabled (SetEnabled(false)) nothing is printed or dispatched.
class Debug {
  SANDTRAY_STATIC_TYPE(Debug)

 public:
  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);
  static void LogAssertion(std::string_view message);
  // Logs an exception at exception level; `context` says where it escaped from.
  static void LogException(const std::exception_ptr& error, std::string_view context);
  static void Write(LogType type, std::string_view message, std::string_view stack = {});

  // Returns a token for RemoveLogCallback.
  static int AddLogCallback(LogCallback callback);
  static int AddThreadedLogCallback(LogCallback callback);
  static void RemoveLogCallback(int token);

  static void SetEnabled(bool enabled);
  static bool IsEnabled();
  static void SetConsoleOutput(bool enabled);
  static bool ConsoleOutput();

  // Marks the calling thread as the main thread (the engine does this when it starts).
  static void SetMainThread();
  static bool IsMainThread();
  // Delivers lines written by other threads to the main-thread callbacks. Main thread only.
  static void DispatchPending();
  // Drops every callback and pending line (engine shutdown, tests).
  static void Reset();
};

// Text of an exception_ptr: "TypeName: what()" where known.
std::string DescribeException(const std::exception_ptr& error);

}  // namespace sandtray
