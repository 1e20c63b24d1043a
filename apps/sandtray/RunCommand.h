#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/sandtray/LaunchPlan.h"
#include "apps/sandtray/LaunchTracker.h"
#include "apps/sandtray/Progress.h"
#include "apps/sandtray/TraceWriter.h"
#include "platform/host/HostChannel.h"
#include "platform/input/InputTimeline.h"
#include "sandtray/sandtray.h"

namespace sandtray {

class ContentServer;
class Renderer;
struct RunSettings;

struct RunOptions {
  std::string scene;          // a built-in scene to run, or
  std::string product;        // a product to launch (exactly one of the two)
  int frames = -1;            // -1: not given (required with a scene; a default bound for a product)
  std::string params_path;    // a product's parameter text; empty: the demo text
  std::string serve_dir;      // empty: no content server in the program
  std::string trace_path;     // empty: no trace
  std::string settings_path;  // empty: the defaults
  std::vector<std::string> calls;  // "OBJECT.METHOD=ARG" or "OBJECT.METHOD"
  std::string input_path;     // empty: no input timeline
  std::string log_path;       // empty: <temporary cache path>/sandtray-run.log
  bool update = false;        // a launch: the resource update after the main scene is active
  bool verbose = false;       // every engine log line, host call and object on the console too
  bool live_progress = false; // a progress bar redrawn in place (the console is a terminal)
  std::string snapshot_path;  // empty: no picture (and no GL context)
  int snapshot_every = 0;     // > 0: also a numbered picture every N frames
  std::filesystem::path program_dir;
};

// `sandtray run`: starts the module through its C interface, loads a built-in scene, queues
// the host calls for the first frame, starts replaying the input timeline (if one was given)
// with the first frame, and runs the frames on the real clock at 30 frames per second,
// printing what happens on `out` (and writing the trace), then a summary.
//
// The console shows the run's steps (the scene loaded and its object count, a launch's steps
// with its download progress, the content server's requests), the messages the host receives,
// warnings, errors and the summary. With `verbose` it also shows every engine log line as the
// engine wrote it, each host call with its argument (the launch's parameter text is left to the
// launcher's own log line, so that it is shown once) and the scene's objects, at most
// kListedObjects of them. The log file gets all of it, every object included, whatever
// `verbose` says.
//
// With a product instead of a scene it plays the host launching that product: it loads the
// launcher scene, lets the launcher start (the first frame, in which the host receives the
// stored message), then calls the launcher's ParametersTransmit with the parameter text, and
// runs until the product's main scene is active, an error is logged, the application quits or
// the frame bound is reached (with `update`, it then brings the resource bundles up to date,
// see ResourceUpdateDemo, within another such bound). The launch's steps (version, download progress, conversion, load)
// are read from the launcher's log lines, printed and traced.
//
// With a serve directory it first starts a ContentServer over it on a free loopback port and
// points the settings' content bases at it (<address>/master/ and <address>/test/); the
// server's request lines are printed and traced from the main thread, after each frame.
//
// Exit codes: 0 the run went through cleanly (a launch: its main scene became active); 1 the
// module could not start, the scene could not be loaded, a frame failed, the trace could not be
// written, an error, assertion or exception was logged during the run, the content server could
// not start, or a launch did not reach its main scene; 2 bad options, settings, parameter file
// or input timeline (nothing ran).
//
// With a snapshot path it draws what the main camera and the user interface show off screen
// (OpenGL through EGL, no display) and writes it as a PNG file after the last frame; with
// snapshot_every N also after every Nth frame, to PATH with the frame number before the
// extension (out/frame-000030.png). The GL context is made before the module starts, so a
// machine that cannot make one fails at once (exit code 1) with a message naming what was
// missing; without a snapshot path no GL context is made at all.
//
// Host call arguments, host messages and the parameter text are shown through SecretMask. Main
// thread; one run per process at a time.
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

