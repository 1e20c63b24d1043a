/*
 * Runs a built-in scene or a product launch in the module, frame by frame, and reports it to the
 * console, a log file and a trace. Execute checks the options and input files first, then opens
 * the outputs, starts the optional content server, creates the module, attaches its observers and
 * loads the scene. RunScene and RunLaunch then step the module through RunFrame. Engine log lines
 * come back through OnLog, which feeds the launch tracker and keeps the first error of a launch in
 * m_first_error, which the launch loops poll. Execute returns 0 for success, 1 for a run that
 * failed and 2 for options or inputs it refused before starting.
 */
#include "apps/sandtray/RunCommand.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>

#include <fmt/format.h>
#include <rapidjson/document.h>

#include "apps/sandtray/ContentServer.h"
#include "apps/sandtray/DemoStats.h"
#include "apps/sandtray/PackCommand.h"
#include "apps/sandtray/ProgramTypes.h"
#include "apps/sandtray/ResourceUpdateDemo.h"
#include "apps/sandtray/RunSettings.h"
#include "apps/sandtray/ServeCommand.h"
#include "module/launch/AppChannel.h"
#include "module/launch/ContentSettings.h"
#include "platform/draw/Renderer.h"
#include "platform/host/SecretMask.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Screen.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr int kFramesPerSecond = 30;
// The loopback address: the content server is reached from this machine only.
constexpr const char* kServerHost = "127.0.0.1";

// Visits a parent before its children and leaves nothing out, so inactive objects and those being
// destroyed are passed on as well; callers filter them. The children are iterated during the walk,
// so visit should not add or remove objects.
void VisitTree(Transform* transform, const std::function<void(GameObject&)>& visit) {
  visit(*transform->gameObject());
  for (Transform* child : transform->children()) VisitTree(child, visit);
}

void VisitLoaded(const std::function<void(GameObject&)>& visit) {
  for (Scene* scene : SceneManager::LoadedScenes())
    for (GameObject* root : scene->GetRootGameObjects()) VisitTree(root->transform(), visit);
}

// "Path [Component, ...]" for the console; the transform is left out.
std::string DescribeObject(GameObject& object) {
  std::string text = object.transform()->GetFullHierarchy();
  std::string components;
  for (std::size_t i = 0; i < object.componentCount(); ++i) {
    Component* c = object.componentAt(i);
    // A component already being destroyed is left out, so the text names what the object will
    // keep.
    if (c == object.transform() || c->destroying()) continue;
    components += (components.empty() ? "" : ", ") + c->GetType().name;
  }
  if (!components.empty()) text += " [" + components + "]";
  if (!object.activeSelf()) text += " (inactive)";
  return text;
}

}  // namespace

RunCommand::RunCommand(RunOptions options) : m_options(std::move(options)) {}

// Also cleans up after the early returns of Execute, which leave callbacks and perhaps the module
// in place. The callbacks capture this, so they must be gone before the members are. After a full
// run the module pointer and the tokens are already zero and those steps do nothing.
RunCommand::~RunCommand() {
  StopListening();
  if (m_module) sandtray_destroy(m_module);
  if (m_server) m_server->Stop();
  if (m_log_token) Debug::RemoveLogCallback(m_log_token);
  Debug::SetConsoleOutput(true);
}

// The first '=' ends the target, so an argument may itself contain '='; the last '.' of the target
// separates the method, so an object name may contain dots. "A.B.Run=x=1" gives object "A.B",
// method "Run" and argument "x=1". Without '=' the argument is empty.
bool RunCommand::ParseCall(const std::string& call_text, HostCall& out, std::string& error) {
  const std::size_t equals = call_text.find('=');
  const std::string target = call_text.substr(0, equals);
  const std::size_t dot = target.rfind('.');
  // Refuses a target with no dot, with an empty object (".Run") or with an empty method ("Tray.").
  if (dot == std::string::npos || dot == 0 || dot + 1 == target.size()) {
    // The argument is replaced by "..." in the message, so its text does not reach the console.
    error = "--call '" + target + (equals == std::string::npos ? "" : "=...") +
            "': expected OBJECT.METHOD=ARGUMENT (or OBJECT.METHOD)";
    return false;
  }
  out.object = target.substr(0, dot);
  out.method = target.substr(dot + 1);
  out.argument = equals == std::string::npos ? std::string() : call_text.substr(equals + 1);
  return true;
}

// Without an engine, before the module starts or after it is destroyed, the moment of the last
// written line is used. Lines printed during teardown therefore keep the final frame and time
// instead of falling back to zero.
TraceMoment RunCommand::Now() const {
  if (Engine* engine = Engine::TryCurrent()) return {engine->time.time, engine->time.frame};
  return m_last_moment;
}

void RunCommand::Print(const std::string& line) { Write(line, true); }

void RunCommand::Detail(const std::string& line) { Write(line, m_options.verbose); }

void RunCommand::LogOnly(const std::string& line) { Write(line, false); }

