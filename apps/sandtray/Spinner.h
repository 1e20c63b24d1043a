#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/scene/Behaviour.h"

namespace sandtray {

// Turns its object about `axis` at `degreesPerSecond` of scaled time, and logs each full turn.
class Spinner final : public Behaviour {
  SANDTRAY_TYPE(Spinner, Behaviour)

 public:
  Spinner() = default;

  void Update() override;

  // Host message: the argument is the new speed in degrees per second ("90", "-45.5"); any
  // other text is an error on the log and the speed stays.
  void SetSpeed(std::string degrees_per_second);
  void SetDegreesPerSecond(float degrees) { m_degrees_per_second = degrees; }

  float degreesPerSecond() const { return m_degrees_per_second; }
  // Degrees turned since the spinner started, either way.
  double turned() const { return m_turned; }

 private:
  float m_degrees_per_second = 90.0f;
  glm::vec3 m_axis{0.0f, 1.0f, 0.0f};
  double m_turned = 0.0;
  int m_turns_logged = 0;
};

}  // namespace sandtray
