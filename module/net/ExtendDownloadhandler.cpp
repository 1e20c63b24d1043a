/*
 * Saves a downloaded body to a file and reports failure only through an error log line, so callers
 * get no result to test. The script entry and both SaveToFile forms lead to Write, which throws on
 * failure; the span form catches that and logs it.
 */
#include "module/net/ExtendDownloadhandler.h"

#include <exception>
#include <stdexcept>

#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/TypeBuilder.h"
#include "platform/web/DownloadHandler.h"

namespace sandtray {

namespace {

constexpr const char* kFailed = "DownloadHandler SaveToFile Failed!!!! Error Info: ";

// The steps short-circuit, so the first one that fails ends the chain and its text from
// file.error() becomes the exception.
void Write(std::span<const std::uint8_t> body, const std::string& path) {
  if (path.empty()) throw std::invalid_argument("no file path was given");
  AtomicFile file;
  if (!file.Open(path) || !file.Write(body) || !file.Commit()) throw std::runtime_error(file.error());
}

}  // namespace

SANDTRAY_REGISTER(ExtendDownloadhandler) {
  t.StaticMethod("SaveToFile", [](const std::string& body, const std::string& path) {
    // The size travels with the pointer, so zero bytes inside the body are kept.
    ExtendDownloadhandler::SaveToFile(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), path);
  });
}

void ExtendDownloadhandler::SaveToFile(const DownloadHandler* handler, const std::string& path) {
  if (!handler) {
    Debug::LogError(std::string(kFailed) + "std::invalid_argument: no download handler was given");
    return;
  }
  SaveToFile(handler->data(), path);
}

void ExtendDownloadhandler::SaveToFile(std::span<const std::uint8_t> body, const std::string& path) {
  try {
    Write(body, path);
  } catch (...) {
    Debug::LogError(std::string(kFailed) + DescribeException(std::current_exception()));
  }
}

}  // namespace sandtray
