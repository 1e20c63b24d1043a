/*
 * Runs the engine on behalf of an embedding host and carries calls and callbacks between the two.
 * Create validates the C settings, starts the engine and hooks itself into its frames and scene
 * loads; Stop undoes this, and the destructor calls it if it has not run. Host callbacks fire
 * inside module calls, which BusyScope marks through m_busy, so a screen change made there waits
 * for the next frame. g_lifecycle_lock keeps starting and stopping apart, while m_lock guards the
 * scene name, the callbacks and the pending screen.
 */
#include "HostModule.h"

#include <cmath>
#include <filesystem>
#include <mutex>

#include "module/ModuleTypes.h"
#include "module/launch/AppChannel.h"
#include "platform/host/HostChannel.h"
#include "platform/input/Input.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Settings.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Screen.h"

namespace sandtray {
namespace {

std::mutex g_lifecycle_lock;  // guards g_module_alive; serialises Create and destruction
// Set at the very end of Create and cleared at the very end of Stop, so a failed start leaves it
// false.
bool g_module_alive = false;

// The engine log's line as the host sees it: the text, and for anything but an information line
// the place it came from on a second line, as the console shows it.
std::string HostLogText(const std::string& message, const std::string& stack, LogType type) {
  if (stack.empty() || type == LogType::Log) return message;
  return message + "\n  " + stack;
}

bool RequirePath(const char* value, const char* name, std::string& error) {
  // An empty text counts as missing, just like NULL.
  if (value && *value) return true;
  error = std::string(name) + " is not set";
  return false;
}

bool MakeDirectory(const char* path, const char* name, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Checked even after a successful create, because the path may name something that is not a
  // directory; ec is then empty and the message falls back to fixed words.
  if (!ec && std::filesystem::is_directory(path, ec)) return true;
  error = std::string("cannot create ") + name + " '" + path + "': " + (ec ? ec.message() : "not a directory");
  return false;
}

// Checks the settings and fills `out`; false with `error` naming the setting that is wrong.
bool ReadSettings(const sandtray_settings& in, EngineSettings& out, std::string& error) {
  if (!RequirePath(in.persistent_data_path, "persistent_data_path", error) ||
      !RequirePath(in.temporary_cache_path, "temporary_cache_path", error) ||
      !RequirePath(in.package_path, "package_path", error))
    return false;
  // The error_code overload reports a failed lookup as false instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_directory(in.package_path, ec)) {
    error = std::string("package_path '") + in.package_path + "' is not a directory";
    return false;
  }
  // isfinite is needed for NaN, which would pass the < 0 test.
  if (!std::isfinite(in.clock_step) || in.clock_step < 0) {
    error = "clock_step must be 0 (the real clock) or a positive number of seconds";
    return false;
  }
  // A NULL platform skips the parse and leaves the default already in out.platform.
  if (in.platform && !ParseRuntimePlatform(in.platform, out.platform)) {
    error = std::string("platform '") + in.platform +
            "' is unknown (expected Android, IPhonePlayer, LinuxPlayer, WindowsPlayer or OSXPlayer)";
    return false;
  }
  out.settings_json = in.settings_json ? in.settings_json : "{}";
  std::string settings_error;
  out.parsed_settings = Settings::Parse(out.settings_json, settings_error);
  if (!out.parsed_settings) {
    error = "settings_json " + settings_error;
    return false;
  }
  out.version = in.version ? in.version : AppChannel::AppVersion;
  out.persistent_data_path = in.persistent_data_path;
  out.temporary_cache_path = in.temporary_cache_path;
  out.package_path = in.package_path;
  // A step of 0 leaves out.clock untouched, while 0.5 installs a clock that advances half a second
  // per frame.
  if (in.clock_step > 0) out.clock = std::make_unique<SimulatedClock>(in.clock_step);
  // The engine only logs a directory it cannot make; a module without its data directory would
  // lose what it saves, so that is refused here.
  return MakeDirectory(in.persistent_data_path, "persistent_data_path", error) &&
         MakeDirectory(in.temporary_cache_path, "temporary_cache_path", error);
}

}  // namespace

