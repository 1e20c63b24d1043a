#include "platform/ui/Screen.h"

#include <cmath>
#include <string>

#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

constexpr int kDefaultWidth = 1080;
constexpr int kDefaultHeight = 1920;
constexpr float kDefaultDpi = 160.0f;

struct ScreenState {
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  float dpi = kDefaultDpi;
  std::uint64_t version = 1;
};

ScreenState& State() {
  static ScreenState state;
  return state;
}

}  // namespace

int Screen::width() { return State().width; }
int Screen::height() { return State().height; }
float Screen::dpi() { return State().dpi; }
std::uint64_t Screen::version() { return State().version; }

bool Screen::SetResolution(int width, int height) {
  if (width <= 0 || height <= 0) {
    Debug::LogError("Screen::SetResolution: " + std::to_string(width) + " x " + std::to_string(height) +
                    " is not a screen size (both sides must be positive)");
    return false;
  }
  ScreenState& s = State();
  if (s.width != width || s.height != height) {
    s.width = width;
    s.height = height;
    ++s.version;
  }
  return true;
}

bool Screen::SetDpi(float dpi) {
  if (!std::isfinite(dpi) || dpi <= 0.0f) {
    Debug::LogError("Screen::SetDpi: " + std::to_string(dpi) + " is not a screen density (it must be positive)");
    return false;
  }
  State().dpi = dpi;
  return true;
}

void Screen::Reset() {
  ScreenState& s = State();
  s.width = kDefaultWidth;
  s.height = kDefaultHeight;
  s.dpi = kDefaultDpi;
  ++s.version;
}

}  // namespace sandtray
