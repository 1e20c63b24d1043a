#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace sandtray::testing {

// What a server answered, as it came over the wire. `status` is -1 when no status line came.
struct RawResponse {
  int status = -1;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Sends `request` exactly as given (it should ask for "Connection: close") to 127.0.0.1:`port`
// and reads until the server closes the connection, at most 10 s without data. For requests a
// client library would rewrite: "/../" and percent-encoded targets, odd methods.
inline RawResponse RawHttpExchange(int port, const std::string& request) {
  RawResponse response;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return response;
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string raw;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[65536];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
      raw.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);

  const std::size_t head_end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || head_end == std::string::npos) return response;
  response.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
  std::size_t line = raw.find("\r\n") + 2;
  while (line < head_end) {
    std::size_t next = raw.find("\r\n", line);
    std::string header = raw.substr(line, next - line);
    std::size_t colon = header.find(':');
    if (colon != std::string::npos) {
      std::string name = header.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t value = header.find_first_not_of(' ', colon + 1);
      response.headers[name] = value == std::string::npos ? "" : header.substr(value);
    }
    line = next + 2;
  }
  response.body = raw.substr(head_end + 4);
  return response;
}

// `METHOD target HTTP/1.1` with a Host, "Connection: close" and `extra_headers` (each line
// ending in "\r\n").
inline RawResponse RawHttpRequest(int port, const std::string& method, const std::string& target,
                                  const std::string& extra_headers = "") {
  return RawHttpExchange(
      port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers + "\r\n");
}

}  // namespace sandtray::testing