// The single way to the log file and the console for stamped lines: the log gets the line whatever
// console says, and console decides about the screen. That is why Detail lines are in the log even
// when the run is not verbose.
void RunCommand::Write(const std::string& line, bool console) {
  const TraceMoment at = Now();
  m_last_moment = at;
  const std::string text = fmt::format("[{:>5} {:8.3f}s] {}\n", at.frame, at.time, line);
  if (m_log && *m_log) {
    *m_log << text;
    // Flushed line by line, so the log holds everything up to the last line if the process ends
    // abruptly.
    m_log->flush();
  }
  if (!console) return;
  // The progress display is taken off the console while the line is written and put back
  // afterwards; otherwise the two would share a line.
  if (m_progress) m_progress->Hide();
  *m_out << text;
  m_out->flush();
  if (m_progress) m_progress->Show();
}

// A log that cannot be opened costs a warning, not the run. m_log and m_log_path are set together
// and on success only, so the summary does not name a file that was not written. An existing log
// is replaced.
void RunCommand::OpenLog(const RunSettings& settings, std::ostream& err) {
  const fs::path path =
      m_options.log_path.empty() ? fs::path(settings.temporary_cache_path) / kLogFileName : fs::path(m_options.log_path);
  std::error_code ec;
  // An error here is not reported by itself: if the directory is missing, opening the file below
  // fails and gives the warning.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  auto log = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*log) {
    err << "sandtray run: warning: the log file '" << path.string() << "' cannot be written; running without it\n";
    return;
  }
  m_log = std::move(log);
  m_log_path = path.string();
}

// Looks under the release base first, then the test base. The result 0 stands for an unknown size:
// no server in this program, no bundle name, or no such file under either base.
std::uint64_t RunCommand::ServedBundleSize(const std::string& bundle) const {
  if (!m_server || bundle.empty()) return 0;
  for (const char* base : {kReleaseBaseDir, kTestBaseDir}) {
    std::error_code ec;
    const auto size = fs::file_size(m_server->root() / base / PackCommand::SceneDirectory() / bundle, ec);
    // On failure file_size returns the largest value of its type, so the size may be used only
    // after ec was tested.
    if (!ec) return size;
  }
  return 0;
}

// Applies to a launch without --serve. With --serve the bases are not known yet, since
// StartContentServer writes them into the settings later. One non-empty string under either key is
// enough; settings that do not parse, or have no "content" object, end in the error as well.
bool RunCommand::CheckContentBase(const RunSettings& settings, std::string& error) const {
  if (!m_launching || !m_options.serve_dir.empty()) return true;
  rapidjson::Document document;
  document.Parse(settings.settings_json.data(), settings.settings_json.size());
  if (!document.HasParseError() && document.IsObject()) {
    const auto content = document.FindMember("content");
    if (content != document.MemberEnd() && content->value.IsObject())
      for (const char* key : {ContentSettings::kReleaseKey, ContentSettings::kTestKey}) {
        const auto base = content->value.FindMember(key);
        if (base != content->value.MemberEnd() && base->value.IsString() && base->value.GetStringLength() > 0)
          return true;
      }
  }
  error = fmt::format(
      "--product {} needs a content server to ask for its version, and no content base is set. Serve the packed "
      "content in the program with --serve: `sandtray pack`, then `sandtray run --product {} --serve "
      "build/content-out/server` (or give --settings FILE with \"content\": {{\"{}\": ..., \"{}\": ...}})",
      m_options.product, m_options.product, ContentSettings::kReleaseKey, ContentSettings::kTestKey);
  return false;
}

// Lists the names that --scene accepts, for the error message: "Welcome.scene.json" is listed as
// "Welcome". A missing Scenes directory sets ec, the loop does not run and the result is "none".
std::string RunCommand::BuiltInScenes(const fs::path& package) {
  constexpr std::string_view kSuffix = ".scene.json";
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(package / "Scenes", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.size() > kSuffix.size() && file.ends_with(kSuffix))
      names.push_back(file.substr(0, file.size() - kSuffix.size()));
  }
  // Directory iteration has no specified order; sorting keeps the message the same from run to
  // run.
  std::sort(names.begin(), names.end());
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list.empty() ? std::string("none") : list;
}

