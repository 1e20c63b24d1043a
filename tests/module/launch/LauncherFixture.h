#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "module/launch/AppChannel.h"
#include "module/launch/AppInitManager.h"
#include "module/launch/LoadSceneManager.h"
#include "platform/assets/AssetBundleWriter.h"
#include "platform/host/HostChannel.h"
#include "platform/input/Input.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Screen.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/EngineFixture.h"

namespace sandtray::testing {

// An engine whose content settings point at a loopback content server, with the host's side of
// the message channel recorded.
//
// The server answers GET /master/1.8.1/Scene/<name> from the files put with Serve (or, once,
// ServeOnce); a name with
// a status set by FailWith answers that status; a name set by Stall sends the first half of its
// body and then holds the rest back until the server stops. Every path asked for is recorded.
class LauncherTest : public ModuleTest {
 protected:
  void SetUp() override {
    m_server.server().Get(R"(/master/1\.8\.1/Scene/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
      Answer(request.matches[1], request.path, response);
    });
    m_server.Start();
    ModuleTest::SetUp();
    Input::Install();
    HostChannel::Install();
    HostChannel::SetHostCallback([this](const std::string& text) { m_host.push_back(text); });
  }

  void TearDown() override {
    HostChannel::SetHostCallback({});
    EngineTest::TearDown();
    m_server.Stop();
    AppChannel::AppRole.reset();
    AppInitManager::AppFirstInit = false;
  }

  void Configure(EngineSettings& settings) override {
    settings.settings_json = R"({"content": {"releaseBase": ")" + m_server.Url("/master/") + R"("}})";
  }

  // --- the content server ----------------------------------------------------------------------
  void Serve(const std::string& name, std::string body) {
    std::lock_guard lock(m_mutex);
    m_files[name] = std::move(body);
  }
  // Status 0 serves the name normally again.
  void FailWith(const std::string& name, int status) {
    std::lock_guard lock(m_mutex);
    if (status == 0)
      m_status.erase(name);
    else
      m_status[name] = status;
  }
  // The next request for `name` gets `body`; later ones what Serve put.
  void ServeOnce(const std::string& name, std::string body) {
    std::lock_guard lock(m_mutex);
    m_once[name] = std::move(body);
  }
  void Stall(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_stalled.insert(name);
  }
  // Paths asked for since the last call.
  std::vector<std::string> TakeRequests() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_requests, {});
  }

  // A scene bundle in the download form holding the scene `scene` (as "Scenes/<scene>") whose
  // one root object is named `marker`.
  static std::string SceneBundle(const std::string& scene, const std::string& marker) {
    AssetBundleWriter writer;
    EXPECT_TRUE(writer.Add("Scenes/" + scene, AssetFormat::Scene, R"({"objects": [{"name": ")" + marker + R"("}]})"))
        << writer.error();
    // Padding, so that a stalled download has a body worth splitting.
    EXPECT_TRUE(writer.Add("padding", AssetFormat::Bytes, std::string(64 * 1024, 'p'))) << writer.error();
    const auto bytes = writer.ToBytes(BundleForm::Download, 1);
    return std::string(bytes.begin(), bytes.end());
  }

  // --- the launcher ----------------------------------------------------------------------------
  // Loads "LoadingScene" and runs its first frame (the launcher's Start).
  LoadSceneManager* OpenLauncher() {
    EXPECT_TRUE(SceneManager::LoadScene("LoadingScene"));
    RunFrame();
    return Launcher();
  }
  static LoadSceneManager* Launcher() {
    GameObject* object = GameObject::Find("LoadSceneManager");
    return object ? object->GetComponent<LoadSceneManager>() : nullptr;
  }
  // The host's launch call, delivered at the next frame.
  static void Transmit(const std::string& parameters) {
    ASSERT_TRUE(HostChannel::Call("LoadSceneManager", "ParametersTransmit", parameters));
  }

  static std::string ActiveScene() { return SceneManager::GetActiveScene().name(); }

  std::filesystem::path Persistent() const { return m_root / "persistent"; }
  // File names in the persistent data directory, without the store's and the key's files.
  std::vector<std::string> PersistentFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Persistent(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("playerprefs", 0) == 0) continue;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs frames, pausing 1 ms of real time after each (transfers and conversions run in real
  // time), until `done` holds; false when it still does not after `seconds`.
  bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Log lines of any type that contain `fragment`.
  int CountLogged(const std::string& fragment) const {
    int count = 0;
    for (const auto& line : logs)
      if (line.message.find(fragment) != std::string::npos) ++count;
    return count;
  }

  LoopbackServer m_server;
  std::vector<std::string> m_host;  // texts the host received, in order

 private:
  void Answer(const std::string& name, const std::string& path, httplib::Response& response) {
    std::string body;
    bool stalled = false;
    {
      std::lock_guard lock(m_mutex);
      m_requests.push_back(path);
      if (auto status = m_status.find(name); status != m_status.end()) {
        response.status = status->second;
        response.set_content("failed on purpose", "text/plain");
        return;
      }
      auto file = m_files.find(name);
      if (auto once = m_once.find(name); once != m_once.end()) {
        body = std::move(once->second);
        m_once.erase(once);
      } else if (file == m_files.end()) {
        response.status = 404;
        return;
      } else {
        body = file->second;
      }
      stalled = m_stalled.contains(name);
    }
    if (!stalled) {
      response.set_content(body, "application/octet-stream");
      return;
    }
    const std::size_t half = body.size() / 2;
    response.set_content_provider(
        body.size(), "application/octet-stream",
        [this, body, half](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (offset < half) return sink.write(body.data() + offset, std::min(length, half - offset));
          // Holds the rest back until the client goes away or the server stops.
          while (sink.is_writable() && m_server.Pause(std::chrono::milliseconds(10))) {
          }
          return false;
        });
  }

  std::mutex m_mutex;
  std::map<std::string, std::string> m_files;
  std::map<std::string, std::string> m_once;
  std::map<std::string, int> m_status;
  std::set<std::string> m_stalled;
  std::vector<std::string> m_requests;
};

}  // namespace sandtray::testing
