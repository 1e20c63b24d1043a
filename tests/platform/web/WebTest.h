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

#include "platform/web/WebRequest.h"
#include "platform/web/WebRequestAsyncOperation.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/EngineFixture.h"

namespace sandtray::testing {

// An engine with its own package directory (m_root/package) and a loopback server with the
// routes the web tests use:
//   GET  /hello           200 "hello, sandtray", headers X-Test and a repeated X-Multi
//   ANY  /status/<code>   that status with body "status body <code>"
//   ANY  /echo            200, echoes the body; the request is recorded (Received)
//   GET  /slow            answers after 2.5 s
//   GET  /stall           sends "begin", then nothing for 5 s, then "end"
//   GET  /big             kBigSize bytes (BigBody) with a length, in 16 paced chunks
//   GET  /truncated       announces 100000 bytes, sends 50000 and closes
//   GET  /redirect        302 to /hello;  /loop: 302 to itself;  /to-file: 302 to file://m_secret
class WebTest : public EngineTest {
 protected:
  static constexpr std::size_t kBigSize = 512 * 1024;

  struct Received {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    httplib::Params params;
    httplib::MultipartFormDataMap files;
  };

  void Configure(EngineSettings& settings) override { settings.package_path = (m_root / "package").string(); }

  void SetUp() override {
    EngineTest::SetUp();
    m_secret = m_root / "secret.txt";
    WriteFile(m_secret, "top secret");
    AddRoutes();
    m_server.Start();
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

  // Sends the request and runs frames until its operation is done.
  std::shared_ptr<WebRequestAsyncOperation> Fetch(const std::shared_ptr<WebRequest>& request) {
    auto operation = request->SendWebRequest();
    EXPECT_TRUE(RunUntil([&] { return operation->isDone(); })) << "request did not end: " << request->url();
    return operation;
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

  // Entries of `dir` (file names), to find stray files.
  static std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    return names;
  }

  std::filesystem::path m_secret;

 private:
  void Record(const httplib::Request& request) {
    std::lock_guard lock(m_mutex);
    m_received.push_back({request.method, request.path, request.body, request.headers, request.params, request.files});
  }

  void AddRoutes() {
    auto& s = m_server.server();
    s.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("X-Test", "a");
      response.set_header("X-Multi", "1");
      response.set_header("X-Multi", "2");
      response.set_content("hello, sandtray", "text/plain");
    });
    auto status = [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      int code = std::stoi(request.matches[1]);
      response.status = code;
      if (code != 204) response.set_content("status body " + std::to_string(code), "text/plain");
    };
    s.Get(R"(/status/(\d+))", status);
    s.Post(R"(/status/(\d+))", status);
    auto echo = [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.set_content(request.body, "application/octet-stream");
    };
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Delete("/echo", echo);
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
      m_server.Pause(std::chrono::milliseconds(2500));
      response.set_content("late", "text/plain");
    });
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("begin", 5);
        if (!m_server.Pause(std::chrono::seconds(5))) return false;
        sink.write("end", 3);
        sink.done();
        return true;
      });
    });
    s.Get("/big", [this](const httplib::Request&, httplib::Response& response) {
      auto body = std::make_shared<std::string>(BigBody());
      response.set_content_provider(
          body->size(), "application/octet-stream",
          [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset > 0 && !m_server.Pause(std::chrono::milliseconds(15))) return false;
            std::size_t chunk = std::min<std::size_t>(length, kBigSize / 16);
            return sink.write(body->data() + offset, chunk);
          });
    });
    m_server.ServeDeclared("/truncated", 100000, 50000, /*hold=*/false);
    s.Get("/redirect", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/hello"); });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop"); });
    s.Get("/to-file", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("file://" + m_secret.string());
    });
  }

  std::mutex m_mutex;
  std::vector<Received> m_received;

 protected:
  // Last member: stops (and joins its handlers) before the state they use goes.
  LoopbackServer m_server;
};

}  // namespace sandtray::testing
