#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "apps/sandtray/TraceWriter.h"
#include "platform/host/HostChannel.h"
#include "platform/input/InputTimeline.h"
#include "sandtray/sandtray.h"

namespace sandtray {

struct RunOptions {
  std::string scene;
  int frames = 0;
  std::string trace_path;     // empty: no trace
  std::string settings_path;  // empty: the defaults
  std::vector<std::string> calls;  // "OBJECT.METHOD=ARG" or "OBJECT.METHOD"
  std::string input_path;     // empty: no input timeline
  std::filesystem::path program_dir;
};

// `sandtray run`: starts the module through its C interface, loads a built-in scene, queues
// the host calls for the first frame, starts replaying the input timeline (if one was given)
// with the first frame, and runs the frames on the real clock at 30 frames per second,
// printing what happens on `out` (and writing the trace), then a summary.
//
// Exit codes: 0 the run went through cleanly; 1 the module could not start, the scene could not
// be loaded, a frame failed, the trace could not be written, or an error, assertion or
// exception was logged during the run; 2 bad options, settings or input timeline (nothing ran).
//
// Host call arguments and host messages are shown through SecretMask. Main thread; one run per
// process at a time.
class RunCommand {
 public:
  explicit RunCommand(RunOptions options);
  ~RunCommand();
  RunCommand(const RunCommand&) = delete;
  RunCommand& operator=(const RunCommand&) = delete;

  int Execute(std::ostream& out, std::ostream& err);

  // Splits "OBJECT.METHOD=ARG" (the method is the part after the last '.' before the first
  // '='; "=ARG" may be left out for an empty argument). False with `error` set, which names
  // the part before '=' only, since the argument may hold secrets.
  static bool ParseCall(const std::string& call_text, HostCall& out, std::string& error);

 private:
  TraceMoment Now() const;
  void Print(const std::string& line);
  void OnLog(const std::string& message, const std::string& stack, LogType type);
  void OnHostMessage(const char* text);
  void OnSceneLoaded(const std::string& scene_name);
  void PrintSummary(bool quit);
  void StopListening();

  static void HostMessageThunk(void* user, const char* text);

  RunOptions m_options;
  std::ostream* m_out = nullptr;
  TraceWriter m_trace;
  InputTimeline m_timeline;
  sandtray_module* m_module = nullptr;
  int m_log_token = 0;
  int m_call_observer = 0;
  int m_message_observer = 0;
  int m_scene_token = 0;
  std::int64_t m_frames_run = 0;
  std::int64_t m_host_messages = 0;
  std::int64_t m_warnings = 0;
  std::int64_t m_errors = 0;
  TraceMoment m_last_moment;
};

}  // namespace sandtray
