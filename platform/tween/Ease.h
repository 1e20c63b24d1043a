#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace sandtray {

// Easing curves: how a tween's progress (0 at its start, 1 at its end) maps to the share of the
// way from its start value to its end value. Every curve maps 0 to 0 and 1 to 1; the Back
// curves overshoot (below 0 or above 1) in between.
enum class Ease : std::uint8_t {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,  // the default of every tween
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InBack,
  OutBack,
  InOutBack,
};

// The eased share for progress `t` in 0..1. Always inlined so that a loop over tweens evaluates
// the curve without a call.
[[gnu::always_inline]] inline float EaseValue(Ease ease, float t) {
  constexpr float kBack = 1.70158f;             // overshoot of the Back curves (about 10 %)
  constexpr float kBackInOut = kBack * 1.525f;  // the same overshoot for each half
  constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1.0f - std::cos(t * kHalfPi);
    case Ease::OutSine:
      return std::sin(t * kHalfPi);
    case Ease::InOutSine:
      return 0.5f * (1.0f - std::cos(t * std::numbers::pi_v<float>));
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.0f - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      float u = t - 1.0f;
      return 1.0f + u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      float u = 2.0f * t - 2.0f;
      return 1.0f + 0.5f * u * u * u;
    }
    case Ease::InBack:
      return t * t * ((kBack + 1.0f) * t - kBack);
    case Ease::OutBack: {
      float u = t - 1.0f;
      return 1.0f + u * u * ((kBack + 1.0f) * u + kBack);
    }
    case Ease::InOutBack: {
      float u = 2.0f * t;
      if (u < 1.0f) return 0.5f * u * u * ((kBackInOut + 1.0f) * u - kBackInOut);
      u -= 2.0f;
      return 0.5f * (u * u * ((kBackInOut + 1.0f) * u + kBackInOut) + 2.0f);
    }
  }
  return t;
}

}  // namespace sandtray