// Receives what the engine logs. Plain lines of a launch go to the tracker and reach the trace as
// launch steps, not as log lines; warnings and worse are counted, printed and traced in both
// modes.
void RunCommand::OnLog(const std::string& message, const std::string& stack, LogType type) {
  // Keeps the first error, assertion or exception of a launch and ignores later ones, which are
  // often its consequences. The launch loops end at the next check of this value. A scene run does
  // not set it and goes on to its last frame.
  if (m_launching && type != LogType::Log && type != LogType::Warning && !m_first_error) m_first_error = message;
  switch (type) {
    case LogType::Log: {
      if (!m_launching) {
        Detail(message);
        // Lines tagged for the trace (the scripts mark their callbacks so) are kept there too.
        if (message.starts_with("#trc#==>")) m_trace.Log(Now(), type, message, stack);
        return;
      }
      // The launcher logs its download progress every frame; the console shows it through the
      // progress display of the download step.
      const std::optional<LaunchStep> step = m_tracker.OnLog(message);
      // The tracker has seen the message by now, so a progress line still moves the display
      // although it is written neither to the console nor to the log.
      if (!LaunchTracker::IsProgressLine(message)) Detail(message);
      if (step) OnLaunchStep(*step);
      return;
    }
    case LogType::Warning: ++m_warnings; Print("warning: " + message); break;
    case LogType::Error: ++m_errors; Print("error: " + message); break;
    case LogType::Assert: ++m_errors; Print("assertion failed: " + message); break;
    case LogType::Exception:
      ++m_errors;
      Print("exception: " + message + (stack.empty() ? std::string() : " (in " + stack + ")"));
      break;
  }
  m_trace.Log(Now(), type, message, stack);
}

// The module's C interface takes a plain function and a user pointer; Execute registers this
// object as that pointer, so it must outlive the module.
void RunCommand::HostMessageThunk(void* user, const char* text) {
  static_cast<RunCommand*>(user)->OnHostMessage(text);
}

// The text must not be null, since its first character is read. It passes through SecretMask
// before it is printed, because Print also writes it to the log file.
void RunCommand::OnHostMessage(const char* text) {
  ++m_host_messages;
  // The launcher sends the empty text at a first start; it is shown as such.
  Print(*text == '\0' ? std::string("host message: \"\"") : "host message: " + SecretMask::Apply(text));
}

// Turns a step found by the tracker into console output and then writes it to the trace, progress
// steps included. DownloadStarted stores the size and start time that Downloaded later uses, so
// the two must come in that order for the figures to mean anything.
void RunCommand::OnLaunchStep(const LaunchStep& step) {
  using Kind = LaunchStep::Kind;
  switch (step.kind) {
    case Kind::Network: Print("launch: the network is reachable; fetching the version"); break;
    case Kind::Version: Print("launch: version '" + step.version + "' of " + m_plan.product); break;
    case Kind::BundleOnDisk: Print("launch: " + step.bundle + " is on disk; no download"); break;
    case Kind::DownloadNeeded: Print("launch: " + step.bundle + " is not on disk; downloading it"); break;
    case Kind::DownloadStarted:
      // Is 0 when the content comes from a server outside this program; the completion line then
      // gives the time without size or rate.
      m_download_size = ServedBundleSize(step.bundle);
      m_download_started = ProgressDisplay::SteadySeconds();
      if (m_progress) m_progress->Start("launch: download", m_download_size, m_download_started);
      break;
    case Kind::DownloadProgress:
      if (m_progress) m_progress->UpdateFraction(step.progress, ProgressDisplay::SteadySeconds());
      break;
    case Kind::Downloaded: {
      // The display is ended before the completion line is printed, so that Print does not bring
      // it back below that line.
      if (m_progress) m_progress->Finish();
      const double seconds = ProgressDisplay::SteadySeconds() - m_download_started;
      // The rate is the size over the elapsed steady-clock time: 3,000,000 bytes in 1.5 s give
      // 2,000,000 bytes per second. Times under a millisecond count as one millisecond, which
      // keeps the division away from zero.
      if (m_download_size > 0)
        Print(fmt::format("launch: download complete ({} in {:.2f} s, {}/s)", ProgressDisplay::Bytes(m_download_size),
                          seconds,
                          ProgressDisplay::Bytes(static_cast<std::uint64_t>(
                              static_cast<double>(m_download_size) / std::max(seconds, 1e-3)))));
      else
        Print(fmt::format("launch: download complete ({:.2f} s)", seconds));
      break;
    }
    case Kind::Recompressed: Print("launch: converted to the run-time form"); break;
    case Kind::BundleOpened: Print("launch: bundle opened; loading " + m_plan.main_scene); break;
    case Kind::LoadingFromDisk: Print("launch: loading " + m_plan.main_scene + " from the bundle on disk"); break;
  }
  m_trace.Launch(Now(), m_plan.product, step);
}

// Counts the objects of all loaded scenes, not just the named one, so the number includes scenes
// that were loaded before and are still there.
void RunCommand::OnSceneLoaded(const std::string& scene_name) {
  std::vector<std::string> lines;
  VisitLoaded([&](GameObject& object) { lines.push_back(DescribeObject(object)); });
  Print(fmt::format("scene '{}' loaded with {} objects", scene_name, lines.size()));
  // The objects go to the log file; a verbose console lists the first few. A launch lists the
  // objects of the scene it opens, not the launcher's panels.
  if (!m_launching || scene_name != LaunchPlan::kLauncherScene) {
    // Detail and LogOnly both write to the log, so the file gets the full list; they differ in
    // whether a verbose console shows the line.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i < kListedObjects)
        Detail("  " + lines[i]);
      else
        LogOnly("  " + lines[i]);
    }
    if (lines.size() > kListedObjects)
      Detail(fmt::format("  ... and {} more objects (listed in the log file)", lines.size() - kListedObjects));
  }
  m_trace.SceneLoaded(Now(), scene_name);
}

