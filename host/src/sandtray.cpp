// The C entry points: argument, thread and re-entry checks around HostModule, and the boundary
// that no exception crosses.
#include "sandtray/sandtray.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "HostModule.h"
#include "platform/runtime/Debug.h"

struct sandtray_module {
  std::unique_ptr<sandtray::HostModule> impl;
};

namespace {

using sandtray::Debug;

void WriteError(char* error, size_t error_size, const std::string& text) {
  if (!error || error_size == 0) return;
  size_t length = text.size() < error_size - 1 ? text.size() : error_size - 1;
  std::memcpy(error, text.data(), length);
  error[length] = '\0';
}

bool Empty(const char* text) { return !text || !*text; }

// Runs `body` for an entry point that must be called on the module's thread; `refused` is the
// result for a wrong thread, `failed` for an exception.
template <class Body>
int OnModuleThread(const char* function, sandtray_module* module, bool refuse_reentry, Body body, int refused_thread,
                   int refused_reentry, int failed) {
  if (!module || !module->impl) return failed == -1 ? -1 : SANDTRAY_ERROR_ARGUMENT;
  try {
    if (!module->impl->OnModuleThread()) {
      Debug::LogError(std::string(function) + " refused: called off the module's thread");
      return refused_thread;
    }
    if (refuse_reentry && module->impl->busy()) {
      Debug::LogError(std::string(function) + " refused: called from inside a module callback");
      return refused_reentry;
    }
    return body(*module->impl);
  } catch (...) {
    Debug::LogException(std::current_exception(), function);
    return failed;
  }
}

}  // namespace

extern "C" {

void sandtray_settings_default(sandtray_settings* settings) {
  if (!settings) return;
  *settings = sandtray_settings{};
  settings->clock_step = 0.0;
}

sandtray_module* sandtray_create(const sandtray_settings* settings, char* error, size_t error_size) {
  WriteError(error, error_size, "");
  if (!settings) {
    WriteError(error, error_size, "settings are NULL (fill them with sandtray_settings_default)");
    return nullptr;
  }
  try {
    std::string reason;
    auto impl = sandtray::HostModule::Create(*settings, reason);
    if (!impl) {
      WriteError(error, error_size, reason);
      return nullptr;
    }
    auto* module = new sandtray_module{std::move(impl)};
    return module;
  } catch (...) {
    WriteError(error, error_size, "the module could not start: " + sandtray::DescribeException(std::current_exception()));
    return nullptr;
  }
}

int sandtray_set_message_callback(sandtray_module* module, sandtray_message_fn callback, void* user) {
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  try {
    module->impl->SetMessageCallback(callback, user);
    return SANDTRAY_OK;
  } catch (...) {
    Debug::LogException(std::current_exception(), "sandtray_set_message_callback");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_call(sandtray_module* module, const char* object, const char* method, const char* argument) {
  if (!module || !module->impl || Empty(object) || Empty(method)) return SANDTRAY_ERROR_ARGUMENT;
  try {
    return module->impl->Call(object, method, argument) ? SANDTRAY_OK : SANDTRAY_ERROR_FAILED;
  } catch (...) {
    Debug::LogException(std::current_exception(), "sandtray_call");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_set_reachability(sandtray_module* module, int reachability) {
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  if (reachability < SANDTRAY_REACHABILITY_NONE || reachability > SANDTRAY_REACHABILITY_WIFI) {
    Debug::LogError("sandtray_set_reachability refused: " + std::to_string(reachability) +
                    " is not a reachability (0 none, 1 carrier, 2 wifi)");
    return SANDTRAY_ERROR_ARGUMENT;
  }
  try {
    module->impl->SetReachability(reachability);
    return SANDTRAY_OK;
  } catch (...) {
    Debug::LogException(std::current_exception(), "sandtray_set_reachability");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_set_pause(sandtray_module* module, int paused) {
  return OnModuleThread(
      "sandtray_set_pause", module, false,
      [paused](sandtray::HostModule& m) {
        m.SetPause(paused != 0);
        return SANDTRAY_OK;
      },
      SANDTRAY_ERROR_THREAD, SANDTRAY_ERROR_REENTRANT, SANDTRAY_ERROR_FAILED);
}

int sandtray_set_focus(sandtray_module* module, int focused) {
  return OnModuleThread(
      "sandtray_set_focus", module, false,
      [focused](sandtray::HostModule& m) {
        m.SetFocus(focused != 0);
        return SANDTRAY_OK;
      },
      SANDTRAY_ERROR_THREAD, SANDTRAY_ERROR_REENTRANT, SANDTRAY_ERROR_FAILED);
}

int sandtray_load_scene(sandtray_module* module, const char* name) {
  if (Empty(name)) return SANDTRAY_ERROR_ARGUMENT;
  return OnModuleThread(
      "sandtray_load_scene", module, true,
      [name](sandtray::HostModule& m) { return m.LoadScene(name) ? SANDTRAY_OK : SANDTRAY_ERROR_FAILED; },
      SANDTRAY_ERROR_THREAD, SANDTRAY_ERROR_REENTRANT, SANDTRAY_ERROR_FAILED);
}

int sandtray_run_frame(sandtray_module* module) {
  return OnModuleThread(
      "sandtray_run_frame", module, true, [](sandtray::HostModule& m) { return m.RunFrame() ? 1 : 0; }, -1, -1, -1);
}

int sandtray_destroy(sandtray_module* module) {
  if (!module) return SANDTRAY_OK;
  int result = OnModuleThread(
      "sandtray_destroy", module, true,
      [](sandtray::HostModule& m) {
        (void)m;
        return SANDTRAY_OK;
      },
      SANDTRAY_ERROR_THREAD, SANDTRAY_ERROR_REENTRANT, SANDTRAY_ERROR_FAILED);
  if (result != SANDTRAY_OK) return result;
  try {
    module->impl.reset();
  } catch (...) {
    Debug::LogException(std::current_exception(), "sandtray_destroy");
  }
  delete module;
  return SANDTRAY_OK;
}

}  // extern "C"
