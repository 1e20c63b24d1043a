#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace sandtray {

// The error of the event router: a listener or trigger whose signature does not match the
// event's.
class EventException : public std::runtime_error {
 public:
  explicit EventException(const std::string& message) : std::runtime_error(message) {}
  EventException(const std::string& message, std::exception_ptr inner)
      : std::runtime_error(message), m_inner(std::move(inner)) {}

  const std::exception_ptr& inner() const { return m_inner; }

 private:
  std::exception_ptr m_inner;
};

}  // namespace sandtray
