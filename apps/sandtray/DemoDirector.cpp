/*
 * Plays the demo scene: it sets a ring of pebbles in the tray, then runs four routines side by
 * side. One reports that the tray is ready, one removes a pebble after a delay, one logs a regular
 * beat without end, and one loads and releases assets through the bundle cache. The host steers it
 * with the Configure, Ping and Quit messages, and Tell carries short "demo:" texts back. Pebbles
 * must exist before the routines start, since the tide looks them up in the tray or by name.
 */
#include "apps/sandtray/DemoDirector.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <rapidjson/document.h>

#include "platform/runtime/JsonText.h"

#include "apps/sandtray/DemoStats.h"
#include "apps/sandtray/Spinner.h"
#include "module/resources/AssetBundleData.h"
#include "module/resources/AssetBundleDataReader.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/LoadAssetBundleManager.h"
#include "module/resources/SpriteAtlasManager.h"
#include "module/script_host/LuaManager.h"
#include "platform/assets/Material.h"
#include "platform/assets/Resources.h"
#include "platform/assets/TextAsset.h"
#include "platform/host/HostMessage.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

// The quoted texts are the names these members go by outside the class. A member can be renamed in
// C++ alone, but a changed text no longer matches data or callers that use the old one.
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
  // A missing tray is no error: Tide then finds its pebble by name and Heartbeat reports 0
  // objects.
  if (!m_tray) {
    Debug::LogWarning("DemoDirector: no tray is set; pebbles are placed at the scene's root");
  }
  // The visitor's name appears here only if Configure has run before Start; a later Configure
  // still stores it.
  Debug::Log(fmt::format("DemoDirector: setting up the tray{}",
                         m_visitor.empty() ? std::string() : " for " + m_visitor));
  // Numbers start at 1, so the last pebble is "Pebble-<m_pebbles>", the name Tide falls back on. A
  // count of zero or less places none.
  for (int i = 1; i <= m_pebbles; ++i) PlacePebble(i);
  StartRoutine("settle", Settle());
  StartRoutine("tide", Tide());
  StartRoutine("heartbeat", Heartbeat());
  StartRoutine("assets", Assets());
}

void DemoDirector::PlacePebble(int index) {
  GameObject* pebble = GameObject::Create(fmt::format("Pebble-{}", index));
  if (m_tray) pebble->transform()->SetParent(m_tray.get(), false);
  // Pebbles lie on a circle around the tray's middle.
  const float angle = 6.2831853f * static_cast<float>(index - 1) / static_cast<float>(std::max(1, m_pebbles));
  // With 4 pebbles, index 1 has angle 0 and lies at (1.5, 0.1, 0); index 2 is a quarter turn on,
  // at (0, 0.1, 1.5).
  const glm::vec3 place(1.5f * std::cos(angle), 0.1f, 1.5f * std::sin(angle));
  pebble->transform()->SetLocalPosition(place);
  pebble->transform()->SetLocalScale(glm::vec3(0.22f, 0.16f, 0.22f));
  // Drawn as small stones when the run takes pictures; headless runs only keep the state.
  pebble->AddComponent<MeshFilter>()->SetMesh(Primitives::SharedMesh(PrimitiveType::Sphere));
  pebble->AddComponent<MeshRenderer>()->SetMaterial(Resources::Load<Material>("Materials/Pebble"));
  // The speed grows with the index, so no two pebbles turn alike: the first gets 150 degrees per
  // second, the second 180.
  pebble->AddComponent<Spinner>()->SetDegreesPerSecond(120.0f + 30.0f * static_cast<float>(index));
  DemoStats::ObjectCreated();
  Debug::Log(fmt::format("DemoDirector: created '{}' at ({:.2f}, {:.2f}, {:.2f})",
                         pebble->transform()->GetFullHierarchy(), place.x, place.y, place.z));
}

