// The C entry points: argument, thread and re-entry checks around HostModule, and the boundary
// that no exception crosses.
#include "sandtray/sandtray.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "HostModule.h"
#include "platform/host/LaunchStatus.h"
#include "platform/input/Input.h"
#include "platform/runtime/Debug.h"
#include "platform/ui/Screen.h"

#ifndef SANDTRAY_LIBRARY_VERSION
#error "SANDTRAY_LIBRARY_VERSION must be defined by the build"
#endif

// The handle a C caller holds. It is the sole owner of the HostModule, so deleting it also ends
// the module, and the module's destructor stops the engine if Stop() has not run.
struct sandtray_module {
  std::unique_ptr<sandtray::HostModule> impl;
};

// The header's numbers are the engine's: they are passed through unchanged.
static_assert(SANDTRAY_LOG_ERROR == static_cast<int>(sandtray::LogType::Error));
static_assert(SANDTRAY_LOG_ASSERT == static_cast<int>(sandtray::LogType::Assert));
static_assert(SANDTRAY_LOG_WARNING == static_cast<int>(sandtray::LogType::Warning));
static_assert(SANDTRAY_LOG_INFO == static_cast<int>(sandtray::LogType::Log));
static_assert(SANDTRAY_LOG_EXCEPTION == static_cast<int>(sandtray::LogType::Exception));
// sandtray_set_screen casts the caller's int straight to ScreenOrientation, which is right only
// while these four pairs agree.
static_assert(SANDTRAY_ORIENTATION_PORTRAIT == static_cast<int>(sandtray::ScreenOrientation::Portrait));
static_assert(SANDTRAY_ORIENTATION_PORTRAIT_UPSIDE_DOWN ==
              static_cast<int>(sandtray::ScreenOrientation::PortraitUpsideDown));
static_assert(SANDTRAY_ORIENTATION_LANDSCAPE_LEFT == static_cast<int>(sandtray::ScreenOrientation::LandscapeLeft));
static_assert(SANDTRAY_ORIENTATION_LANDSCAPE_RIGHT == static_cast<int>(sandtray::ScreenOrientation::LandscapeRight));
// sandtray_feed_key casts the caller's int to KeyCode without a translation table, so a key
// renumbered on one side has to stop the build here.
static_assert(SANDTRAY_KEY_BACKSPACE == static_cast<int>(sandtray::KeyCode::Backspace));
static_assert(SANDTRAY_KEY_TAB == static_cast<int>(sandtray::KeyCode::Tab));
static_assert(SANDTRAY_KEY_RETURN == static_cast<int>(sandtray::KeyCode::Return));
static_assert(SANDTRAY_KEY_ESCAPE == static_cast<int>(sandtray::KeyCode::Escape));
static_assert(SANDTRAY_KEY_SPACE == static_cast<int>(sandtray::KeyCode::Space));
// Of the digits only both ends are compared, and of the letters A, W and Z, which is enough to
// catch a shift of either range.
static_assert(SANDTRAY_KEY_0 == static_cast<int>(sandtray::KeyCode::Alpha0));
static_assert(SANDTRAY_KEY_9 == static_cast<int>(sandtray::KeyCode::Alpha9));
static_assert(SANDTRAY_KEY_A == static_cast<int>(sandtray::KeyCode::A));
static_assert(SANDTRAY_KEY_W == static_cast<int>(sandtray::KeyCode::W));
static_assert(SANDTRAY_KEY_Z == static_cast<int>(sandtray::KeyCode::Z));
static_assert(SANDTRAY_KEY_UP == static_cast<int>(sandtray::KeyCode::UpArrow));
static_assert(SANDTRAY_KEY_DOWN == static_cast<int>(sandtray::KeyCode::DownArrow));
static_assert(SANDTRAY_KEY_RIGHT == static_cast<int>(sandtray::KeyCode::RightArrow));
static_assert(SANDTRAY_KEY_LEFT == static_cast<int>(sandtray::KeyCode::LeftArrow));
static_assert(SANDTRAY_KEY_LEFT_SHIFT == static_cast<int>(sandtray::KeyCode::LeftShift));
static_assert(SANDTRAY_KEY_LEFT_CONTROL == static_cast<int>(sandtray::KeyCode::LeftControl));
static_assert(SANDTRAY_KEY_LEFT_ALT == static_cast<int>(sandtray::KeyCode::LeftAlt));

