/*
 * Appends each received block to one vector that is emptied when a request begins and kept after
 * it ends, even a failed one.
 */
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/web/DownloadHandler.h"

namespace sandtray {

// Keeps the whole body in memory (data(), text()).
class DownloadHandlerBuffer final : public DownloadHandler {
 public:
  DownloadHandlerBuffer();

  // A view into m_data, so later appends can invalidate it.
  std::span<const std::uint8_t> data() const override { return m_data; }

 protected:
  bool OnBegin(std::string& error) override;
  void OnContentLength(std::uint64_t length) override;
  bool OnReceiveData(const std::uint8_t* data, std::size_t size, std::string& error) override;

 private:
  std::vector<std::uint8_t> m_data;
};

}  // namespace sandtray
