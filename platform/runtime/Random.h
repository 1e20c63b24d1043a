#pragma once

#include <cstdint>

namespace sandtray {

// The engine's global random generator. Seeded from the clock when first used; InitState
// makes its sequence repeatable. Main thread only.
class Random {
 public:
  // Restarts the sequence from `seed`: the same seed gives the same values afterwards.
  static void InitState(std::uint32_t seed);

  // A whole number in [min, maxExclusive). An empty range (maxExclusive <= min) gives min.
  static int Range(int min, int maxExclusive);
  // A number in [min, max], both ends included; min when max <= min.
  static float Range(float min, float max);
  // A number in [0, 1], both ends included.
  static float value();
};

}  // namespace sandtray
