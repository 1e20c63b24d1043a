#pragma once

#include <chrono>

namespace sandtray {

// The source of real time for the frame loop. Tests use SimulatedClock so that frames advance
// by a fixed step without waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the clock was made.
  virtual double Now() = 0;
  // Called once at the start of every frame, before Now().
  virtual void BeginFrame() {}
};

class RealClock final : public Clock {
 public:
  RealClock() : m_start(std::chrono::steady_clock::now()) {}
  double Now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  }

 private:
  std::chrono::steady_clock::time_point m_start;
};

// Advances by `step` seconds at the start of every frame (the first frame starts at `step`).
class SimulatedClock final : public Clock {
 public:
  explicit SimulatedClock(double step = 1.0 / 30.0) : m_step(step) {}
  double Now() override { return m_now; }
  void BeginFrame() override { m_now += m_step; }
  void Advance(double seconds) { m_now += seconds; }
  double step() const { return m_step; }

 private:
  double m_step;
  double m_now = 0.0;
};

}  // namespace sandtray
