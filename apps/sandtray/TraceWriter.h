#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/runtime/Debug.h"

namespace sandtray {

struct HostCall;
struct LaunchStep;

// Where in the run an event happened: engine time in seconds and the frame number (0 before
// the first frame).
struct TraceMoment {
  double time = 0.0;
  std::int64_t frame = 0;
};

// What the summary line reports.
struct TraceSummary {
  std::string scene;
  std::int64_t frames = 0;
  std::int64_t objects = 0;
  std::int64_t routines = 0;
  std::int64_t routines_running = 0;
  std::int64_t host_messages = 0;
  std::int64_t warnings = 0;
  std::int64_t errors = 0;
  bool quit = false;
};

// Writes a run's trace: one JSON object per line. Each line is written with one write and
// flushed at once, so a crash loses at most the line being written. Host texts (call
// arguments, messages) pass through SecretMask first; the trace never holds a secret member's
// value. Every line is valid UTF-8 JSON whatever bytes the texts hold: control characters are
// escaped (\n, \u0001, ...) and each byte that is not part of a well-formed UTF-8 sequence is
// written as U+FFFD (see ValidUtf8). After a failed write the writer stops writing and keeps the
// reason. Main thread.
class TraceWriter {
 public:
  TraceWriter() = default;
  ~TraceWriter();
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // Creates or truncates `path`. False with `error` naming the file.
  bool Open(const std::string& path, std::string& error);
  // Flushes and closes; false when a write or the close failed (see error()).
  bool Close();

  void SceneLoaded(const TraceMoment& at, const std::string& scene);
  void HostMessage(const TraceMoment& at, const std::string& text);
  void HostCallEvent(const TraceMoment& at, const HostCall& call);
  // `context` (where an exception escaped) is written as "context" when not empty.
  void Log(const TraceMoment& at, LogType level, const std::string& message, const std::string& context);
  void Summary(const TraceMoment& at, const TraceSummary& summary);
  // A product launch: {"event":"launch","step":...} with the step's version, bundle and progress
  // where they apply.
  void Launch(const TraceMoment& at, const std::string& product, const LaunchStep& step);
  // How the launch ended: `step` is "main_scene_active", "failed" or "not_reached"; `key` and
  // `value` (such as "scene" and the scene's name, or "error" and the error) are written when
  // `key` is not empty.
  void LaunchEnd(const TraceMoment& at, const std::string& product, const char* step, const char* key,
                 const std::string& value);
  // A request the in-process content server answered ("GET /path 200 411").
  void ServerRequest(const TraceMoment& at, const std::string& line);

  // `text` with each byte that does not belong to a well-formed UTF-8 sequence replaced by
  // U+FFFD, one replacement per byte; well-formed text comes back unchanged.
  static std::string ValidUtf8(std::string_view text);

  bool is_open() const { return m_file != nullptr; }
  bool failed() const { return !m_error.empty(); }
  const std::string& error() const { return m_error; }

 private:
  void WriteLine(const std::string& line);

  std::FILE* m_file = nullptr;
  std::string m_path;
  std::string m_error;
};

}  // namespace sandtray
