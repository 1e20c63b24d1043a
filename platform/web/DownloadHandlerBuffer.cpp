#include "platform/web/DownloadHandlerBuffer.h"

#include <algorithm>
#include <new>

namespace sandtray {
namespace {
// An announced length is only a hint from the peer; reserve no more than this up front.
constexpr std::uint64_t kMaxReserve = 64ull << 20;
}  // namespace

DownloadHandlerBuffer::DownloadHandlerBuffer() = default;

bool DownloadHandlerBuffer::OnBegin(std::string&) {
  m_data.clear();
  return true;
}

void DownloadHandlerBuffer::OnContentLength(std::uint64_t length) {
  m_data.reserve(static_cast<std::size_t>(std::min(length, kMaxReserve)));
}

bool DownloadHandlerBuffer::OnReceiveData(const std::uint8_t* data, std::size_t size, std::string& error) {
  try {
    m_data.insert(m_data.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    error = "Out of memory while buffering the response body (" + std::to_string(m_data.size()) + " bytes so far)";
    return false;
  }
  return true;
}

}  // namespace sandtray
