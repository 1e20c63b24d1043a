#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace sandtray {

// An HTTP server over one directory: the content server of the demo and of the tests.
//
// GET and HEAD of a regular file under the root answer 200 with Content-Length and a
// Content-Type chosen by extension (".txt" text/plain, ".json" application/json, anything else
// application/octet-stream); a single "Range: bytes=..." answers 206 with that part of the file.
// A path that names nothing (a link to nothing included), or a directory, answers 404. A path
// that leaves the root (a ".." part, percent-encoded or not, an absolute path, or a symbolic
// link that resolves outside the root) answers 403, as does a path holding a NUL or another
// control character. Other methods answer 405. Nothing is ever written under the root.
//
// Each request is reported to the request log as one line "METHOD PATH STATUS BYTES", where PATH
// is the decoded request path with control characters and '%' shown as %XX, and BYTES the body
// bytes sent (0 for HEAD). The log is called on the server's threads, one call at a time.
//
// Threads: Start and Stop from one thread; requests are answered on the server's own threads.
class ContentServer {
 public:
  using RequestLog = std::function<void(const std::string& line)>;

  // What a request path maps to.
  enum class Resolution { File, NotFound, Forbidden };

  ContentServer();
  // Stops the server when it runs.
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // Replaces the request log (none by default). Only while stopped.
  void SetRequestLog(RequestLog log);

  // Serves `root` (an existing directory) on `host` (an address such as "127.0.0.1" or "::1")
  // and `port` (0: a free port chosen by the system) and returns the bound port. Returns -1
  // with `error` set, and serves nothing, when the server already runs, the root is not a
  // directory, the port is out of range, or the address cannot be bound.
  int Start(const std::filesystem::path& root, const std::string& host, int port, std::string& error);
  // Stops accepting requests, waits for the server's threads, and returns when no request is
  // being answered. Nothing when stopped.
  void Stop();

  bool isRunning() const { return m_thread.joinable(); }
  // The bound port while running, else 0.
  int port() const { return m_port; }
  // The canonical root while running, else empty.
  const std::filesystem::path& root() const { return m_root; }

  // Maps a decoded request path ("/master/1.8.1/Scene/version.txt") to `file`, a path under
  // `canonical_root` with every symbolic link resolved. File when it names a regular file;
  // NotFound when it names nothing or something other than a regular file; Forbidden when it
  // is not a path under the root (see the class comment). `canonical_root` must be canonical.
  static Resolution ResolvePath(const std::filesystem::path& canonical_root, std::string_view request_path,
                                std::filesystem::path& file);
  // The Content-Type sent for `file`, by its extension (case-insensitive).
  static std::string ContentType(const std::filesystem::path& file);

 private:
  void Log(const std::string& line);

  std::unique_ptr<httplib::Server> m_server;
  std::thread m_thread;
  std::filesystem::path m_root;
  int m_port = 0;
  RequestLog m_log;
  std::mutex m_log_mutex;
};

}  // namespace sandtray
