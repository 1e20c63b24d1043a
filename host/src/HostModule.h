#pragma once

#include <memory>
#include <string>
#include <thread>

#include "sandtray/sandtray.h"

namespace sandtray {

// The C++ side of one module made through the C interface: it owns the running engine and the
// host channel's installation from Create to destruction. At most one exists per process.
//
// Methods are for the module's thread (the one that called Create) except SetMessageCallback,
// Call and SetReachability, which any thread may use. The C entry points check arguments,
// threads and re-entry before calling in, and catch what an engine failure throws.
class HostModule {
 public:
  // Starts the engine; null with `error` set when the settings are unusable or a module or an
  // engine is already running in this process.
  static std::unique_ptr<HostModule> Create(const sandtray_settings& settings, std::string& error);
  // Stops the engine and removes the host callback, so that a new module may be created.
  ~HostModule();
  HostModule(const HostModule&) = delete;
  HostModule& operator=(const HostModule&) = delete;

  void SetMessageCallback(sandtray_message_fn callback, void* user);
  bool Call(const char* object, const char* method, const char* argument);
  void SetReachability(int reachability);
  void SetPause(bool paused);
  void SetFocus(bool focused);
  bool LoadScene(const char* name);
  // True while the application runs; false once it asked to quit (then no frame runs).
  bool RunFrame();

  bool OnModuleThread() const { return std::this_thread::get_id() == m_thread; }
  // True while a frame runs or a scene loads (the module's callbacks are running inside).
  bool busy() const { return m_busy; }

 private:
  HostModule() = default;

  std::thread::id m_thread = std::this_thread::get_id();
  bool m_busy = false;
};

}  // namespace sandtray
