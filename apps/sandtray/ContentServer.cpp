#include "apps/sandtray/ContentServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include <httplib.h>

#include "apps/sandtray/PathWithin.h"
#include "platform/runtime/Encoding.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkBytes = 256 * 1024;
// Matches every decoded path, including one that holds a line break.
const char* const kAnyPath = "[\\s\\S]*";

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The decoded path as one log field: control characters, spaces and '%' as %XX, so a request
// cannot forge or split log lines.
std::string LogField(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    if (IsControl(c) || c == ' ' || c == '%') {
      out += '%';
      out += Encoding::HexUpper({&c, 1});
    } else {
      out += ch;
    }
  }
  return out;
}

void SetError(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(std::string(text) + "\n", "text/plain");
}

// A file being sent, held by the response's content provider, and the provider's buffer.
struct OpenFile {
  explicit OpenFile(int fd) : fd(fd) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd;
  std::vector<char> buffer;
};

// The one range of `size` bytes that `ranges` asks for, as first and last byte: {-1, -1} to send
// the whole file (no range, or several: a server may answer those with the whole file), {-2, -2}
// when the range is not satisfiable. A range that runs past the end is cut at the end, and a
// suffix longer than the file is the whole file.
std::pair<long long, long long> PickRange(const httplib::Ranges& ranges, long long size) {
  if (ranges.size() != 1) return {-1, -1};
  long long first = ranges[0].first, last = ranges[0].second;
  if (first < 0) {  // "bytes=-N": the last N bytes
    if (last <= 0 || size == 0) return {-2, -2};
    return {size - std::min(last, size), size - 1};
  }
  if (first >= size || (last >= 0 && last < first)) return {-2, -2};
  if (last < 0 || last >= size) last = size - 1;
  return {first, last};
}

void ServeFile(const fs::path& file, const httplib::Ranges& ranges, httplib::Request& req, httplib::Response& res) {
  // The path is resolved: a link put in its place since then is not followed.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    SetError(res, errno == ENOENT ? 404 : 403, errno == ENOENT ? "not found" : "forbidden");
    return;
  }
  auto open_file = std::make_shared<OpenFile>(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    SetError(res, 404, "not found");
    return;
  }
  const std::string type = ContentServer::ContentType(file);
  const auto size = static_cast<long long>(info.st_size);
  res.set_header("Accept-Ranges", "bytes");
  const auto [first, last] = PickRange(ranges, size);
  if (first == -2) {
    SetError(res, 416, "range not satisfiable");
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  if (first >= 0) {
    // cpp-httplib cuts the body to the request's ranges and writes Content-Range.
    req.ranges = {{first, last}};
    res.status = 206;
  } else {
    res.status = 200;
  }
  if (size == 0) {
    res.set_content("", type);
    return;
  }
  // Reads from the file opened here, so a file replaced while it is sent is sent whole as it
  // was. A file cut short under the server ends the connection rather than padding the body.
  res.set_content_provider(static_cast<std::size_t>(size), type,
                           [open_file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             std::vector<char>& buffer = open_file->buffer;
                             buffer.resize(std::min(length, kChunkBytes));
                             ssize_t got =
                                 ::pread(open_file->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
                             if (got <= 0) return false;
                             return sink.write(buffer.data(), static_cast<std::size_t>(got));
                           });
}

}  // namespace

ContentServer::ContentServer() = default;

ContentServer::~ContentServer() { Stop(); }

void ContentServer::SetRequestLog(RequestLog log) {
  std::lock_guard lock(m_log_mutex);
  m_log = std::move(log);
}

