#include "platform/runtime/Random.h"

#include <chrono>
#include <random>

namespace sandtray {
namespace {

std::mt19937& Generator() {
  static std::mt19937 generator(
      static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return generator;
}

}  // namespace

void Random::InitState(std::uint32_t seed) { Generator().seed(seed); }

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // Widened, so that the full int range does not overflow maxExclusive - 1.
  std::uniform_int_distribution<std::int64_t> pick(min, static_cast<std::int64_t>(maxExclusive) - 1);
  return static_cast<int>(pick(Generator()));
}

float Random::Range(float min, float max) {
  if (!(max > min)) return min;
  const float picked = min + (max - min) * value();
  return picked > max ? max : picked;  // rounding may step just past max
}

float Random::value() {
  // 24 random bits over 2^24 - 1 steps: every float step in [0, 1], both ends reachable.
  constexpr std::uint32_t kSteps = (1u << 24) - 1;
  std::uniform_int_distribution<std::uint32_t> pick(0, kSteps);
  return static_cast<float>(pick(Generator())) / static_cast<float>(kSteps);
}

}  // namespace sandtray
