#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// A text or binary file shipped as an asset (a configuration text, a Lua script, raw bytes).
//
// text() and bytes() view the same stored bytes. Resources reads .txt, .json and .lua files as
// UTF-8 text and drops a leading byte-order mark; .bytes files are kept exactly as they are.
class TextAsset final : public Object {
  SANDTRAY_TYPE(TextAsset, Object)

 public:
  TextAsset() = default;
  explicit TextAsset(std::string content) : m_content(std::move(content)) {}

  const std::string& text() const { return m_content; }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(m_content.data()), m_content.size()};
  }
  std::size_t size() const { return m_content.size(); }

  void SetContent(std::string content) { m_content = std::move(content); }

 private:
  std::string m_content;
};

}  // namespace sandtray
