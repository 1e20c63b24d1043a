#pragma once

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>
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
//
// Content with faults, for the downloaders' fault tests: ServeContent(path, content) answers GET
// `path` with 200 and `content` (Content-Length set) until SetFault makes it misbehave. Faults
// can be set and changed while the server runs (any thread), for the next `times` requests of
// the path or for good (-1); hits(path) counts the requests that reached the path. "Half" below
// is content.size() / 2 bytes (at least 1 for content of 2 bytes or more):
//   Fault::None        200 with the content
//   Fault::CutShort    announces the content's length, sends half, closes the connection
//   Fault::Reset       announces the length, sends half, then resets the connection (TCP RST)
//   Fault::ChunkedCut  chunked: half the content, then closes without the last chunk
//   Fault::Status500   500 with a short error page
//   Fault::Status404   404 with a short error page
//   Fault::Partial206  206 with the second half of the content and its Content-Range
//   Fault::Stall       announces the length, sends half, then nothing (the connection stays open
//                      until the server stops)
//   Fault::Endless     200 with a chunked body of 'x' that never ends
//   Fault::WrongBytes  200 with as many bytes as the content, each one different from it
// Register every path with ServeContent before Start (ServeContent again only replaces the
// content); SetFault on a path never served throws std::logic_error.
//
// The listen queue is short (cpp-httplib's 5): connections made in a burst beyond it wait for
// the client's SYN retry (1 s), which a stall limit of a second counts as a stall. Start many
// requests one after another (wait for hits(path) to rise) when that matters.
class LoopbackServer {
 public:
  enum class Fault { None, CutShort, Reset, ChunkedCut, Status500, Status404, Partial206, Stall, Endless, WrongBytes };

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

  void ServeContent(const std::string& path, std::string content) {
    {
      std::lock_guard lock(m_mutex);
      auto [entry, added] = m_contents.try_emplace(path);
      entry->second.content = std::make_shared<const std::string>(std::move(content));
      if (!added) return;
    }
    m_server.Get(EscapePattern(path), [this, path](const httplib::Request& request, httplib::Response& response) {
      Answer(path, request, response);
    });
  }

  void SetFault(const std::string& path, Fault fault, int times = -1) {
    std::lock_guard lock(m_mutex);
    auto entry = m_contents.find(path);
    if (entry == m_contents.end()) throw std::logic_error("LoopbackServer::SetFault: '" + path + "' is not served");
    entry->second.fault = fault;
    entry->second.times = times;
  }

  int hits(const std::string& path) {
    std::lock_guard lock(m_mutex);
    auto entry = m_contents.find(path);
    return entry == m_contents.end() ? 0 : entry->second.hits;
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
  struct Content {
    std::shared_ptr<const std::string> content;
    Fault fault = Fault::None;
    int times = -1;
    int hits = 0;
  };

  static std::string EscapePattern(const std::string& path) {
    std::string pattern;
    for (char c : path) {
      if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos) pattern += '\\';
      pattern += c;
    }
    return pattern;
  }

  void Answer(const std::string& path, const httplib::Request& request, httplib::Response& response) {
    std::shared_ptr<const std::string> content;
    Fault fault = Fault::None;
    {
      std::lock_guard lock(m_mutex);
      Content& entry = m_contents.at(path);
      ++entry.hits;
      content = entry.content;
      fault = entry.fault;
      if (entry.times > 0 && --entry.times == 0) entry.fault = Fault::None;
    }
    const std::size_t size = content->size();
    const std::size_t half = size >= 2 ? size / 2 : size;
    const char* type = "application/octet-stream";
    switch (fault) {
      case Fault::None:
        response.set_content(*content, type);
        return;
      case Fault::Status500:
      case Fault::Status404:
        response.status = fault == Fault::Status500 ? 500 : 404;
        response.set_content("fault " + std::to_string(response.status), "text/plain");
        return;
      case Fault::Partial206:
        response.status = 206;
        response.set_header("Content-Range",
                            "bytes " + std::to_string(half) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
        response.set_content(content->substr(half), type);
        return;
      case Fault::WrongBytes: {
        std::string wrong = content->empty() ? std::string("x") : *content;
        for (char& c : wrong) c = static_cast<char>(c ^ 0x5a);
        response.set_content(wrong, type);
        return;
      }
      case Fault::Endless:
        response.set_chunked_content_provider(type, [this](std::size_t, httplib::DataSink& sink) {
          static const std::string block(64 * 1024, 'x');
          return !stopping() && sink.is_writable() && sink.write(block.data(), block.size());
        });
        return;
      case Fault::ChunkedCut:
        response.set_chunked_content_provider(type, [content, half](std::size_t offset, httplib::DataSink& sink) {
          return offset == 0 && sink.write(content->data(), half);  // the second call closes
        });
        return;
      case Fault::CutShort:
      case Fault::Reset:
      case Fault::Stall: {
        const int peer = request.remote_port;
        response.set_content_provider(
            size, type, [this, content, half, fault, peer](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              if (offset < half) return sink.write(content->data() + offset, half - offset);
              if (fault == Fault::Stall) {
                // Until the client gives up or the server stops: a stalled request holds one
                // of the server's threads only while the client waits.
                const int fd = FindConnection(peer);
                char byte;
                while (Pause(std::chrono::milliseconds(10)) &&
                       !(fd >= 0 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)) {
                }
              } else if (fault == Fault::Reset) {
                Pause(std::chrono::milliseconds(50));  // let the client take the first half
                ResetConnection(peer);
              }
              return false;  // closes the connection
            });
        return;
      }
    }
  }

  // The descriptor of this server's connection with the client port `peer`, or -1.
  int FindConnection(int peer) const {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* entry = ::readdir(dir)) {
      const int fd = std::atoi(entry->d_name);
      if (fd <= 2 || fd == ::dirfd(dir)) continue;
      sockaddr_in local{}, remote{};
      socklen_t local_size = sizeof local, remote_size = sizeof remote;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 || local.sin_family != AF_INET ||
          ntohs(local.sin_port) != m_port)
        continue;
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_size) != 0 || ntohs(remote.sin_port) != peer)
        continue;
      found = fd;
      break;
    }
    ::closedir(dir);
    return found;
  }

  // Closes the connection with the client port `peer` with a reset: no linger, and the
  // descriptor replaced by an unconnected socket, which the server then closes as its own.
  void ResetConnection(int peer) const {
    const int fd = FindConnection(peer);
    if (fd < 0) return;
    linger no_linger{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
    const int replacement = ::socket(AF_INET, SOCK_STREAM, 0);
    if (replacement >= 0) {
      ::dup2(replacement, fd);
      ::close(replacement);
    }
  }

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
  std::map<std::string, Content> m_contents;  // guarded by m_mutex
};

}  // namespace sandtray::testing
