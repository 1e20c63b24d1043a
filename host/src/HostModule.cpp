#include "platform/runtime/JsonText.h"
#include "HostModule.h"

#include <cmath>
#include <filesystem>
#include <mutex>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "module/ModuleTypes.h"
#include "module/launch/AppChannel.h"
#include "platform/host/HostChannel.h"
#include "platform/input/Input.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/SceneManager.h"

namespace sandtray {
namespace {

std::mutex g_lifecycle_lock;  // guards g_module_alive; serialises Create and destruction
bool g_module_alive = false;

// Marks the module busy for the lifetime of the scope, also when the scope is left by an exception.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
  ~BusyScope() { m_busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& m_busy;
};

bool RequirePath(const char* value, const char* name, std::string& error) {
  if (value && *value) return true;
  error = std::string(name) + " is not set";
  return false;
}

bool MakeDirectory(const char* path, const char* name, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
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
  std::error_code ec;
  if (!std::filesystem::is_directory(in.package_path, ec)) {
    error = std::string("package_path '") + in.package_path + "' is not a directory";
    return false;
  }
  if (!std::isfinite(in.clock_step) || in.clock_step < 0) {
    error = "clock_step must be 0 (the real clock) or a positive number of seconds";
    return false;
  }
  if (in.platform && !ParseRuntimePlatform(in.platform, out.platform)) {
    error = std::string("platform '") + in.platform +
            "' is unknown (expected Android, IPhonePlayer, LinuxPlayer, WindowsPlayer or OSXPlayer)";
    return false;
  }
  out.settings_json = in.settings_json ? in.settings_json : "{}";
  rapidjson::Document document;
  document.Parse(out.settings_json.data(), out.settings_json.size());
  if (document.HasParseError()) {
    error = std::string("settings_json is not valid JSON: ") + rapidjson::GetParseError_En(document.GetParseError()) +
            " (at offset " + std::to_string(document.GetErrorOffset()) + ")";
    return false;
  }
  if (!document.IsObject()) {
    error = std::string("settings_json must be a JSON object, found ") + JsonKindName(document);
    return false;
  }
  out.version = in.version ? in.version : AppChannel::AppVersion;
  out.persistent_data_path = in.persistent_data_path;
  out.temporary_cache_path = in.temporary_cache_path;
  out.package_path = in.package_path;
  if (in.clock_step > 0) out.clock = std::make_unique<SimulatedClock>(in.clock_step);
  // The engine only logs a directory it cannot make; a module without its data directory would
  // lose what it saves, so that is refused here.
  return MakeDirectory(in.persistent_data_path, "persistent_data_path", error) &&
         MakeDirectory(in.temporary_cache_path, "temporary_cache_path", error);
}

}  // namespace

std::unique_ptr<HostModule> HostModule::Create(const sandtray_settings& settings, std::string& error) {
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
  Engine::Start(std::move(engine_settings));
  std::unique_ptr<HostModule> module;
  try {
    // Input first, so that host calls delivered at the start of a frame read that frame's input.
    Input::Install();
    HostChannel::Install();
    module.reset(new HostModule());
  } catch (...) {
    Engine::Stop();
    throw;
  }
  g_module_alive = true;
  return module;
}

HostModule::~HostModule() {
  std::lock_guard guard(g_lifecycle_lock);
  try {
    Engine::Stop();
  } catch (...) {
    Debug::LogException(std::current_exception(), "stopping the module");
  }
  HostChannel::SetHostCallback({});
  g_module_alive = false;
}

void HostModule::SetMessageCallback(sandtray_message_fn callback, void* user) {
  if (!callback) {
    HostChannel::SetHostCallback({});
    return;
  }
  HostChannel::SetHostCallback([callback, user](const std::string& text) { callback(user, text.c_str()); });
}

bool HostModule::Call(const char* object, const char* method, const char* argument) {
  return HostChannel::Call(object, method, argument ? argument : "");
}

void HostModule::SetReachability(int reachability) {
  Application::SetInternetReachability(static_cast<NetworkReachability>(reachability));
}

void HostModule::SetPause(bool paused) { Application::SetPaused(paused); }
void HostModule::SetFocus(bool focused) { Application::SetFocused(focused); }

bool HostModule::LoadScene(const char* name) {
  BusyScope busy(m_busy);
  return SceneManager::LoadScene(name);
}

bool HostModule::RunFrame() {
  Engine& engine = Engine::Current();
  if (engine.app.quit) return false;
  BusyScope busy(m_busy);
  engine.RunFrame();
  return !engine.app.quit;
}

}  // namespace sandtray
