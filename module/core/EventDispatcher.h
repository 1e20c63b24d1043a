/*
 * Gives code without a router of its own one shared EventController. Each call fetches it through
 * Controller() and passes its arguments on, so listeners added anywhere meet triggers from
 * anywhere.
 */
#pragma once

#include <string>

#include "module/core/EventController.h"

namespace sandtray {

// The process-wide router: static forwarders to one shared EventController, made on first use.
class EventDispatcher {
 public:
  static EventController& Controller();

  static const std::map<std::string, EventController::Entry>& TheRouter() { return Controller().TheRouter(); }
  static void MarkAsPermanent(const std::string& eventType) { Controller().MarkAsPermanent(eventType); }
  static void Cleanup() { Controller().Cleanup(); }

  template <class... Args>
  static void AddEventListener(const std::string& eventType, Listener<Args...> handler) {
    Controller().AddEventListener<Args...>(eventType, std::move(handler));
  }
  template <class... Args>
  static void RemoveEventListener(const std::string& eventType, Listener<Args...> handler) {
    Controller().RemoveEventListener<Args...>(eventType, std::move(handler));
  }
  // std::type_identity_t blocks deduction, so callers list the types: TriggerEvent<int,
  // std::string>(name, 3, "a") reaches listeners of that signature.
  template <class... Args>
  static void TriggerEvent(const std::string& eventType, std::type_identity_t<Args>... args) {
    Controller().TriggerEvent<Args...>(eventType, args...);
  }
};

}  // namespace sandtray