// Must run while the module still exists, because it walks the loaded scenes and asks the engine
// for its routines. It writes to the console directly, not through Write, so its lines carry no
// stamp and the progress display has to be finished first.
void RunCommand::PrintSummary(const std::string& scene, bool quit) {
  std::vector<std::string> alive;
  VisitLoaded([&](GameObject& object) {
    // Objects already being destroyed are not counted as alive, unlike in the list made when a
    // scene loads.
    if (!object.destroying()) alive.push_back(object.transform()->GetFullHierarchy());
  });
  // A large scene (or a launch stopped in the launcher) would list every object; the summary
  // names the first few.
  constexpr std::size_t kLaunchNames = 8;
  std::string names;
  for (std::size_t i = 0; i < alive.size(); ++i) {
    // With 11 objects alive, the first 8 are named, followed by "... and 3 more".
    if (i == kLaunchNames) {
      names += fmt::format(", ... and {} more", alive.size() - kLaunchNames);
      break;
    }
    names += (names.empty() ? "" : ", ") + alive[i];
  }
  Engine* engine = Engine::TryCurrent();
  const std::size_t running = engine ? engine->routines().Count() : 0;

  TraceSummary summary;
  summary.scene = scene;
  summary.frames = m_frames_run;
  summary.objects = static_cast<std::int64_t>(alive.size());
  summary.routines = DemoStats::routinesStarted();
  summary.routines_running = static_cast<std::int64_t>(running);
  summary.host_messages = m_host_messages;
  summary.warnings = m_warnings;
  summary.errors = m_errors;
  summary.quit = quit;

  std::string text = fmt::format("summary: {} frames of '{}'{}\n", m_frames_run, scene,
                                 quit ? " (the application quit)" : "");
  text += fmt::format("  objects alive:           {} ({})\n", alive.size(), names);
  text += fmt::format("  routines run:            {} ({} finished, {} still running)\n",
                      DemoStats::routinesStarted(), DemoStats::routinesFinished(), running);
  text += fmt::format("  host messages received:  {}\n", m_host_messages);
  if (m_options.input_path.empty())
    text += "  input events replayed:   0 (no --input timeline)\n";
  else
    text += fmt::format("  input events replayed:   {} of {}\n", m_timeline.replayed(), m_timeline.events().size());
  text += fmt::format("  warnings: {}, errors: {}\n", m_warnings, m_errors);
  // Written before the log file's path is added to the text, so the path appears on the console
  // but not inside the file itself.
  if (m_log && *m_log) {
    *m_log << text;
    m_log->flush();
  }
  if (!m_log_path.empty()) text += fmt::format("  log file:                {}\n", m_log_path);
  *m_out << text;
  m_out->flush();
  m_trace.Summary(Now(), summary);
}

// Can be called twice, as Execute and then the destructor do: removed tokens are set to zero and
// skipped the next time. The scene callback is removed only while an engine is current, so this
// has to come before sandtray_destroy.
void RunCommand::StopListening() {
  if (m_call_observer) HostChannel::RemoveObserver(m_call_observer);
  if (m_message_observer) HostChannel::RemoveObserver(m_message_observer);
  if (m_scene_token && Engine::TryCurrent()) SceneManager::RemoveSceneLoadedCallback(m_scene_token);
  m_call_observer = m_message_observer = m_scene_token = 0;
}

// Checks the options against each other, without touching files. A negative frame count means that
// none was given: a scene run needs one, while a launch falls back to its default bound. A count
// of 0 is accepted and runs no frames.
bool RunCommand::CheckOptions(std::string& error) const {
  if (m_options.scene.empty() && m_options.product.empty()) {
    error = "give --scene NAME (run a built-in scene) or --product NAME (launch a product)";
    return false;
  }
  if (!m_options.scene.empty() && !m_options.product.empty()) {
    error = "--scene and --product cannot be given together";
    return false;
  }
  if (!m_options.scene.empty() && m_options.frames < 0) {
    error = "--frames N is required with --scene";
    return false;
  }
  if (!m_options.params_path.empty() && m_options.product.empty()) {
    error = "--params FILE goes with --product only";
    return false;
  }
  if (m_options.update && m_options.product.empty()) {
    error = "--update goes with --product only";
    return false;
  }
  if (m_options.snapshot_every < 0) {
    error = "--snapshot-every N needs N of at least 1";
    return false;
  }
  if (m_options.snapshot_every > 0 && m_options.snapshot_path.empty()) {
    error = "--snapshot-every N goes with --snapshot FILE only";
    return false;
  }
  return true;
}