namespace {

using sandtray::Debug;

// Writes nothing for a NULL buffer or a zero size; otherwise the result is terminated even when
// the text is cut. CopyOut uses it too, for text that is not an error.
void WriteError(char* error, size_t error_size, const std::string& text) {
  if (!error || error_size == 0) return;
  // Leaves one byte for the terminator: "reason" into 4 bytes copies 3 and gives "rea". The
  // subtraction cannot wrap, since a size of 0 has returned above.
  size_t length = text.size() < error_size - 1 ? text.size() : error_size - 1;
  std::memcpy(error, text.data(), length);
  error[length] = '\0';
}

// NULL and "" count alike, for names that a call cannot do without.
bool Empty(const char* text) { return !text || !*text; }

// Call it only from inside a catch block: elsewhere std::current_exception() is null and there is
// no exception to log.
void LogFailure(const char* function) { Debug::LogException(std::current_exception(), function); }

// SANDTRAY_OK when `function` may run now on `module`; otherwise the refusal, logged.
int Admit(const char* function, const sandtray_module* module, bool refuse_reentry) {
  // A missing module is refused without a log line, unlike the two refusals below.
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  // The thread comes before the busy test because busy() reads a plain bool without a lock, which
  // only the module's thread may do.
  if (!module->impl->OnModuleThread()) {
    Debug::LogError(std::string(function) + " refused: called off the module's thread");
    return SANDTRAY_ERROR_THREAD;
  }
  // Loading a scene, running a frame and destroying ask for this test. Pause, focus and the frame
  // rate pass false, so a callback on the module's thread may call them.
  if (refuse_reentry && module->impl->busy()) {
    Debug::LogError(std::string(function) + " refused: called from inside a module callback");
    return SANDTRAY_ERROR_REENTRANT;
  }
  return SANDTRAY_OK;
}

// %g keeps six significant digits, so a value just past a limit can print as the limit itself:
// 1.0000001 reads "1". Even -1.79769e+308 takes 13 characters, well within the buffer.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A coordinate the engine can hold: finite and within a float's range.
bool Coordinate(double value) { return std::isfinite(value) && std::fabs(value) <= FLT_MAX; }

// Logs and gives back the error code in one step, so that a check can refuse in a single return
// statement.
int RefuseArgument(const char* function, const std::string& why) {
  Debug::LogError(std::string(function) + " refused: " + why);
  return SANDTRAY_ERROR_ARGUMENT;
}

// SANDTRAY_ERROR_ARGUMENT (logged) unless both coordinates are usable.
int CheckPoint(const char* function, double x, double y, const char* x_name, const char* y_name) {
  // x is tested first, so when both are bad only x is named. A finite 1e39 is refused as well,
  // being above FLT_MAX.
  if (!Coordinate(x)) return RefuseArgument(function, std::string(x_name) + " " + Number(x) + " is not usable");
  if (!Coordinate(y)) return RefuseArgument(function, std::string(y_name) + " " + Number(y) + " is not usable");
  return SANDTRAY_OK;
}

// Queues a feed; the input library has logged why when it refused.
template <class F>
int Feed(const char* function, F feed) {
  try {
    // A false result and an exception give the caller the same code; only the exception is logged
    // here.
    return feed() ? SANDTRAY_OK : SANDTRAY_ERROR_FAILED;
  } catch (...) {
    LogFailure(function);
    return SANDTRAY_ERROR_FAILED;
  }
}

// Copies `text` as the state queries do; the text's length, or -1 for a NULL buffer with a size.
int CopyOut(const std::string& text, char* buffer, size_t buffer_size) {
  // NULL with size 0 is allowed and only measures the text, so a caller can ask for the length
  // before it allocates.
  if (!buffer && buffer_size > 0) return -1;
  WriteError(buffer, buffer_size, text);
  // The full length, not the number of bytes copied: "Menu" into 3 bytes writes "Me" and returns
  // 4. A result equal to or above the buffer size therefore means the text was cut.
  return static_cast<int>(text.size());
}

// A state query: -1 for a NULL module or a failure (logged), else CopyOut of what `read` gives.
template <class F>
int Query(const char* function, sandtray_module* module, char* buffer, size_t buffer_size, F read) {
  if (!module || !module->impl) return -1;
  // Tested before `read` runs, so a bad buffer costs no query and leaves the other outputs of the
  // caller's lambda untouched.
  if (!buffer && buffer_size > 0) return -1;
  try {
    // The string `read` returns is a temporary that lives until this statement ends, long enough
    // for CopyOut to copy from it.
    return CopyOut(read(), buffer, buffer_size);
  } catch (...) {
    LogFailure(function);
    return -1;
  }
}

// An upper bound only: zero and negative rates are not refused here and reach HostModule
// unchanged.
constexpr int kMaxTargetFrameRate = 1000;

}  // namespace

