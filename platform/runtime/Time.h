#pragma once

#include <cstdint>

#include "platform/scene/TypeDeclare.h"

namespace sandtray {

// Frame time, as the frame loop sets it at the start of every frame. Main thread only.
class Time {
  SANDTRAY_STATIC_TYPE(Time)

 public:
  static double time();               // scaled seconds since start
  static float deltaTime();           // scaled seconds of this frame (fixedDeltaTime inside FixedUpdate)
  static double unscaledTime();
  static float unscaledDeltaTime();
  static double realtimeSinceStartup();  // the clock, read now
  static double fixedTime();
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  static float timeScale();
  static void SetTimeScale(float scale);  // negative values are clamped to 0
  static float maximumDeltaTime();       // longest frame step taken into account (1/3 s)
  static std::int64_t frameCount();      // 1 in the first frame
  static bool inFixedTimeStep();
};

}  // namespace sandtray