// Marks the module as busy for the length of a call and puts the earlier value back, rather than
// false. If a callback inside RunFrame calls SetPause, m_busy goes true, true, true, and stays
// true for the rest of the frame; resetting it to false would let a later SetScreen apply in the
// middle of that frame.
class HostModule::BusyScope {
 public:
  explicit BusyScope(bool& busy) : m_busy(busy), m_before(busy) { m_busy = true; }
  ~BusyScope() { m_busy = m_before; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& m_busy;
  bool m_before;
};

std::unique_ptr<HostModule> HostModule::Create(const sandtray_settings& settings, std::string& error) {
  // Held for the whole start, so two threads cannot both pass the checks below.
  std::lock_guard guard(g_lifecycle_lock);
  if (g_module_alive) {
    error = "a sandtray module is already running in this process (destroy it first)";
    return nullptr;
  }
  if (Engine::TryCurrent()) {
    error = "an engine is already running in this process";
    return nullptr;
  }
  EngineSettings engine_settings;
  if (!ReadSettings(settings, engine_settings, error)) return nullptr;
  // The launcher and the module's services are found by name in scenes and by host calls.
  RegisterModuleTypes();
  std::unique_ptr<HostModule> module(new HostModule());
  // The log callback hears the engine's start: this thread is the main thread from here on.
  Debug::SetMainThread();
  module->SetLogCallback(settings.log_callback, settings.log_user);
  try {
    Engine::Start(std::move(engine_settings));
  } catch (...) {
    module->SetLogCallback(nullptr, nullptr);
    throw;
  }
  try {
    // Input and the screen first, so that host calls delivered at the start of a frame read
    // that frame's input and screen.
    HostModule* self = module.get();
    // The hook and the scene callback capture a raw pointer to the module, so the engine has to be
    // stopped before the module is freed.
    Input::Install();
    module->m_screen_hook = Engine::Current().AddFrameHook(FramePhase::Input, [self] { self->ApplyPendingScreen(); });
    HostChannel::Install();
    module->m_app_version = Application::version();
    // Seeds the copy that ActiveScene returns, since the callback added next reports only later
    // loads.
    module->m_active_scene = SceneManager::GetActiveScene().name();
    module->m_scene_token = SceneManager::AddSceneLoadedCallback([self](Scene& scene) { self->OnSceneActive(scene.name()); });
  } catch (...) {
    // Keeps the destructor, which runs as this exception unwinds, from calling Stop: that would
    // lock g_lifecycle_lock again on the thread already holding it.
    module->m_stopped = true;
    Engine::Stop();
    module->SetLogCallback(nullptr, nullptr);
    throw;
  }
  g_module_alive = true;
  return module;
}

HostModule::~HostModule() {
  if (!m_stopped) Stop();
}

void HostModule::Stop() {
  if (m_stopped) return;
  m_stopped = true;
  std::lock_guard guard(g_lifecycle_lock);
  {
    BusyScope busy(m_busy);
    try {
      // Removed ahead of the engine's stop, so OnSceneActive is not called during the teardown.
      SceneManager::RemoveSceneLoadedCallback(m_scene_token);
      Engine::Stop();
      // Lines other threads wrote since the last frame still reach the log callback.
      Debug::DispatchPending();
    } catch (...) {
      // Logged while the log callback is still installed; catching here also lets the cleanup
      // below run and keeps the exception from leaving the destructor.
      Debug::LogException(std::current_exception(), "stopping the module");
    }
  }
  HostChannel::SetHostCallback({});
  SetLogCallback(nullptr, nullptr);
  SetSceneCallback(nullptr, nullptr);
  g_module_alive = false;
}

void HostModule::SetMessageCallback(sandtray_message_fn callback, void* user) {
  if (!callback) {
    HostChannel::SetHostCallback({});
    return;
  }
  // The text pointer belongs to the engine's string, so the host must copy what it wants to keep.
  HostChannel::SetHostCallback([callback, user](const std::string& text) { callback(user, text.c_str()); });
}

void HostModule::SetLogCallback(sandtray_log_fn callback, void* user) {
  std::lock_guard guard(m_lock);
  // Token 0 means no callback is installed. Replacing one first restores the console setting, so
  // the value saved below is the original: with the console on, installing A and then B saves true
  // both times. Without the restore, B would save false and removing it would leave the console
  // silent.
  if (m_log_token != 0) {
    Debug::RemoveLogCallback(m_log_token);
    m_log_token = 0;
    Debug::SetConsoleOutput(m_console_before);
  }
  if (!callback) return;
  m_console_before = Debug::ConsoleOutput();
  Debug::SetConsoleOutput(false);
  m_log_token = Debug::AddLogCallback([callback, user](const std::string& message, const std::string& stack, LogType type) {
    // The level passes through as a number, so LogType's values have to match SANDTRAY_LOG_*.
    callback(user, static_cast<int>(type), HostLogText(message, stack, type).c_str());
  });
}

void HostModule::SetSceneCallback(sandtray_scene_fn callback, void* user) {
  std::lock_guard guard(m_lock);
  m_scene_callback = callback;
  m_scene_user = user;
}

// Copies the callback and its user pointer under m_lock but calls it after the release, so the
// callback can itself use ActiveScene or SetSceneCallback without deadlocking.
void HostModule::OnSceneActive(const std::string& name) {
  sandtray_scene_fn callback;
  void* user;
  {
    std::lock_guard guard(m_lock);
    m_active_scene = name;
    callback = m_scene_callback;
    user = m_scene_user;
  }
  if (callback) callback(user, name.c_str());
}

std::string HostModule::ActiveScene() const {
  // Returns a copy made under the lock, so other threads can ask without touching SceneManager.
  std::lock_guard guard(m_lock);
  return m_active_scene;
}

bool HostModule::Call(const char* object, const char* method, const char* argument) {
  // NULL becomes the empty text.
  return HostChannel::Call(object, method, argument ? argument : "");
}

void HostModule::SetReachability(int reachability) {
  // Cast without a range check, so the caller must pass one of SANDTRAY_REACHABILITY_*.
  Application::SetInternetReachability(static_cast<NetworkReachability>(reachability));
}

void HostModule::SetPause(bool paused) {
  BusyScope busy(m_busy);
  Application::SetPaused(paused);
}

void HostModule::SetFocus(bool focused) {
  BusyScope busy(m_busy);
  Application::SetFocused(focused);
}

void HostModule::SetTargetFrameRate(int frames_per_second) {
  // Zero and negative rates both become -1, meaning no target; 30 stays 30.
  Application::SetTargetFrameRate(frames_per_second > 0 ? frames_per_second : -1);
}

void HostModule::SetScreen(int width, int height, double dpi, int orientation) {
  const PendingScreen screen{width, height, dpi, orientation};
  // The thread test comes first, so m_busy, which has no lock, is not read from other threads.
  if (OnModuleThread() && !m_busy) {
    {
      std::lock_guard guard(m_lock);
      m_pending_screen.reset();  // an older value from another thread must not win over this one
    }
    ApplyScreen(screen);
    return;
  }
  std::lock_guard guard(m_lock);
  // Overwrites a value still waiting, so of two sizes set before a frame only the second is
  // applied.
  m_pending_screen = screen;
}

void HostModule::ApplyPendingScreen() {
  std::optional<PendingScreen> screen;
  {
    std::lock_guard guard(m_lock);
    // Takes the value and leaves the member empty, so each request is applied once and the lock is
    // free before Screen is called.
    screen.swap(m_pending_screen);
  }
  if (screen) ApplyScreen(*screen);
}

void HostModule::ApplyScreen(const PendingScreen& screen) {
  Screen::SetResolution(screen.width, screen.height);
  Screen::SetDpi(static_cast<float>(screen.dpi));
  Screen::SetOrientation(static_cast<ScreenOrientation>(screen.orientation));
}

bool HostModule::LoadScene(const char* name) {
  // The scene callback can fire during this load, and a SetScreen made from it is then queued.
  BusyScope busy(m_busy);
  return SceneManager::LoadScene(name);
}

bool HostModule::RunFrame() {
  Engine& engine = Engine::Current();
  // Tested before and after the frame: the frame in which the application asks to quit runs to its
  // end and returns false, and later calls run nothing.
  if (engine.app.quit) return false;
  BusyScope busy(m_busy);
  engine.RunFrame();
  return !engine.app.quit;
}

}  // namespace sandtray
