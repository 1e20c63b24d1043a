#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

namespace sandtray::testing {

// An HTTP server (cpp-httplib) on 127.0.0.1, on a free port, for one test.
//
// Register routes on server() or with the misbehaving bodies below, then Start(). It answers at
// most `max_requests` requests (later ones get 503), stops by itself after `lifetime`, and stops
// at destruction. Handlers that wait use Pause, which returns early once the server is
// stopping. Each connection serves one request.
//
// Misbehaving bodies for fault tests, each answering GET `path` with status 200 and bytes 'x':
//   ServeEndless    a chunked body that never ends (until the client goes or the server stops)
//   ServeOverlong   announces `declared` bytes in Content-Length and sends `sent` (more)
//   ServeDeclared   announces `declared` bytes, sends `sent` of them, then holds the connection
//                   (or closes it when `hold` is false) without sending the rest
//   ServeDrip       a chunked body of `step` bytes every `interval`, without end
class LoopbackServer {
 public:
  explicit LoopbackServer(int max_requests = 64, std::chrono::seconds lifetime = std::chrono::seconds(60))
      : m_max_requests(max_requests), m_lifetime(lifetime) {
    m_server.set_keep_alive_max_count(1);
    m_server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response& response) {
      if (++m_requests > m_max_requests) {
        response.status = 503;
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }

  ~LoopbackServer() { Stop(); }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return m_server; }

  void Start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("LoopbackServer: cannot bind to 127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_watchdog = std::thread([this] {
      std::unique_lock lock(m_mutex);
      m_wake.wait_for(lock, m_lifetime, [this] { return m_stopping; });
      m_stopping = true;
      lock.unlock();
      m_wake.notify_all();
      m_server.stop();
    });
  }

  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    if (m_watchdog.joinable()) m_watchdog.join();
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }

  // Waits up to `duration`; false when the server started stopping meanwhile.
  bool Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
  }

  void ServeEndless(const std::string& path) {
    m_server.Get(path, [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
        static const std::string block(64 * 1024, 'x');
        return !stopping() && sink.is_writable() && sink.write(block.data(), block.size());
      });
    });
  }

  void ServeOverlong(const std::string& path, std::size_t declared, std::size_t sent) {
    m_server.Get(path, [declared, sent](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(declared, "application/octet-stream",
                                    [sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset > 0) return false;
                                      const std::string body(sent, 'x');
                                      return sink.write(body.data(), body.size());
                                    });
    });
  }

  void ServeDeclared(const std::string& path, std::size_t declared, std::size_t sent, bool hold = true) {
    m_server.Get(path, [this, declared, sent, hold](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          declared, "application/octet-stream",
          [this, sent, hold](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset < sent) {
              const std::string body(std::min(length, sent - offset), 'x');
              return sink.write(body.data(), body.size());
            }
            while (hold && sink.is_writable() && Pause(std::chrono::milliseconds(10))) {
            }
            return false;  // closes the connection
          });
    });
  }

  void ServeDrip(const std::string& path, std::size_t step, std::chrono::milliseconds interval) {
    m_server.Get(path, [this, step, interval](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider(
          "application/octet-stream", [this, step, interval](std::size_t offset, httplib::DataSink& sink) {
            if (offset > 0 && !Pause(interval)) return false;
            const std::string drop(step, 'x');
            return sink.is_writable() && sink.write(drop.data(), drop.size());
          });
    });
  }

  int port() const { return m_port; }
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
  }
  int requests() const { return m_requests.load(); }
  // True once the server started stopping.
  bool stopping() {
    std::lock_guard lock(m_mutex);
    return m_stopping;
  }

 private:
  httplib::Server m_server;
  int m_max_requests;
  std::chrono::seconds m_lifetime;
  int m_port = 0;
  std::atomic<int> m_requests{0};
  std::thread m_thread;
  std::thread m_watchdog;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
};

}  // namespace sandtray::testing
