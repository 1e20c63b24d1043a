#pragma once

#include <string>

#include "platform/runtime/Routine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Transform.h"

namespace sandtray {

class HostMessage;

// Runs the demo scene: on Start it places pebbles in the tray and starts three routines.
//   settle     waits 5 frames, then tells the host "demo:ready";
//   tide       waits `washAfterSeconds`, destroys the last pebble and tells the host
//              "demo:removed <name>";
//   heartbeat  logs the tray's contents every `heartbeatSeconds` until the scene ends;
//   assets     when the package ships resource bundles, opens the state "DemoTray", loads a
//              text, a prefab with its dependencies (an atlas and a shared material) and a
//              sprite through the asset cache, logs what it loaded, then leaves the state and
//              logs what was unloaded ("asset cache: ..." lines). Without bundles it says so.
// Messages to the host go through the HostMessage component on the same object; without one
// the director warns once and the host hears nothing.
class DemoDirector final : public Behaviour {
  SANDTRAY_TYPE(DemoDirector, Behaviour)

 public:
  DemoDirector() = default;

  void Start() override;

  // Host messages.
  // A JSON object; "visitor" (text) names who the tray is set up for, other members are
  // ignored. Anything else is an error on the log; the argument is never logged.
  void Configure(std::string json);
  // Answers the host "demo:pong <n>", n counting the pings.
  void Ping();
  // Asks the application to quit after this frame.
  void Quit();

  const std::string& visitor() const { return m_visitor; }

 private:
  void PlacePebble(int index);
  void Tell(const std::string& text);
  Routine Settle();
  Routine Tide();
  Routine Heartbeat();
  Routine Assets();

  int m_pebbles = 3;
  Ref<Transform> m_tray;
  float m_wash_after_seconds = 1.0f;
  float m_heartbeat_seconds = 0.5f;
  std::string m_visitor;
  int m_pings = 0;
  bool m_warned_no_host = false;
};

}  // namespace sandtray
