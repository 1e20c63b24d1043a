#include "module/core/EventDispatcher.h"

namespace sandtray {

EventController& EventDispatcher::Controller() {
  static EventController controller;  // m_eventController: lives for the process
  return controller;
}

}  // namespace sandtray
