/*
 * Rotates its object by speed times frame time and sums the absolute angle to count full turns for
 * the log, while a host message can replace the speed between frames.
 */
#include "apps/sandtray/Spinner.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace sandtray {

SANDTRAY_REGISTER(Spinner) {
  t.Field("degreesPerSecond", &Spinner::m_degrees_per_second);
  t.Field("axis", &Spinner::m_axis);
  t.Message("SetSpeed", &Spinner::SetSpeed);
}

void Spinner::Update() {
  const float step = m_degrees_per_second * Time::deltaTime();
  transform()->Rotate(m_axis * step);
  m_turned += std::fabs(step);
  // The cast drops the fraction, so 725 degrees are 2 turns. A frame that passes several turns at
  // once logs just the last number.
  const int turns = static_cast<int>(m_turned / 360.0);
  if (turns > m_turns_logged) {
    m_turns_logged = turns;
    Debug::Log(fmt::format("Spinner: '{}' completed turn {} at {:.2f} s", gameObject()->name(), turns, Time::time()));
  }
}

void Spinner::SetSpeed(std::string degrees_per_second) {
  float speed = 0.0f;
  const char* begin = degrees_per_second.data();
  const char* end = begin + degrees_per_second.size();
  auto [stop, ec] = std::from_chars(begin, end, speed);
  // The whole text must be consumed, so "90x" is refused, as are " 90" and "+90". from_chars also
  // accepts "inf" and "nan", hence the isfinite test.
  if (ec != std::errc() || stop != end || !std::isfinite(speed)) {
    // The text itself is not repeated: host arguments may carry things that must not be logged.
    Debug::LogError("Spinner.SetSpeed on '" + gameObject()->name() +
                    "': the argument is not a number of degrees per second");
    return;
  }
  m_degrees_per_second = speed;
  Debug::Log(fmt::format("Spinner: '{}' now turns at {} degrees per second", gameObject()->name(), speed));
}

}  // namespace sandtray