int ContentServer::Start(const fs::path& root, const std::string& host, int port, std::string& error) {
  if (isRunning()) {
    error = "the content server already serves " + m_root.string();
    return -1;
  }
  if (port < 0 || port > 65535) {
    error = "port " + std::to_string(port) + " is out of range (0 to 65535)";
    return -1;
  }
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  if (ec || !fs::is_directory(canonical, ec)) {
    error = "content root '" + root.string() + "' is not a directory";
    return -1;
  }

  auto server = std::make_unique<httplib::Server>();
  server->Get(kAnyPath, [canonical](const httplib::Request& const_req, httplib::Response& res) {
    // cpp-httplib applies the request's ranges to every answer it routes, without checking
    // them against the length (a range past the end gives a wrong Content-Length) and to error
    // texts too. So the ranges are taken out here and only the one checked range is handed
    // back. The request is the server's own non-const object, so writing to it is sound.
    auto& req = const_cast<httplib::Request&>(const_req);
    const httplib::Ranges ranges = std::move(req.ranges);
    req.ranges.clear();
    fs::path file;
    switch (ResolvePath(canonical, req.path, file)) {
      case Resolution::File: ServeFile(file, ranges, req, res); break;
      case Resolution::NotFound: SetError(res, 404, "not found"); break;
      case Resolution::Forbidden: SetError(res, 403, "forbidden"); break;
    }
  });
  auto refuse = [](const httplib::Request& req, httplib::Response& res) {
    const_cast<httplib::Request&>(req).ranges.clear();  // as above: the error text stays whole
    SetError(res, 405, "method not allowed");
    res.set_header("Allow", "GET, HEAD");
  };
  server->Post(kAnyPath, refuse);
  server->Put(kAnyPath, refuse);
  server->Patch(kAnyPath, refuse);
  server->Delete(kAnyPath, refuse);
  server->Options(kAnyPath, refuse);
  server->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    std::size_t bytes = 0;
    if (req.method != "HEAD") {
      bytes = res.body.size();
      if (res.has_header("Content-Length")) {
        const std::string length = res.get_header_value("Content-Length");
        bytes = static_cast<std::size_t>(std::strtoull(length.c_str(), nullptr, 10));
      }
    }
    Log(req.method + " " + LogField(req.path) + " " + std::to_string(res.status) + " " + std::to_string(bytes));
  });

  // cpp-httplib's default socket options include SO_REUSEPORT, which lets a second server bind
  // a port one already listens on and take part of its requests. Only SO_REUSEADDR is kept, so a
  // port in use is an error and a port just freed can be bound again at once.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  // A response goes out as headers, then body: with Nagle's algorithm the body waits for the
  // client's acknowledgement of the headers, which a client reusing its connection delays by
  // tens of milliseconds, so every small file on a kept-alive connection cost that much.
  server->set_tcp_nodelay(true);

  errno = 0;
  int bound = port;
  if (port == 0) {
    bound = server->bind_to_any_port(host);
  } else if (!server->bind_to_port(host, port)) {
    bound = -1;
  }
  if (bound <= 0) {
    int saved = errno;
    error = "cannot listen on " + host + ":" + std::to_string(port);
    if (saved != 0) error += std::string(": ") + std::strerror(saved);
    return -1;
  }

  auto finished = std::make_shared<std::atomic<bool>>(false);
  httplib::Server* raw = server.get();
  m_thread = std::thread([raw, finished] {
    raw->listen_after_bind();
    finished->store(true);
  });
  // Stop before the server loop runs would be lost (the loop would then run for ever), so wait
  // for it to run.
  while (!raw->is_running() && !finished->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  m_server = std::move(server);
  if (finished->load()) {
    m_thread.join();
    m_server.reset();
    error = "cannot listen on " + host + ":" + std::to_string(bound);
    return -1;
  }
  m_root = canonical;
  m_port = bound;
  return bound;
}

void ContentServer::Stop() {
  if (!isRunning()) return;
  m_server->stop();
  m_thread.join();
  m_server.reset();
  m_root.clear();
  m_port = 0;
}

ContentServer::Resolution ContentServer::ResolvePath(const fs::path& canonical_root, std::string_view request_path,
                                                     fs::path& file) {
  if (request_path.empty() || request_path.front() != '/') return Resolution::Forbidden;
  if (std::any_of(request_path.begin(), request_path.end(),
                  [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
    return Resolution::Forbidden;
  std::string_view rest = request_path.substr(1);
  if (!rest.empty() && rest.front() == '/') return Resolution::Forbidden;  // "//etc/passwd"

  fs::path relative;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part == "..") return Resolution::Forbidden;
    if (part.empty() || part == ".") continue;
    relative /= fs::path(std::string(part));
  }
  if (relative.empty()) return Resolution::NotFound;  // the root itself: no listings

  // Only a file that exists can be served, and for one that exists every link is resolved. For
  // one that does not, the part that exists is resolved, to tell a path that leads out.
  std::error_code ec;
  const fs::path wanted = canonical_root / relative;
  fs::path resolved = fs::canonical(wanted, ec);
  if (ec) {
    resolved = fs::weakly_canonical(wanted, ec);
    return !ec && !IsPathWithin(canonical_root, resolved) ? Resolution::Forbidden : Resolution::NotFound;
  }
  if (!IsPathWithin(canonical_root, resolved)) return Resolution::Forbidden;
  if (!fs::is_regular_file(resolved, ec)) return Resolution::NotFound;
  file = std::move(resolved);
  return Resolution::File;
}

std::string ContentServer::ContentType(const fs::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  if (extension == ".txt") return "text/plain";
  if (extension == ".json") return "application/json";
  return "application/octet-stream";
}

void ContentServer::Log(const std::string& line) {
  std::lock_guard lock(m_log_mutex);
  if (m_log) m_log(line);
}

}  // namespace sandtray
