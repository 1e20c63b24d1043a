/*
 * Runs a content server in the foreground until a stop signal ends it. Execute() checks the root,
 * blocks the signals, starts the server and then sleeps in sigwait. The server lives in an inner
 * block, so it is destroyed before the caller's signal mask comes back.
 */
#include "apps/sandtray/ServeCommand.h"

#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <ostream>
#include <utility>

#include "apps/sandtray/ContentServer.h"

namespace sandtray {

ServeCommand::ServeCommand(ServeOptions options) : m_options(std::move(options)) {}

std::string ServeCommand::BaseUrl(const std::string& host, int port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

int ServeCommand::Execute(std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_directory(m_options.root, ec)) {
    err << "sandtray serve: content root '" << m_options.root << "' is not a directory" << std::endl;
    return 2;
  }

  // The server's threads inherit the mask, so the signals reach sigwait below and no thread
  // is cut off mid-request.
  sigset_t stop_signals, previous;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);

  int code = 0;
  {
    ContentServer server;
    server.SetRequestLog([&out](const std::string& line) { out << line << std::endl; });
    std::string error;
    // The returned port goes into the printed address, because the requested one may be 0. A
    // negative value means failure, with the reason in `error`.
    const int port = server.Start(m_options.root, m_options.host, m_options.port, error);
    if (port < 0) {
      err << "sandtray serve: " << error << std::endl;
      code = 1;
    } else {
      out << "serving " << server.root().string() << " at " << BaseUrl(m_options.host, port) << std::endl;
      int received = 0;
      sigwait(&stop_signals, &received);
      server.Stop();
      out << "stopped (" << (received == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return code;
}

}  // namespace sandtray
