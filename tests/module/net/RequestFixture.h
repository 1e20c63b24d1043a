#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/LoopbackServer.h"

namespace sandtray::testing {

// A module engine (application version "1.8.1", downloads stalling after 1 s and capped at
// 1 MiB) and a loopback server with:
//   ANY /echo           200 "echoed", the request recorded (received())
//   ANY /status/<code>  that status, with body "status <code>" except for 204
//   GET /big            kBigSize bytes with their length
//   GET /paced          16 pieces of kBigSize bytes with their length, 15 ms apart
class RequestTest : public ModuleTest {
 protected:
  static constexpr std::size_t kBigSize = 4096;
  static constexpr const char* kVersion = "1.8.1";

  struct Received {
    std::string method;
    std::string body;
    httplib::Headers headers;
  };

  void Configure(EngineSettings& settings) override {
    settings.version = kVersion;
    settings.settings_json = R"({"downloads": {"stallSeconds": 1, "maxBytes": 1048576}})";
  }

  void SetUp() override {
    ModuleTest::SetUp();
    auto& s = m_server.server();
    auto echo = [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(m_mutex);
        m_received.push_back({request.method, request.body, request.headers});
      }
      response.set_content("echoed", "text/plain");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    auto status = [](const httplib::Request& request, httplib::Response& response) {
      response.status = std::stoi(request.matches[1]);
      if (response.status != 204) response.set_content("status " + std::string(request.matches[1]), "text/plain");
    };
    s.Get(R"(/status/(\d+))", status);
    s.Post(R"(/status/(\d+))", status);
    m_server.ServeContent("/big", BigBody());
    s.Get("/paced", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(16 * kBigSize, "application/octet-stream",
                                    [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset > 0 && !m_server.Pause(std::chrono::milliseconds(15))) return false;
                                      const std::string piece = BigBody();
                                      return sink.write(piece.data(), piece.size());
                                    });
    });
    AddRoutes();
    m_server.Start();
  }

  // More routes before the server starts.
  virtual void AddRoutes() {}

  template <class T>
  T* NewRequest(const std::string& name = "request") {
    return GameObject::Create(name)->AddComponent<T>();
  }

  // Runs frames, pausing 1 ms of real time after each (transfers move in real time), until
  // `done` holds; false when it still does not after `seconds`.
  bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::vector<Received> received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }

  static std::string BigBody() {
    std::string body(kBigSize, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    return body;
  }

  // File names in `dir`, to find stray temporary files.
  static std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    return names;
  }

  int CountLogged(LogType type, const std::string& text) const {
    int count = 0;
    for (auto& line : logs) count += line.type == type && line.message == text;
    return count;
  }

 private:
  std::mutex m_mutex;
  std::vector<Received> m_received;

 protected:
  // Last member: stops (and joins its handlers) before the state they use goes.
  LoopbackServer m_server;
};

}  // namespace sandtray::testing
