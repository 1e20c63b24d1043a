/*
 * Keeps a single set of screen values for the whole process. The accessors go through State(),
 * which first puts the defaults back if the engine's run generation has changed, so values set in
 * one run are not read in the next. The setters check their argument before touching the state,
 * and log an error and return false on a bad one. Only size changes and resets move the version.
 */
#include "platform/ui/Screen.h"

#include <cmath>
#include <string>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"

namespace sandtray {
namespace {

constexpr int kDefaultWidth = 1080;
constexpr int kDefaultHeight = 1920;
constexpr float kDefaultDpi = 160.0f;

struct ScreenState {
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  float dpi = kDefaultDpi;
  ScreenOrientation orientation = ScreenOrientation::Portrait;
  int sleepTimeout = Screen::kSleepSystemSetting;
  std::uint64_t version = 1;  // never goes back, also across resets
  std::uint64_t run = 0;      // the engine run the values were set in
};

void ResetState(ScreenState& s) {
  s.width = kDefaultWidth;
  s.height = kDefaultHeight;
  s.dpi = kDefaultDpi;
  s.orientation = ScreenOrientation::Portrait;
  s.sleepTimeout = Screen::kSleepSystemSetting;
  ++s.version;
}

// The state of the current engine run: the defaults again once an engine started or stopped
// (the version moves only when that changed the size, as for any other change).
ScreenState& State() {
  static ScreenState state;
  const std::uint64_t run = Engine::runGeneration();
  if (state.run != run) {
    state.run = run;
    const bool resized = state.width != kDefaultWidth || state.height != kDefaultHeight;
    // ResetState counts the version up unconditionally, so the old count is kept and the right one
    // written afterwards. At version 5, a 1920 x 1080 screen goes to 6 in the new run, while one
    // still at 1080 x 1920 stays at 5.
    const std::uint64_t version = state.version;
    ResetState(state);
    state.version = resized ? version + 1 : version;
  }
  return state;
}

}  // namespace

int Screen::width() { return State().width; }
int Screen::height() { return State().height; }
float Screen::dpi() { return State().dpi; }
ScreenOrientation Screen::orientation() { return State().orientation; }
std::uint64_t Screen::version() { return State().version; }
int Screen::sleepTimeout() { return State().sleepTimeout; }

bool Screen::SetSleepTimeout(int timeout) {
  if (timeout < kSleepSystemSetting) {
    Debug::LogError("Screen::SetSleepTimeout: " + std::to_string(timeout) +
                    " is neither a number of seconds nor NeverSleep (-1) nor SystemSetting (-2)");
    return false;
  }
  State().sleepTimeout = timeout;
  return true;
}

bool Screen::SetResolution(int width, int height) {
  if (width <= 0 || height <= 0) {
    Debug::LogError("Screen::SetResolution: " + std::to_string(width) + " x " + std::to_string(height) +
                    " is not a screen size (both sides must be positive)");
    return false;
  }
  ScreenState& s = State();
  // Repeating the current size leaves the version alone, so layouts that compare it see no change.
  if (s.width != width || s.height != height) {
    s.width = width;
    s.height = height;
    ++s.version;
  }
  return true;
}

bool Screen::SetDpi(float dpi) {
  // NaN would pass the `<= 0` test, since comparisons with it are false; isfinite stops it and
  // infinity.
  if (!std::isfinite(dpi) || dpi <= 0.0f) {
    Debug::LogError("Screen::SetDpi: " + std::to_string(dpi) + " is not a screen density (it must be positive)");
    return false;
  }
  State().dpi = dpi;
  return true;
}

bool Screen::SetOrientation(ScreenOrientation orientation) {
  // The name lookup doubles as the validity test: it is empty for Unknown, AutoRotation and
  // integers cast from outside the enumeration.
  if (OrientationName(orientation).empty()) {
    Debug::LogError("Screen::SetOrientation: " + std::to_string(static_cast<int>(orientation)) +
                    " is not an orientation (1 portrait, 2 portrait upside down, 3 landscape left, 4 landscape right)");
    return false;
  }
  State().orientation = orientation;
  return true;
}

void Screen::Reset() { ResetState(State()); }

std::string_view Screen::OrientationName(ScreenOrientation orientation) {
  switch (orientation) {
    case ScreenOrientation::Portrait: return "Portrait";
    case ScreenOrientation::PortraitUpsideDown: return "PortraitUpsideDown";
    case ScreenOrientation::LandscapeLeft: return "LandscapeLeft";
    case ScreenOrientation::LandscapeRight: return "LandscapeRight";
    case ScreenOrientation::Unknown:
    case ScreenOrientation::AutoRotation: break;
  }
  return {};
}

}  // namespace sandtray
