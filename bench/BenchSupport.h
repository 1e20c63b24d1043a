#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"

namespace sandtray::bench {

// A running engine for the length of a benchmark: a simulated clock of `frame` seconds unless
// the settings bring a clock, and the console log silenced.
struct BenchEngine {
  explicit BenchEngine(EngineSettings settings = {}, double frame = 1.0 / 30.0) {
    Debug::SetConsoleOutput(false);
    if (!settings.clock) settings.clock = std::make_unique<SimulatedClock>(frame);
    Engine::Start(std::move(settings));
  }
  ~BenchEngine() { Engine::Stop(); }
  BenchEngine(const BenchEngine&) = delete;
  BenchEngine& operator=(const BenchEngine&) = delete;
};

using Clock = std::chrono::steady_clock;
// Seconds from `since` until now, for benchmarks that time their iterations by hand.
inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// `size` incompressible bytes (texture-like payloads).
inline std::string RandomBytes(std::mt19937_64& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t v = random();
    for (int k = 0; k < 8; ++k) bytes[i + k] = static_cast<char>(v >> (8 * k));
  }
  return bytes;
}

// `size` bytes of word-like text (compressible payloads).
inline std::string RandomText(std::mt19937_64& random, std::size_t size) {
  static const std::vector<std::string> words = {"sand", "tray", "figure", "house", "tree", "river", "bridge",
                                                 "stone", "animal", "child", "fence", "shell", "castle", "road",
                                                 "cloud", "the", "a", "of", "and", "placed", "near", "under"};
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) {
    text += words[random() % words.size()];
    text += random() % 13 == 0 ? "\n" : " ";
  }
  text.resize(size);
  return text;
}

}  // namespace sandtray::bench
