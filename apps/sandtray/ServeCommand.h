#pragma once

#include <iosfwd>
#include <string>

namespace sandtray {

struct ServeOptions {
  std::string root;
  std::string host = "127.0.0.1";
  int port = 0;  // 0: a free port
};

// `sandtray serve`: serves a content tree with ContentServer until SIGINT or SIGTERM arrives.
//
// Prints "serving ROOT at http://HOST:PORT/" on `out` once the port is bound (flushed, so that
// scripts can read the port), then one line per request, then "stopped" when a signal ends it.
// Problems go to `err`.
//
// Exit codes: 0 stopped by a signal; 1 the address could not be bound; 2 the root is not a
// directory. Main thread; blocks SIGINT and SIGTERM while it serves and restores the signal
// mask before it returns.
class ServeCommand {
 public:
  explicit ServeCommand(ServeOptions options);

  int Execute(std::ostream& out, std::ostream& err);

  // "http://HOST:PORT/", with an IPv6 address in brackets.
  static std::string BaseUrl(const std::string& host, int port);

 private:
  ServeOptions m_options;
};

}  // namespace sandtray