void DemoDirector::Tell(const std::string& text) {
  // The component is looked up on each call, so one added later is used from then on. Without one
  // the text is dropped, not queued, and only the first loss is logged.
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
  // The tray is read after the wait, and nothing is awaited between here and Destroy, so the raw
  // pointers are not carried across frames.
  Transform* parent = m_tray.get();
  GameObject* last = nullptr;
  if (parent && parent->childCount() > 0) {
    // The last matching child in the tray's order wins, and children with other names are passed
    // over: Pebble-1, Pebble-2, Shell gives Pebble-2. If a tray has children but no pebble, `last`
    // stays null and nothing is removed.
    for (Transform* child : parent->children())
      if (child->gameObject()->name().rfind("Pebble-", 0) == 0) last = child->gameObject();
  } else {
    last = GameObject::Find(fmt::format("Pebble-{}", m_pebbles));
  }
  if (last) {
    // The name is copied first because the log line and the host's message need it after the
    // object has been given up for destruction.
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
  // The loop has no exit, so this routine counts as started in DemoStats but never as finished.
  for (int beat = 1;; ++beat) {
    co_await Seconds{m_heartbeat_seconds};
    const std::size_t in_tray = m_tray ? m_tray->childCount() : 0;
    Debug::Log(fmt::format("routine 'heartbeat': beat {} at {:.2f} s, {} objects in the tray", beat, Time::time(),
                           in_tray));
  }
}

Routine DemoDirector::Assets() {
  DemoStats::RoutineStarted();
  AssetBundleManager* bundles = AssetBundleManager::Instance();
  bool read = false;
  // The callback writes to a local of this routine, which stays alive because the routine does not
  // go on until the flag is set. A callback that runs at once simply skips the wait.
  bundles->Init([&read] { read = true; });
  while (!read) co_await NextFrame{};
  if (!bundles->depInfoReader) {
    Debug::Log("asset cache: the package ships no resource bundles; nothing to load");
    // This early way out must count the routine as finished itself, since co_return passes by the
    // call at the end.
    DemoStats::RoutineFinished();
    co_return;
  }
  Debug::Log(fmt::format("asset cache: shipped resource set version {}, {} bundles", bundles->VersionDepAll,
                         bundles->depInfoReader->infoMap.size()));
  // The script side: when the bundles carry the entry script, Main runs (a frame later) and
  // opens its panel and sets the buoy drifting.
  const auto current = bundles->depInfoReader->CurrentRecords();
  if (std::ranges::any_of(current, [](const AssetBundleData* r) { return r->shortName == "main.lua.bytes"; })) {
    Debug::Log("scripts: running Main from the resource bundles");
    LuaManager::Instance()->LoadMain();
  }
  LoadAssetBundleManager* cache = LoadAssetBundleManager::Instance();
  // The same text has to go into the change to this state, the GroupOf query and the change back
  // to "Default"; the loads in between belong to that span.
  const std::string state = "DemoTray";
  cache->OnBeforeChange(cache->NextStatusUI(), state);
  if (auto* welcome = cache->Load<TextAsset>("Welcome.txt")) {
    const std::string text = welcome->text();
    // Only the first line is logged. Without a line break find gives npos, and substr then takes
    // the whole text.
    Debug::Log(fmt::format("asset cache: loaded Welcome.txt, \"{}\"", text.substr(0, text.find('\n'))));
  }
  bool toolbarDone = false;
  cache->LoadAsync<GameObject>("TrayToolbar.prefab", [&toolbarDone](GameObject* toolbar) {
    Debug::Log(fmt::format("asset cache: loaded TrayToolbar.prefab{}", toolbar ? " as '" + toolbar->name() + "'" : " (none)"));
    // Set for a null toolbar too, so a load that yields nothing still ends the wait below.
    toolbarDone = true;
  });
  while (!toolbarDone) co_await NextFrame{};
  if (Sprite* shell = SpriteAtlasManager::Load("TrayIcons", "Shell"))
    Debug::Log(fmt::format("asset cache: sprite TrayIcons/Shell, {}x{} px", shell->rect().width, shell->rect().height));
  const std::vector<const AssetBundleData*> records = bundles->depInfoReader->CurrentRecords();
  int open = 0;
  for (const AssetBundleData* record : records)
    if (LoadAssetBundleManager::IsBundleLoaded(record->fullName)) {
      ++open;
      Debug::Log("asset cache: open bundle " + record->debugName);
    }
  Debug::Log(fmt::format("asset cache: state '{}' asked for {} bundles, {} open with their dependencies", state,
                         LoadAssetBundleManager::GroupOf(state).size(), open));
  co_await NextFrame{};
  cache->OnBeforeChange(state, "Default");
  int unloaded = 0;
  for (const AssetBundleData* record : records)
    if (!LoadAssetBundleManager::IsBundleLoaded(record->fullName)) {
      ++unloaded;
      Debug::Log("asset cache: unloaded " + record->debugName);
    }
  Debug::Log(fmt::format("asset cache: left '{}', {} of {} bundles unloaded", state, unloaded, records.size()));
  DemoStats::RoutineFinished();
}

void DemoDirector::Configure(std::string json) {
  rapidjson::Document document;
  JsonError error;
  const bool read = ReadJson(json, document, error);
  // Both failures share one message, but only unreadable text adds the parser's detail: "[1]" is
  // valid JSON and is refused just for not being an object.
  if (!read || !document.IsObject()) {
    Debug::LogError(std::string("DemoDirector.Configure: the argument is not a JSON object") +
                    (read ? std::string() : " (" + error.Describe() + ")"));
    return;
  }
  // The member is optional: "{}" keeps the earlier name and is still answered with
  // "demo:configured". The error paths return before Tell, so the host gets no such answer for a
  // bad argument.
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
  // Counted before sending, so the first answer is "demo:pong 1"; the count also grows when there
  // is no host to hear it.
  ++m_pings;
  Tell(fmt::format("demo:pong {}", m_pings));
}

void DemoDirector::Quit() {
  Debug::Log("DemoDirector: the host asked to quit");
  Application::Quit();
}

}  // namespace sandtray