// Changes settings as well as starting the server: the address is known only once it listens, and
// the content bases are then set to it. Execute must therefore call this before it hands
// settings_json to the module.
bool RunCommand::StartContentServer(RunSettings& settings, std::string& error) {
  m_server = std::make_unique<ContentServer>();
  // Requests may be logged from the server's own threads, so the callback only queues the line
  // under the mutex. DrainServerLog prints it later on the thread that runs the frames, which
  // keeps the console, log and trace to one thread.
  m_server->SetRequestLog([this](const std::string& line) {
    std::lock_guard lock(m_server_mutex);
    m_server_lines.push_back(line);
  });
  // Port 0 lets the system choose a free port; the returned number is the one put into the base
  // addresses.
  const int port = m_server->Start(m_options.serve_dir, kServerHost, 0, error);
  if (port < 0) {
    error = "the content server could not start: " + error;
    return false;
  }
  const std::string base = ServeCommand::BaseUrl(kServerHost, port);
  settings.SetContentBases(base + kReleaseBaseDir, base + kTestBaseDir);
  Print(fmt::format("content server: serving {} at {} (release base {}{}, test base {}{})", m_server->root().string(),
                    base, base, kReleaseBaseDir, base, kTestBaseDir));
  std::error_code ec;
  const fs::path scenes = m_server->root() / kReleaseBaseDir / PackCommand::SceneDirectory();
  // A missing scene directory gives a hint and the run goes on; the launch itself then shows
  // whether it can do without.
  if (!fs::is_directory(scenes, ec))
    Print(fmt::format("content server: {} has no {}{}/ directory, so the launcher will find no version there "
                      "(serve the server/ tree `sandtray pack` writes)",
                      m_server->root().string(), kReleaseBaseDir, PackCommand::SceneDirectory().generic_string()));
  return true;
}

// The lines are swapped out under the lock and printed after it is released, so a slow console
// does not hold up the server. New requests meanwhile go into the emptied queue for the next call.
void RunCommand::DrainServerLog() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(m_server_mutex);
    lines.swap(m_server_lines);
  }
  for (const std::string& line : lines) {
    Print("content server: " + line);
    m_trace.ServerRequest(Now(), line);
  }
}

// Returns false for a failed frame only. When the application quits, quit is set and the result is
// still true, so leaving early does not count as a failure.
bool RunCommand::RunScene(std::ostream& err, bool& quit) {
  for (int i = 0; i < m_options.frames; ++i) {
    const int state = RunFrame(err);
    if (state < 0) return false;
    if (state == 0) {
      quit = true;
      break;
    }
  }
  return true;
}

// "out/tray.png" at frame 30 becomes "out/tray-000030.png". The padding makes the files sort by
// frame; a number above six digits is written in full.
std::string RunCommand::NumberedPath(const std::string& path, std::int64_t frame) {
  const fs::path p(path);
  return (p.parent_path() / fmt::format("{}-{:06}{}", p.stem().string(), frame, p.extension().string())).string();
}

// Returns -1 when the frame or its snapshot failed, 0 when the application quit and a positive
// value to go on. Server requests are drained before the state is tested, so those made during a
// failing frame are shown too.
int RunCommand::RunFrame(std::ostream& err) {
  const int state = sandtray_run_frame(m_module);
  DrainServerLog();
  if (state < 0) {
    err << "sandtray run: frame " << (m_frames_run + 1) << " failed (see the log above)\n";
    return -1;
  }
  // Counted after success, the quitting frame included, so the number is that of completed frames;
  // the failure message above adds 1 to name the frame that failed.
  ++m_frames_run;
  if (!SnapshotAfterFrame(err)) return -1;
  return state;
}

bool RunCommand::SnapshotAfterFrame(std::ostream& err) {
  // With an interval of 10 this writes after frames 10, 20, 30 and so on. The test for an interval
  // of 0 has to come before the remainder, which would otherwise divide by zero.
  if (!m_renderer || m_options.snapshot_every <= 0 || m_frames_run % m_options.snapshot_every != 0) return true;
  return WriteSnapshot(NumberedPath(m_options.snapshot_path, m_frames_run), err);
}

// Needs m_renderer to be set; both callers test it first.
bool RunCommand::WriteSnapshot(const std::string& path, std::ostream& err) {
  std::string error;
  if (!m_renderer->WriteSnapshot(path, error)) {
    err << "sandtray run: the snapshot " << path << " could not be written: " << error << "\n";
    return false;
  }
  Print(fmt::format("snapshot: {} ({} x {}, frame {})", path, Screen::width(), Screen::height(), m_frames_run));
  return true;
}

