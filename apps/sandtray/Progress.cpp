/*
 * Turns byte counts or a fraction, with times supplied by the caller, into a bar redrawn in place
 * or into timed text lines. Update is the centre: UpdateFraction converts its value and ends
 * there, and Update decides whether enough time has passed to show anything. Start has to come
 * first, because updates are ignored while no task is active. Draw, Hide and Show share m_drawn,
 * so the bar is erased only when one is on screen.
 */
#include "apps/sandtray/Progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>

#include <fmt/format.h>

namespace sandtray {

ProgressDisplay::ProgressDisplay(std::ostream& out, Mode mode, PrintLine print, double interval)
    : m_out(out), m_mode(mode), m_print(std::move(print)), m_interval(interval) {}

void ProgressDisplay::Start(std::string label, std::uint64_t total, double now) {
  Finish();
  m_active = true;
  m_label = std::move(label);
  m_total = total;
  m_done = 0;
  m_fraction = 0.0;
  // The three times start equal, so in lines mode the first line waits a full interval instead of
  // appearing at once.
  m_started = m_now = m_last_line = now;
  if (m_mode == Mode::Live) Draw();
}

void ProgressDisplay::Update(std::uint64_t done, double now) {
  if (!m_active) return;
  m_done = done;
  // With no total the fraction is left alone, which is how a value set by UpdateFraction survives
  // its call to this method.
  if (m_total > 0) m_fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(m_total));
  m_now = now;
  if (m_mode == Mode::Live) {
    // A redraw at most every kRedrawInterval, so that a tree of many small files is not slowed
    // down by its own bar; the last step is always drawn.
    if (now - m_last_line >= kRedrawInterval || (m_total > 0 && done >= m_total)) {
      m_last_line = now;
      Draw();
    }
  } else if (now - m_last_line >= m_interval) {
    m_last_line = now;
    if (m_print) m_print(m_label + " " + Describe(Fraction(), m_done, m_total, now - m_started));
  }
}

void ProgressDisplay::UpdateFraction(double fraction, double now) {
  if (!m_active) return;
  m_fraction = std::clamp(fraction, 0.0, 1.0);
  if (m_total > 0) m_done = static_cast<std::uint64_t>(std::llround(m_fraction * static_cast<double>(m_total)));
  Update(m_done, now);
}

void ProgressDisplay::Finish() {
  Hide();
  m_active = false;
}

void ProgressDisplay::Hide() {
  if (m_mode != Mode::Live || !m_drawn) return;
  m_out << "\r\x1b[K" << std::flush;
  m_drawn = false;
}

// Redraws from the figures and time of the last update; after Finish there is no task, so nothing
// appears.
void ProgressDisplay::Show() {
  if (m_mode == Mode::Live && m_active && !m_drawn) Draw();
}

double ProgressDisplay::Fraction() const { return m_fraction; }

void ProgressDisplay::Draw() {
  const double seconds = m_now - m_started;
  std::string line = m_label + " " + Bar(Fraction(), kBarWidth) + fmt::format(" {:3}%", static_cast<int>(Fraction() * 100.0));
  if (m_total > 0) {
    line += "  " + Bytes(m_done) + " / " + Bytes(m_total);
    if (seconds > 0.0) line += "  " + Bytes(static_cast<std::uint64_t>(static_cast<double>(m_done) / seconds)) + "/s";
  } else {
    line += fmt::format("  {:.1f} s", seconds);
  }
  // The rest of the line is erased after the text, so a shorter bar line leaves no tail of a
  // longer one.
  m_out << "\r" << line << "\x1b[K" << std::flush;
  m_drawn = true;
}

double ProgressDisplay::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ProgressDisplay::Bytes(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Stops at the last unit, so larger counts stay in TiB; 1536 bytes become "1.5 KiB".
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

std::string ProgressDisplay::Describe(double fraction, std::uint64_t done, std::uint64_t total, double seconds) {
  const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
  if (total == 0) return fmt::format("{}% ({:.1f} s)", percent, seconds);
  std::string text = fmt::format("{}% ({} of {}", percent, Bytes(done), Bytes(total));
  if (seconds > 0.0) text += ", " + Bytes(static_cast<std::uint64_t>(static_cast<double>(done) / seconds)) + "/s";
  return text + ")";
}

std::string ProgressDisplay::Bar(double fraction, int width) {
  // Rounds down: 0.45 of 30 cells gives 13 '=', then '>' and 16 spaces. At 1.0 every cell is '='
  // and no '>' is added.
  const int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * width);
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '=');
  if (filled < width) {
    bar += '>';
    bar.append(static_cast<std::size_t>(width - filled - 1), ' ');
  }
  return bar + "]";
}

}  // namespace sandtray
