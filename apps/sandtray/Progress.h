#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace sandtray {

// Shows how far one long task (a download, packing a tree) has come, in one of two ways:
//   Live   a bar redrawn in place on a terminal: "label [=====>    ]  45%  1.2 MiB / 2.6 MiB  3.4 MiB/s";
//   Lines  for a pipe or a file: a line every `interval` seconds of the task, given to `print`
//          ("label 45% (1.2 MiB of 2.6 MiB, 3.4 MiB/s)"), so that logs, tests and CI see a
//          steady record; a task shorter than the interval prints none.
// Times are seconds on any steady clock, passed in, so that the display itself never reads one.
// The total may be unknown (0): then the bytes, the rate and the elapsed time are shown.
// Main thread.
class ProgressDisplay {
 public:
  enum class Mode { Live, Lines };
  using PrintLine = std::function<void(const std::string&)>;

  static constexpr double kDefaultInterval = 1.0;
  static constexpr int kBarWidth = 30;
  static constexpr double kRedrawInterval = 0.1;

  ProgressDisplay(std::ostream& out, Mode mode, PrintLine print, double interval = kDefaultInterval);

  // Starts a task; ends one still shown first.
  void Start(std::string label, std::uint64_t total, double now);
  // `done` bytes of the total; `fraction` in 0..1 is used when the total is unknown.
  void Update(std::uint64_t done, double now);
  void UpdateFraction(double fraction, double now);
  // Ends the task: the live bar is erased; nothing is printed in lines mode.
  void Finish();

  // Live mode: erases the bar so that the owner can print a line, then draws it again.
  void Hide();
  void Show();

  bool active() const { return m_active; }
  double elapsed(double now) const { return now - m_started; }

  // Seconds on the steady clock, for the times passed in.
  static double SteadySeconds();
  // "1.2 MiB", "411 bytes".
  static std::string Bytes(std::uint64_t bytes);
  // "45% (1.2 MiB of 2.6 MiB, 3.4 MiB/s)"; with an unknown total "45% (2.1 s)".
  static std::string Describe(double fraction, std::uint64_t done, std::uint64_t total, double seconds);
  // "[=============>                ]" with `width` cells inside the brackets.
  static std::string Bar(double fraction, int width);

 private:
  double Fraction() const;
  void Draw();

  std::ostream& m_out;
  Mode m_mode;
  PrintLine m_print;
  double m_interval;

  bool m_active = false;
  bool m_drawn = false;
  std::string m_label;
  std::uint64_t m_total = 0;
  std::uint64_t m_done = 0;
  double m_fraction = 0.0;
  double m_started = 0.0;
  double m_now = 0.0;
  double m_last_line = 0.0;  // the last line printed, or in live mode the last redraw
};

}  // namespace sandtray