extern "C" {

void sandtray_settings_default(sandtray_settings* settings) {
  // Replaces the whole struct, so it has to be called before the caller sets fields of its own.
  if (settings) *settings = sandtray_settings{};
}

const char* sandtray_version(void) { return SANDTRAY_LIBRARY_VERSION; }

sandtray_module* sandtray_create(const sandtray_settings* settings, char* error, size_t error_size) {
  // Clears the buffer first, so that after a success the caller does not find text left from an
  // earlier attempt.
  WriteError(error, error_size, "");
  if (!settings) {
    WriteError(error, error_size, "settings are NULL (fill them with sandtray_settings_default)");
    return nullptr;
  }
  try {
    std::string reason;
    auto impl = sandtray::HostModule::Create(*settings, reason);
    if (!impl) {
      // A refusal that Create foresaw arrives as a null result with its reason; anything thrown
      // ends in the handler below. Both reach the caller through the same buffer.
      WriteError(error, error_size, reason);
      return nullptr;
    }
    // If this allocation throws, `impl` still owns the started module, and leaving the block
    // destroys it, which stops the engine before the handler reports the failure.
    return new sandtray_module{std::move(impl)};
  } catch (...) {
    // Unlike the other entry points, this one gives the exception's text to the caller instead of
    // the log.
    WriteError(error, error_size,
               "the module could not start: " + sandtray::DescribeException(std::current_exception()));
    return nullptr;
  }
}

int sandtray_set_message_callback(sandtray_module* module, sandtray_message_fn callback, void* user) {
  // Only the handle is checked, not the thread, because the callback setters may be used from any
  // thread.
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  try {
    module->impl->SetMessageCallback(callback, user);
    return SANDTRAY_OK;
  } catch (...) {
    LogFailure("sandtray_set_message_callback");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_set_log_callback(sandtray_module* module, sandtray_log_fn callback, void* user) {
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  try {
    module->impl->SetLogCallback(callback, user);
    return SANDTRAY_OK;
  } catch (...) {
    LogFailure("sandtray_set_log_callback");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_set_scene_callback(sandtray_module* module, sandtray_scene_fn callback, void* user) {
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  module->impl->SetSceneCallback(callback, user);
  return SANDTRAY_OK;
}

int sandtray_get_active_scene(sandtray_module* module, char* buffer, size_t buffer_size) {
  // ActiveScene returns its own copy of the name, so a scene change on another thread cannot alter
  // the text while it is copied out.
  return Query("sandtray_get_active_scene", module, buffer, buffer_size, [&] { return module->impl->ActiveScene(); });
}

int sandtray_get_launch_status(sandtray_module* module, char* buffer, size_t buffer_size, double* progress) {
  // Set before anything can fail, so the caller reads 0 rather than an uninitialised value when
  // the query returns -1.
  if (progress) *progress = 0.0;
  return Query("sandtray_get_launch_status", module, buffer, buffer_size, [&] {
    // Read once, so that the stage and the progress handed out belong to the same status.
    sandtray::LaunchStatus::Value status = sandtray::LaunchStatus::Get();
    if (progress) *progress = status.progress;
    return status.stage;
  });
}

int sandtray_get_app_version(sandtray_module* module, char* buffer, size_t buffer_size) {
  return Query("sandtray_get_app_version", module, buffer, buffer_size, [&] { return module->impl->AppVersion(); });
}

int sandtray_set_target_frame_rate(sandtray_module* module, int frames_per_second) {
  // This form relies on SANDTRAY_OK being zero: any other code is a refusal and is returned as it
  // is.
  if (int refused = Admit("sandtray_set_target_frame_rate", module, false)) return refused;
  if (frames_per_second > kMaxTargetFrameRate)
    return RefuseArgument("sandtray_set_target_frame_rate", std::to_string(frames_per_second) +
                                                                " frames a second is above the limit of " +
                                                                std::to_string(kMaxTargetFrameRate));
  try {
    module->impl->SetTargetFrameRate(frames_per_second);
    return SANDTRAY_OK;
  } catch (...) {
    LogFailure("sandtray_set_target_frame_rate");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_set_screen(sandtray_module* module, int width, int height, double dpi, int orientation) {
  // No Admit here, since the screen may be set from any thread and also from inside a callback.
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  const char* function = "sandtray_set_screen";
  if (width <= 0 || height <= 0)
    return RefuseArgument(function, std::to_string(width) + " x " + std::to_string(height) +
                                        " is not a screen size (both sides must be positive)");
  // NaN needs the isfinite test, because both comparisons after it are false for NaN and would let
  // it pass.
  if (!std::isfinite(dpi) || dpi <= 0 || dpi > FLT_MAX)
    return RefuseArgument(function, "dpi " + Number(dpi) + " is not a screen density (it must be positive)");
  // An orientation is valid when Screen has a name for it, so the accepted set follows the engine.
  // The range in the message is written by hand and must be kept in step.
  if (sandtray::Screen::OrientationName(static_cast<sandtray::ScreenOrientation>(orientation)).empty())
    return RefuseArgument(function, "orientation " + std::to_string(orientation) +
                                        " is not one of SANDTRAY_ORIENTATION_* (1 to 4)");
  try {
    module->impl->SetScreen(width, height, dpi, orientation);
    return SANDTRAY_OK;
  } catch (...) {
    LogFailure(function);
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_call(sandtray_module* module, const char* object, const char* method, const char* argument) {
  // `argument` is left out of the test and is passed on as given, NULL included. A refusal here is
  // not logged.
  if (!module || !module->impl || Empty(object) || Empty(method)) return SANDTRAY_ERROR_ARGUMENT;
  try {
    return module->impl->Call(object, method, argument) ? SANDTRAY_OK : SANDTRAY_ERROR_FAILED;
  } catch (...) {
    LogFailure("sandtray_call");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_set_reachability(sandtray_module* module, int reachability) {
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  // The range test needs the reachability constants to stay consecutive, from none to wifi.
  if (reachability < SANDTRAY_REACHABILITY_NONE || reachability > SANDTRAY_REACHABILITY_WIFI) {
    Debug::LogError("sandtray_set_reachability refused: " + std::to_string(reachability) +
                    " is not a reachability (0 none, 1 carrier, 2 wifi)");
    return SANDTRAY_ERROR_ARGUMENT;
  }
  try {
    module->impl->SetReachability(reachability);
    return SANDTRAY_OK;
  } catch (...) {
    LogFailure("sandtray_set_reachability");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_set_pause(sandtray_module* module, int paused) {
  if (int refused = Admit("sandtray_set_pause", module, false)) return refused;
  try {
    // Any nonzero value pauses, so 2 or -1 acts like 1.
    module->impl->SetPause(paused != 0);
    return SANDTRAY_OK;
  } catch (...) {
    LogFailure("sandtray_set_pause");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_set_focus(sandtray_module* module, int focused) {
  if (int refused = Admit("sandtray_set_focus", module, false)) return refused;
  try {
    module->impl->SetFocus(focused != 0);
    return SANDTRAY_OK;
  } catch (...) {
    LogFailure("sandtray_set_focus");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_load_scene(sandtray_module* module, const char* name) {
  // The name is tested before the thread, so an empty name gives the argument error on whatever
  // thread it comes from, without a log line.
  if (Empty(name)) return SANDTRAY_ERROR_ARGUMENT;
  if (int refused = Admit("sandtray_load_scene", module, true)) return refused;
  try {
    return module->impl->LoadScene(name) ? SANDTRAY_OK : SANDTRAY_ERROR_FAILED;
  } catch (...) {
    LogFailure("sandtray_load_scene");
    return SANDTRAY_ERROR_FAILED;
  }
}

int sandtray_run_frame(sandtray_module* module) {
  // The result already means 1 for running and 0 for asked to quit, so every refusal becomes -1.
  // For a wrong thread or a re-entry the log tells which it was.
  if (Admit("sandtray_run_frame", module, true) != SANDTRAY_OK) return -1;
  try {
    return module->impl->RunFrame() ? 1 : 0;
  } catch (...) {
    LogFailure("sandtray_run_frame");
    return -1;
  }
}

int sandtray_feed_touch(sandtray_module* module, int finger, int phase, double x, double y) {
  // The handle only shows that a module exists: the event goes to the static Input functions, not
  // through `impl`. This holds for all the feeds below.
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  if (finger < 0) return RefuseArgument("sandtray_feed_touch", "finger " + std::to_string(finger) + " is negative");
  // The phases are consecutive from 0 to 4, so passing this test makes the cast to TouchPhase
  // below valid.
  if (phase < SANDTRAY_TOUCH_BEGAN || phase > SANDTRAY_TOUCH_CANCELED)
    return RefuseArgument("sandtray_feed_touch", "phase " + std::to_string(phase) +
                                                     " is not a touch phase (0 began .. 4 canceled)");
  // Must precede the casts to float, because converting a double outside float's range is
  // undefined behaviour.
  if (int refused = CheckPoint("sandtray_feed_touch", x, y, "x", "y")) return refused;
  return Feed("sandtray_feed_touch", [&] {
    return sandtray::Input::FeedTouch(finger, static_cast<sandtray::TouchPhase>(phase),
                                      {static_cast<float>(x), static_cast<float>(y)});
  });
}

int sandtray_feed_mouse_move(sandtray_module* module, double x, double y) {
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  if (int refused = CheckPoint("sandtray_feed_mouse_move", x, y, "x", "y")) return refused;
  return Feed("sandtray_feed_mouse_move",
              [&] { return sandtray::Input::FeedMouseMove({static_cast<float>(x), static_cast<float>(y)}); });
}

int sandtray_feed_mouse_button(sandtray_module* module, int button, int down) {
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  // The number is passed on as a plain int with no enum cast, so this test alone limits it to 0, 1
  // and 2.
  if (button < SANDTRAY_MOUSE_LEFT || button > SANDTRAY_MOUSE_MIDDLE)
    return RefuseArgument("sandtray_feed_mouse_button",
                          "button " + std::to_string(button) + " is not 0 (left), 1 (right) or 2 (middle)");
  return Feed("sandtray_feed_mouse_button", [&] { return sandtray::Input::FeedMouseButton(button, down != 0); });
}

int sandtray_feed_scroll(sandtray_module* module, double dx, double dy) {
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  if (int refused = CheckPoint("sandtray_feed_scroll", dx, dy, "dx", "dy")) return refused;
  return Feed("sandtray_feed_scroll",
              [&] { return sandtray::Input::FeedScroll({static_cast<float>(dx), static_cast<float>(dy)}); });
}

int sandtray_feed_key(sandtray_module* module, int keycode, int down) {
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  // Input decides which codes exist, so a key added to the engine is accepted without a change
  // here.
  if (!sandtray::Input::IsKeyCode(keycode))
    return RefuseArgument("sandtray_feed_key", "key code " + std::to_string(keycode) + " is not a known key");
  return Feed("sandtray_feed_key",
              [&] { return sandtray::Input::FeedKey(static_cast<sandtray::KeyCode>(keycode), down != 0); });
}

int sandtray_feed_joystick(sandtray_module* module, double x, double y) {
  if (!module || !module->impl) return SANDTRAY_ERROR_ARGUMENT;
  // Each part is tested alone, so the corner (1, 1) is accepted although its length is about 1.41.
  // The message shows both parts, whichever one failed.
  for (double part : {x, y})
    if (!std::isfinite(part) || part < -1.0 || part > 1.0)
      return RefuseArgument("sandtray_feed_joystick", "joystick (" + Number(x) + ", " + Number(y) +
                                                          ") is out of range (each part -1 to 1)");
  return Feed("sandtray_feed_joystick", [&] {
    return sandtray::Input::FeedJoystick({static_cast<float>(x), static_cast<float>(y)});
  });
}

int sandtray_destroy(sandtray_module* module) {
  // Destroying NULL succeeds, as free() does, so cleanup code needs no test of its own.
  if (!module) return SANDTRAY_OK;
  // A refusal leaves the module running and the handle valid; the caller still owns it and can
  // destroy it later from the module's thread, outside a callback.
  if (int refused = Admit("sandtray_destroy", module, true)) return refused;
  // Stopped while the module is still whole, so that a callback reached during the stop meets
  // a module that refuses re-entry instead of one half freed.
  module->impl->Stop();  // catches what stopping the engine throws
  // The destructor finds Stop() already done, so this only frees memory.
  delete module;
  return SANDTRAY_OK;
}

}  // extern "C"
