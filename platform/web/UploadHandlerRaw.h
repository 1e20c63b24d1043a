#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sandtray {

// A request body held in memory and sent as it is.
//
// The bytes are fixed at construction, so a running transfer can read them without a copy; a
// handler may be shared by several requests. The content type is sent as "Content-Type" unless
// the request sets that header itself.
class UploadHandlerRaw {
 public:
  explicit UploadHandlerRaw(std::vector<std::uint8_t> data, std::string content_type = "application/octet-stream");
  explicit UploadHandlerRaw(std::string_view text, std::string content_type = "application/octet-stream");

  void SetContentType(std::string content_type) { m_content_type = std::move(content_type); }

  const std::vector<std::uint8_t>& data() const { return m_data; }
  const std::string& contentType() const { return m_content_type; }

 private:
  const std::vector<std::uint8_t> m_data;
  std::string m_content_type;
};

}  // namespace sandtray
