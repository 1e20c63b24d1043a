#pragma once

#include <cstdint>

namespace sandtray {

// The device screen as the host reports it: size in pixels and density. Screen coordinates
// have their origin at the bottom-left corner, as pointer positions do. Defaults to a portrait
// phone, 1080 x 1920 at 160 dpi. Main thread only.
class Screen {
 public:
  static int width();
  static int height();
  static float dpi();

  // False, with an error naming the values, for a size that is not positive; nothing changes.
  static bool SetResolution(int width, int height);
  // False, with an error, for a density that is not positive and finite.
  static bool SetDpi(float dpi);
  // Back to the defaults (engine start-up, tests).
  static void Reset();

  // Moves on every change of size; layouts derived from the screen compare it.
  static std::uint64_t version();
};

}  // namespace sandtray