// Runs the launcher until the main scene is active, then the optional resource update and input
// timeline. The trace gets one closing entry for the launch: "failed", "main_scene_active" or
// "not_reached". A failed frame or failed parameter call returns before that entry.
int RunCommand::RunLaunch(std::ostream& err, bool& quit) {
  const int bound = m_options.frames >= 0 ? m_options.frames : kDefaultLaunchFrames;
  Print(fmt::format("launch: {} (main scene {}) with {}, for at most {} frames", m_plan.product, m_plan.main_scene,
                    m_plan.parameters_origin, bound));
  const auto started = std::chrono::steady_clock::now();
  bool reached = false;
  for (int i = 0; i < bound; ++i) {
    const int state = RunFrame(err);
    if (state < 0) return 1;
    // Tested before the active scene, so a launch that reaches its main scene in the same frame as
    // an error still counts as failed.
    if (m_first_error) break;
    if (SceneManager::GetActiveScene().name() == m_plan.main_scene) {
      reached = true;
      break;
    }
    if (state == 0) {
      quit = true;
      break;
    }
    // The launcher has started (and sent the host its stored message): the host hands it the
    // parameters, delivered at the start of the next frame.
    if (m_frames_run == 1 &&
        sandtray_call(m_module, LaunchPlan::kLauncherObject, LaunchPlan::kLaunchMethod, m_plan.parameters.c_str()) !=
            SANDTRAY_OK) {
      err << "sandtray run: the parameters could not be handed to the launcher\n";
      return 1;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  if (m_first_error) {
    m_trace.LaunchEnd(Now(), m_plan.product, "failed", "error", *m_first_error);
    err << "sandtray run: the launch of '" << m_plan.product << "' ended with an error: " << *m_first_error << "\n";
    return 1;
  }
  if (reached) {
    Print(fmt::format("launch: {} is active after {} frames ({:.2f} s; {})", m_plan.main_scene, m_frames_run, seconds,
                      m_tracker.downloaded() ? "downloaded " + m_tracker.bundle()
                                             : "loaded " + m_tracker.bundle() + " from disk"));
    m_trace.LaunchEnd(Now(), m_plan.product, "main_scene_active", "scene", m_plan.main_scene);
    // The update comes before the timeline, so the input is replayed in full only after the
    // bundles are current; if the update fails or the application quits, the rest is skipped.
    const int code = m_options.update ? RunResourceUpdate(err, quit) : 0;
    if (code != 0 || quit || m_options.input_path.empty()) return code;
    // An input timeline is replayed on the main scene: the run goes on until every event was
    // replayed and the screens had a second to answer the last one, within the frame bound.
    constexpr int kSettleFrames = 30;
    // The countdown includes the frame that replays the last event. If that is frame 350, the loop
    // ends after frame 379, or earlier at the bound. m_frames_run also holds the launch and update
    // frames, so the bound here covers the run from its first frame.
    int settle = kSettleFrames;
    while (m_frames_run < bound && settle > 0 && !m_first_error) {
      const int state = RunFrame(err);
      if (state < 0) return 1;
      if (state == 0) {
        quit = true;
        break;
      }
      if (m_timeline.replayed() >= m_timeline.events().size()) --settle;
    }
    if (m_first_error) {
      err << "sandtray run: " << m_plan.main_scene << " ended with an error: " << *m_first_error << "\n";
      return 1;
    }
    return 0;
  }
  // Names the last step the tracker recognised, which shows how far the launch came; "none" means
  // it recognised no step.
  const std::string last = m_tracker.last() ? LaunchStep::Name(*m_tracker.last()) : "none";
  m_trace.LaunchEnd(Now(), m_plan.product, "not_reached", "lastStep", last);
  if (quit)
    err << "sandtray run: the application quit before " << m_plan.main_scene << " was active\n";
  else
    err << "sandtray run: " << m_plan.main_scene << " was not active after " << m_frames_run
        << " frames (the launch's last step: " << last << ")\n";
  return 1;
}

// Drives a ResourceUpdateDemo by running frames until it sets finished. Returns 0 only if it
// finished without failed; an error logged on the way, a frame that failed or a quit before the
// end gives 1.
int RunCommand::RunResourceUpdate(std::ostream& err, bool& quit) {
  std::string remote;
  try {
    remote = ContentSettings::Current().Base(AppChannel::IsRelease);
    while (!remote.empty() && remote.back() == '/') remote.pop_back();
    // Slashes at the end of the base are removed first, so a base ending in "release//" and one
    // ending in "release" give the same directory with one slash between.
    remote += "/" + PackCommand::ResourceDirectory().generic_string();
  } catch (const ContentSettingsError& error) {
    err << "sandtray run: --update: " << error.what() << "\n";
    return 1;
  }
  GameObject* object = GameObject::Create("ResourceUpdateDemo");
  auto* demo = object->AddComponent<ResourceUpdateDemo>();
  // The component's Start reads remoteDirectory and report, so both have to be set before the
  // first RunFrame below.
  demo->remoteDirectory = remote;
  demo->report = [this](const std::string& line) { Print(line); };
  // The Ref is tested in the loop and after it, so a component destroyed with its scene ends the
  // wait as a failure instead of being read.
  const Ref<ResourceUpdateDemo> held(demo);
  const int bound = m_options.frames >= 0 ? m_options.frames : kDefaultLaunchFrames;
  // Counts its own frames from zero, so the launch before it does not use up the time for the
  // update.
  for (int i = 0; i < bound && held && !held->finished && !m_first_error; ++i) {
    const int state = RunFrame(err);
    if (state < 0) return 1;
    if (state == 0) {
      quit = true;
      break;
    }
  }
  if (m_first_error) {
    err << "sandtray run: the resource update ended with an error: " << *m_first_error << "\n";
    return 1;
  }
  if (!held || !held->finished || held->failed) {
    err << "sandtray run: the resource update did not complete"
        << (held && held->failed ? "" : " within " + std::to_string(bound) + " frames") << "\n";
    return 1;
  }
  Print("update: the resource bundles are up to date");
  return 0;
}

int RunCommand::Execute(std::ostream& out, std::ostream& err) {
  // Print and the summary write through m_out, so it has to be set before anything below can
  // print.
  m_out = &out;

  std::string error;
  if (!CheckOptions(error)) {
    err << "sandtray run: " << error << "\n";
    return 2;
  }
  m_launching = !m_options.product.empty();
  if (m_launching && !LaunchPlan::Make(m_options.product, m_options.params_path, m_plan, error)) {
    err << "sandtray run: " << error << "\n";
    return 2;
  }

  // The calls are parsed here, long before they are made, so a mistyped --call ends with code 2
  // before a server or module has been started.
  std::vector<HostCall> calls;
  for (const std::string& call_text : m_options.calls) {
    HostCall call;
    if (!ParseCall(call_text, call, error)) {
      err << "sandtray run: " << error << "\n";
      return 2;
    }
    calls.push_back(std::move(call));
  }

  RunSettings settings;
  const bool settings_ok = m_options.settings_path.empty()
                               ? RunSettings::Defaults(m_options.program_dir, settings, error)
                               : RunSettings::Read(m_options.settings_path, m_options.program_dir, settings, error);
  if (!settings_ok) {
    err << "sandtray run: " << error << "\n";
    return 2;
  }
  if (!m_options.input_path.empty() && !m_timeline.Load(m_options.input_path, error)) {
    err << "sandtray run: " << error << "\n";
    return 2;
  }
  std::error_code ec;
  if (!m_options.serve_dir.empty() && !fs::is_directory(m_options.serve_dir, ec)) {
    err << "sandtray run: --serve '" << m_options.serve_dir << "' is not a directory\n";
    return 2;
  }
  if (!CheckContentBase(settings, error)) {
    err << "sandtray run: " << error << "\n";
    return 2;
  }
  // Opened after the checks above, so a run they refuse leaves the trace path alone.
  if (!m_options.trace_path.empty() && !m_trace.Open(m_options.trace_path, error)) {
    err << "sandtray run: " << error << "\n";
    return 2;
  }
  OpenLog(settings, err);
  m_progress = std::make_unique<ProgressDisplay>(
      out, m_options.live_progress ? ProgressDisplay::Mode::Live : ProgressDisplay::Mode::Lines,
      [this](const std::string& line) { Print(line); });
  // Comes after the log and the progress display, so that the server's first lines reach the log,
  // and before the module settings, which point at the JSON text this call changes.
  if (!m_options.serve_dir.empty() && !StartContentServer(settings, error)) {
    err << "sandtray run: " << error << "\n";
    return 1;
  }

  // Everything the engine logs is shown here, in order with the rest, instead of on stderr.
  Debug::SetConsoleOutput(false);
  // Registered before the module is created, so that what is logged during its start is kept as
  // well.
  m_log_token = Debug::AddLogCallback(
      [this](const std::string& message, const std::string& stack, LogType type) { OnLog(message, stack, type); });

  sandtray_settings module_settings;
  sandtray_settings_default(&module_settings);
  // The C structure holds pointers into the strings of settings, so settings must stay alive and
  // unchanged until sandtray_create has used them.
  module_settings.persistent_data_path = settings.persistent_data_path.c_str();
  module_settings.temporary_cache_path = settings.temporary_cache_path.c_str();
  module_settings.package_path = settings.package_path.c_str();
  module_settings.settings_json = settings.settings_json.c_str();
  module_settings.platform = settings.platform.c_str();
  // An empty version is passed as null, which tells the module that none was given.
  module_settings.version = settings.version.empty() ? nullptr : settings.version.c_str();
  module_settings.clock_step = 0.0;

  if (!m_options.snapshot_path.empty()) {
    m_renderer = Renderer::Create(error);
    if (!m_renderer) {
      err << "sandtray run: --snapshot needs an off-screen OpenGL renderer: " << error << "\n";
      return 1;
    }
    Detail("snapshot renderer: " + m_renderer->description());
  }

  // The demo scenes name the program's own components.
  RegisterProgramTypes();
  char create_error[512];
  m_module = sandtray_create(&module_settings, create_error, sizeof create_error);
  if (!m_module) {
    err << "sandtray run: the module could not start: " << create_error << "\n";
    return 1;
  }
  sandtray_set_message_callback(m_module, &RunCommand::HostMessageThunk, this);
  // Without a value in the settings the module keeps its own reachability state.
  if (settings.reachability) sandtray_set_reachability(m_module, *settings.reachability);
  Application::SetTargetFrameRate(kFramesPerSecond);
  m_message_observer = HostChannel::AddMessageObserver([this](const std::string& text) { m_trace.HostMessage(Now(), text); });
  m_call_observer = HostChannel::AddCallObserver([this](const HostCall& call) {
    // The launcher logs the parameter text (masked) itself; the call line gives its length, so
    // that a verbose console shows the text once.
    if (m_launching && call.object == LaunchPlan::kLauncherObject && call.method == LaunchPlan::kLaunchMethod)
      Detail(fmt::format("host call {}.{} (the parameter text, {} bytes)", call.object, call.method,
                         call.argument.size()));
    else
      Detail("host call " + call.object + "." + call.method + "(" + SecretMask::ApplyToJson(call.argument) + ")");
    m_trace.HostCallEvent(Now(), call);
  });
  m_scene_token = SceneManager::AddSceneLoadedCallback([this](Scene& scene) { OnSceneLoaded(scene.name()); });

  const std::string scene = m_launching ? LaunchPlan::kLauncherScene : m_options.scene;
  if (m_launching)
    Print(fmt::format("sandtray: launching '{}' from '{}' at {} fps (package {}, data {})", m_plan.product, scene,
                      kFramesPerSecond, settings.package_path, settings.persistent_data_path));
  else
    Print(fmt::format("sandtray: running '{}' for {} frames at {} fps (package {}, data {})", scene, m_options.frames,
                      kFramesPerSecond, settings.package_path, settings.persistent_data_path));
  int code = 0;
  if (sandtray_load_scene(m_module, scene.c_str()) != SANDTRAY_OK) {
    std::error_code ec;
    // Tells the two causes apart: without a scene file the name is wrong and the valid names are
    // listed; with one, loading failed and the reason is in the log.
    if (!fs::is_regular_file(fs::path(settings.package_path) / "Scenes" / (scene + ".scene.json"), ec))
      err << "sandtray run: '" << scene << "' is not a built-in scene of the package " << settings.package_path
          << "; the built-in scenes are: " << BuiltInScenes(settings.package_path) << "\n";
    else
      err << "sandtray run: the scene '" << scene << "' could not be loaded (see the log above)\n";
    code = 1;
  } else {
    // Made after the scene is loaded, because their target objects live in it. A call that is
    // refused sets the exit code to 1, but the remaining calls and the frames still run.
    for (const HostCall& call : calls)
      if (sandtray_call(m_module, call.object.c_str(), call.method.c_str(), call.argument.c_str()) != SANDTRAY_OK)
        code = 1;

    if (!m_options.input_path.empty()) {
      Print(fmt::format("input timeline '{}': {} events over {:.3f} s", m_options.input_path,
                        m_timeline.events().size(), m_timeline.duration()));
      // Started just before the first frame, although the file was read much earlier, so that
      // loading the module and scene does not use up the timeline.
      m_timeline.Play();
    }
    const auto started = std::chrono::steady_clock::now();
    bool quit = false;
    if (m_launching) {
      const int launch_code = RunLaunch(err, quit);
      // Keeps the 1 of a failed call, which a successful launch would otherwise overwrite with 0.
      if (code == 0) code = launch_code;
    } else if (!RunScene(err, quit)) {
      code = 1;
    }
    // The final picture goes to the path as given, without a frame number, and is taken after a
    // failed run too. It needs the scene, so it comes before the module is destroyed.
    if (m_renderer && !WriteSnapshot(m_options.snapshot_path, err)) code = 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Ends a display left open by an unfinished download; the summary writes straight to the
    // console and would run into it.
    m_progress->Finish();
    Print(fmt::format("ran {} frames in {:.2f} s", m_frames_run, seconds));
    PrintSummary(m_launching ? SceneManager::GetActiveScene().name() : m_options.scene, quit);
  }

  StopListening();
  m_timeline.Stop();
  // The log callback stays registered until the module is gone, so messages from its shutdown are
  // shown and counted. Clearing the pointer and the token afterwards keeps the destructor from
  // releasing them again.
  sandtray_destroy(m_module);
  m_module = nullptr;
  Debug::RemoveLogCallback(m_log_token);
  m_log_token = 0;
  Debug::SetConsoleOutput(true);
  if (m_server) {
    m_server->Stop();
    // Stopping first lets the last requests reach the queue; this call prints those that came in
    // after the final frame.
    DrainServerLog();
  }

  if (m_progress) m_progress->Finish();
  // Closed last, because the drain above still writes server requests to the trace. A trace that
  // could not be written completely makes the run fail.
  if (!m_trace.Close()) {
    err << "sandtray run: " << m_trace.error() << "\n";
    code = 1;
  }
  // Errors that were only logged also give exit code 1, even if the frames all ran. The message is
  // left out when the code is already set, since that failure has had its own.
  if (code == 0 && m_errors > 0) {
    err << "sandtray run: " << m_errors << " error(s) were logged during the run\n";
    code = 1;
  }
  return code;
}

}  // namespace sandtray
