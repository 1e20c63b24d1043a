/*
 * Both constructors fill the constant byte vector once: one moves the caller's vector in, the
 * other copies the text's characters.
 */
#include "platform/web/UploadHandlerRaw.h"

#include <utility>

namespace sandtray {

UploadHandlerRaw::UploadHandlerRaw(std::vector<std::uint8_t> data, std::string content_type)
    : m_data(std::move(data)), m_content_type(std::move(content_type)) {}

UploadHandlerRaw::UploadHandlerRaw(std::string_view text, std::string content_type)
    : m_data(text.begin(), text.end()), m_content_type(std::move(content_type)) {}

}  // namespace sandtray
