/*
 * Holds the router's non-template parts: readable type names for mismatch messages, bulk removal
 * of events, and logging of failed listeners.
 */
#include "module/core/EventController.h"

#include <algorithm>
#include <cstdlib>

#include <cxxabi.h>

#include "platform/runtime/Debug.h"

namespace sandtray {

std::string EventTypeName(const std::type_info& type) {
  if (type == typeid(std::string)) return "std::string";
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  // The demangler allocates its result with malloc; name already holds a copy.
  std::free(demangled);
  return name;
}

void EventController::Cleanup() {
  // Names are collected first because erasing inside the range loop would invalidate its iterator.
  std::vector<std::string> doomed;
  for (auto& [name, entry] : m_theRouter)
    if (std::find(m_permanentEvents.begin(), m_permanentEvents.end(), name) == m_permanentEvents.end())
      doomed.push_back(name);
  for (auto& name : doomed) m_theRouter.erase(name);
}

void EventController::LogListenerError(const char* message) { Debug::Log(message); }

}  // namespace sandtray
