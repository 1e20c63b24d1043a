// The scene side of the C test (c_api_test.c): a component that reports to the host what the
// scene sees, and does for the host what only engine code can (log from a worker thread, set
// the launch status, start an asynchronous scene load).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/host/HostMessage.h"
#include "platform/host/LaunchStatus.h"
#include "platform/input/Input.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SortingLayer.h"

namespace sandtray {

class CApiProbe : public Behaviour {
  SANDTRAY_TYPE(CApiProbe, Behaviour)

 public:
  // "screen 1920x1080 dpi 320 LandscapeLeft layers 1 W 0 H 0.50 V -0.25"
  void Report(std::string) {
    char text[256];
    std::snprintf(text, sizeof text, "screen %dx%d dpi %g %s layers %zu W %d H %.2f V %.2f", Screen::width(),
                  Screen::height(), static_cast<double>(Screen::dpi()),
                  std::string(Screen::OrientationName(Screen::orientation())).c_str(), SortingLayer::layers().size(),
                  Input::GetKey(KeyCode::W) ? 1 : 0, static_cast<double>(Input::GetAxisRaw("Horizontal")),
                  static_cast<double>(Input::GetAxisRaw("Vertical")));
    GetComponent<HostMessage>()->SendToHost(text);
  }
  void LogFromWorker(std::string text) {
    std::thread worker([text] { Debug::LogWarning(text); });
    worker.join();
  }
  void Warn(std::string text) { Debug::LogWarning(text); }
  // "stage:progress"
  void SetStatus(std::string text) {
    const auto colon = text.find(':');
    LaunchStatus::Set(text.substr(0, colon), colon == std::string::npos ? 0.0 : std::atof(text.c_str() + colon + 1));
  }
  void AddLayer(std::string name) { SortingLayer::Add(name); }
  void LoadAsync(std::string name) { SceneManager::LoadSceneAsync(name); }
};

SANDTRAY_REGISTER(CApiProbe) {
  t.Message("Report", &CApiProbe::Report);
  t.Message("LogFromWorker", &CApiProbe::LogFromWorker);
  t.Message("Warn", &CApiProbe::Warn);
  t.Message("SetStatus", &CApiProbe::SetStatus);
  t.Message("AddLayer", &CApiProbe::AddLayer);
  t.Message("LoadAsync", &CApiProbe::LoadAsync);
}

}  // namespace sandtray

namespace {
// The C test has no C++ of its own to register the probe with: it is registered when the test
// program loads, before main creates the module that finds it by name.
[[maybe_unused]] const bool kProbeRegistered = (sandtray::RegisterTypes<sandtray::CApiProbe>(), true);
}  // namespace
