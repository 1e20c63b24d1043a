#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/scene/TypeDeclare.h"

namespace sandtray {

class DownloadHandler;

// Operations on a finished response's download handler.
class ExtendDownloadhandler {
  SANDTRAY_STATIC_TYPE(ExtendDownloadhandler)

 public:
  // Writes the body bytes kept by `handler` to `path`, as a whole or not at all (a temporary
  // file beside it, renamed over it; its directory must exist). Never throws: any failure (no
  // handler, a file that cannot be written) is logged as an error "DownloadHandler SaveToFile
  // Failed!!!! Error Info: " followed by what went wrong, and `path` keeps what it held.
  static void SaveToFile(const DownloadHandler* handler, const std::string& path);
  // The same for body bytes already at hand (what scripts pass: the response body).
  static void SaveToFile(std::span<const std::uint8_t> body, const std::string& path);
};

}  // namespace sandtray
