#pragma once

#include <cstdint>
#include <string_view>

namespace sandtray {

// How the screen content is laid out. The host reports one of the four held orientations;
// Unknown (no orientation known) and AutoRotation (follow the device) are requests, not
// orientations the screen can take, so Screen::SetOrientation refuses them.
enum class ScreenOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5,
};

// The device screen as the host reports it: size in pixels, density and orientation. Screen
// coordinates have their origin at the bottom-left corner, as pointer positions do. Defaults to
// a portrait phone, 1080 x 1920 at 160 dpi. The host reports the size as the scene should see it
// (already turned for a landscape orientation); the orientation does not change the size.
//
// The state belongs to one engine run: every engine start and stop puts it back to the
// defaults. Main thread only.
class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  static ScreenOrientation orientation();

  // False, with an error naming the values, for a size that is not positive; nothing changes.
  static bool SetResolution(int width, int height);
  // False, with an error, for a density that is not positive and finite.
  static bool SetDpi(float dpi);
  // False, with an error, for a value outside the enumeration.
  static bool SetOrientation(ScreenOrientation orientation);
  // Back to the defaults (also done at every engine start and stop).
  static void Reset();

  // Seconds of idleness after which the device may dim and lock the screen, or one of the two
  // special values below. The host reads it to keep its display on; the default is
  // kSleepSystemSetting.
  static constexpr int kSleepNeverSleep = -1;
  static constexpr int kSleepSystemSetting = -2;
  static int sleepTimeout();
  // False, with an error, for a value below kSleepSystemSetting.
  static bool SetSleepTimeout(int timeout);

  // Moves on every change of size (a reset that changes it included); layouts derived from the
  // screen compare it.
  static std::uint64_t version();

  // The name of one of the four held orientations; empty for any other value.
  static std::string_view OrientationName(ScreenOrientation orientation);
};

}  // namespace sandtray
