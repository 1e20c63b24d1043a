#include "apps/sandtray/DemoDirector.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <rapidjson/document.h>

#include "platform/runtime/JsonText.h"

#include "apps/sandtray/DemoStats.h"
#include "apps/sandtray/Spinner.h"
#include "platform/assets/Material.h"
#include "platform/assets/Resources.h"
#include "platform/host/HostMessage.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(DemoDirector) {
  t.Field("pebbles", &DemoDirector::m_pebbles);
  t.Field("tray", &DemoDirector::m_tray);
  t.Field("washAfterSeconds", &DemoDirector::m_wash_after_seconds);
  t.Field("heartbeatSeconds", &DemoDirector::m_heartbeat_seconds);
  t.Message("Configure", &DemoDirector::Configure);
  t.Message("Ping", &DemoDirector::Ping);
  t.Message("Quit", &DemoDirector::Quit);
}

void DemoDirector::Start() {
  if (!m_tray) {
    Debug::LogWarning("DemoDirector: no tray is set; pebbles are placed at the scene's root");
  }
  Debug::Log(fmt::format("DemoDirector: setting up the tray{}",
                         m_visitor.empty() ? std::string() : " for " + m_visitor));
  for (int i = 1; i <= m_pebbles; ++i) PlacePebble(i);
  StartRoutine("settle", Settle());
  StartRoutine("tide", Tide());
  StartRoutine("heartbeat", Heartbeat());
}

void DemoDirector::PlacePebble(int index) {
  GameObject* pebble = GameObject::Create(fmt::format("Pebble-{}", index));
  if (m_tray) pebble->transform()->SetParent(m_tray.get(), false);
  // Pebbles lie on a circle around the tray's middle.
  const float angle = 6.2831853f * static_cast<float>(index - 1) / static_cast<float>(std::max(1, m_pebbles));
  const glm::vec3 place(1.5f * std::cos(angle), 0.1f, 1.5f * std::sin(angle));
  pebble->transform()->SetLocalPosition(place);
  pebble->transform()->SetLocalScale(glm::vec3(0.22f, 0.16f, 0.22f));
  // Drawn as small stones when the run takes pictures; headless runs only keep the state.
  pebble->AddComponent<MeshFilter>()->SetMesh(Primitives::SharedMesh(PrimitiveType::Sphere));
  pebble->AddComponent<MeshRenderer>()->SetMaterial(Resources::Load<Material>("Materials/Pebble"));
  pebble->AddComponent<Spinner>()->SetDegreesPerSecond(120.0f + 30.0f * static_cast<float>(index));
  DemoStats::ObjectCreated();
  Debug::Log(fmt::format("DemoDirector: created '{}' at ({:.2f}, {:.2f}, {:.2f})",
                         pebble->transform()->GetFullHierarchy(), place.x, place.y, place.z));
}

void DemoDirector::Tell(const std::string& text) {
  if (auto* host = GetComponent<HostMessage>()) {
    host->SendToHost(text);
  } else if (!m_warned_no_host) {
    m_warned_no_host = true;
    Debug::LogWarning("DemoDirector on '" + gameObject()->name() + "' has no HostMessage: the host hears nothing");
  }
}

Routine DemoDirector::Settle() {
  DemoStats::RoutineStarted();
  const auto started = Time::frameCount();
  Debug::Log("routine 'settle': waiting 5 frames for the sand to settle");
  for (int i = 0; i < 5; ++i) co_await NextFrame{};
  Debug::Log(fmt::format("routine 'settle': settled after {} frames; the tray is ready", Time::frameCount() - started));
  Tell("demo:ready");
  DemoStats::RoutineFinished();
}

Routine DemoDirector::Tide() {
  DemoStats::RoutineStarted();
  Debug::Log(fmt::format("routine 'tide': the tide comes in {:.1f} s", m_wash_after_seconds));
  co_await Seconds{m_wash_after_seconds};
  Transform* parent = m_tray.get();
  GameObject* last = nullptr;
  if (parent && parent->childCount() > 0) {
    for (Transform* child : parent->children())
      if (child->gameObject()->name().rfind("Pebble-", 0) == 0) last = child->gameObject();
  } else {
    last = GameObject::Find(fmt::format("Pebble-{}", m_pebbles));
  }
  if (last) {
    const std::string name = last->name();
    Object::Destroy(last);
    DemoStats::ObjectDestroyed();
    Debug::Log(fmt::format("routine 'tide': washed '{}' away at {:.2f} s", name, Time::time()));
    Tell("demo:removed " + name);
  } else {
    Debug::Log("routine 'tide': nothing left to wash away");
  }
  DemoStats::RoutineFinished();
}

Routine DemoDirector::Heartbeat() {
  DemoStats::RoutineStarted();
  for (int beat = 1;; ++beat) {
    co_await Seconds{m_heartbeat_seconds};
    const std::size_t in_tray = m_tray ? m_tray->childCount() : 0;
    Debug::Log(fmt::format("routine 'heartbeat': beat {} at {:.2f} s, {} objects in the tray", beat, Time::time(),
                           in_tray));
  }
}

void DemoDirector::Configure(std::string json) {
  rapidjson::Document document;
  JsonError error;
  const bool read = ReadJson(json, document, error);
  if (!read || !document.IsObject()) {
    Debug::LogError(std::string("DemoDirector.Configure: the argument is not a JSON object") +
                    (read ? std::string() : " (" + error.Describe() + ")"));
    return;
  }
  auto visitor = document.FindMember("visitor");
  if (visitor != document.MemberEnd()) {
    if (!visitor->value.IsString()) {
      Debug::LogError("DemoDirector.Configure: member 'visitor' must be a text");
      return;
    }
    m_visitor.assign(visitor->value.GetString(), visitor->value.GetStringLength());
  }
  Debug::Log("DemoDirector: configured" + (m_visitor.empty() ? std::string() : " for visitor '" + m_visitor + "'"));
  Tell("demo:configured");
}

void DemoDirector::Ping() {
  ++m_pings;
  Tell(fmt::format("demo:pong {}", m_pings));
}

void DemoDirector::Quit() {
  Debug::Log("DemoDirector: the host asked to quit");
  Application::Quit();
}

}  // namespace sandtray