  // Frames a launch may take when no bound is given: 60 s at 30 frames per second.
  static constexpr int kDefaultLaunchFrames = 1800;
  // Objects of a loaded scene listed on a verbose console; the log file lists them all.
  static constexpr std::size_t kListedObjects = 50;
  // The log file's name in the temporary cache directory when no log path is given.
  static constexpr const char* kLogFileName = "sandtray-run.log";
  // Where the content server tree keeps the release and test-bucket bases.
  static constexpr const char* kReleaseBaseDir = "master/";
  static constexpr const char* kTestBaseDir = "test/";

 private:
  // Checks the combination of options; false with `error` set.
  bool CheckOptions(std::string& error) const;
  // Starts the content server over serve_dir and points `settings` at it; false with `error`.
  bool StartContentServer(RunSettings& settings, std::string& error);
  // Prints and traces the request lines the server has reported since the last call.
  void DrainServerLog();
  // The frame loop of a scene run; false when a frame failed.
  bool RunScene(std::ostream& err, bool& quit);
  // The frame loop of a launch; the exit code.
  int RunLaunch(std::ostream& err, bool& quit);
  // After a launch: the resource update of the demo (ResourceUpdateDemo) until both of its
  // batches completed; the exit code.
  int RunResourceUpdate(std::ostream& err, bool& quit);
  void OnLaunchStep(const LaunchStep& step);
  TraceMoment Now() const;
  // A line for the console and the log file.
  void Print(const std::string& line);
  // A line for the log file, and for the console with --verbose.
  void Detail(const std::string& line);
  // A line for the log file only.
  void LogOnly(const std::string& line);
  void Write(const std::string& line, bool console);
  // Opens the log file; a failure is reported on `err` and the run goes on without it.
  void OpenLog(const RunSettings& settings, std::ostream& err);
  // The size of the bundle file the launch downloads, when the in-process server holds it.
  std::uint64_t ServedBundleSize(const std::string& bundle) const;
  // False with `error` set when a launch has nowhere to ask for its version.
  bool CheckContentBase(const RunSettings& settings, std::string& error) const;
  // The built-in scenes of the package: "Demo, EmptyScene, LoadingScene".
  static std::string BuiltInScenes(const std::filesystem::path& package);
  void OnLog(const std::string& message, const std::string& stack, LogType type);
  void OnHostMessage(const char* text);
  void OnSceneLoaded(const std::string& scene_name);
  void PrintSummary(const std::string& scene, bool quit);
  void StopListening();
  // Writes a picture to `path`; false (reported on `err`) when it could not be drawn or written.
  bool WriteSnapshot(const std::string& path, std::ostream& err);
  // The numbered picture after a frame, when one is due; false when writing it failed.
  bool SnapshotAfterFrame(std::ostream& err);
  // Runs one frame, passes on the content server's log and takes a picture when one is due: the
  // frame's state (0: the module asked to quit, 1: running), or -1 after reporting a failure.
  int RunFrame(std::ostream& err);
  // PATH with "-NNNNNN" (the frame) before its extension.
  static std::string NumberedPath(const std::string& path, std::int64_t frame);

  static void HostMessageThunk(void* user, const char* text);

  RunOptions m_options;
  std::ostream* m_out = nullptr;
  TraceWriter m_trace;
  std::unique_ptr<std::ofstream> m_log;
  std::string m_log_path;
  std::unique_ptr<ProgressDisplay> m_progress;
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

  // A launch.
  bool m_launching = false;
  LaunchPlan m_plan;
  LaunchTracker m_tracker;
  std::optional<std::string> m_first_error;  // the first error logged during a launch
  std::uint64_t m_download_size = 0;         // 0: unknown
  double m_download_started = 0.0;

  // The content server and the request lines its threads hand over.
  std::unique_ptr<ContentServer> m_server;
  std::unique_ptr<Renderer> m_renderer;
  std::mutex m_server_mutex;
  std::vector<std::string> m_server_lines;
};

}  // namespace sandtray
