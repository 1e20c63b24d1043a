#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sandtray/sandtray.h"

namespace sandtray {

// The C++ side of one module made through the C interface: it owns the running engine, the host
// channel's installation and the host's callbacks from Create to destruction. At most one exists
// per process.
//
// Methods are for the module's thread (the one that called Create) except the callback setters,
// Call, SetReachability, SetScreen and the state queries, which any thread may use. The C entry
// points check arguments, threads and re-entry before calling in, and catch what an engine
// failure throws.
class HostModule {
 public:
  // Starts the engine; null with `error` set when the settings are unusable or a module or an
  // engine is already running in this process.
  static std::unique_ptr<HostModule> Create(const sandtray_settings& settings, std::string& error);
  // Stop(), when it has not run yet.
  ~HostModule();
  HostModule(const HostModule&) = delete;
  HostModule& operator=(const HostModule&) = delete;

  // Stops the engine, hands the log callback the lines still pending, removes every callback,
  // so that a new module may be created. Module's thread; runs once.
  void Stop();

  void SetMessageCallback(sandtray_message_fn callback, void* user);
  void SetLogCallback(sandtray_log_fn callback, void* user);
  void SetSceneCallback(sandtray_scene_fn callback, void* user);
  bool Call(const char* object, const char* method, const char* argument);
  void SetReachability(int reachability);
  void SetPause(bool paused);
  void SetFocus(bool focused);
  void SetTargetFrameRate(int frames_per_second);
  // Values already checked by the caller.
  void SetScreen(int width, int height, double dpi, int orientation);
  bool LoadScene(const char* name);
  // True while the application runs; false once it asked to quit (then no frame runs).
  bool RunFrame();

  std::string ActiveScene() const;
  const std::string& AppVersion() const { return m_app_version; }

  bool OnModuleThread() const { return std::this_thread::get_id() == m_thread; }
  // True while a frame runs, a scene loads or the engine stops (the module's callbacks may be
  // running inside).
  bool busy() const { return m_busy; }

 private:
  HostModule() = default;
  // Marks the module busy for its lifetime (restoring the earlier mark), also when it is left by
  // an exception.
  class BusyScope;
  struct PendingScreen {
    int width, height;
    double dpi;
    int orientation;
  };

  void OnSceneActive(const std::string& name);
  void ApplyPendingScreen();
  static void ApplyScreen(const PendingScreen& screen);

  std::thread::id m_thread = std::this_thread::get_id();
  bool m_busy = false;
  bool m_stopped = false;
  std::string m_app_version;

  int m_log_token = 0;            // module's thread or under m_lock
  bool m_console_before = true;   // the console output before a log callback turned it off
  int m_scene_token = 0;
  int m_screen_hook = 0;

  mutable std::mutex m_lock;  // guards the members below
  std::string m_active_scene;
  sandtray_scene_fn m_scene_callback = nullptr;
  void* m_scene_user = nullptr;
  std::optional<PendingScreen> m_pending_screen;
};

}  // namespace sandtray
