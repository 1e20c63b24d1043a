#pragma once

#include <stdexcept>
#include <string>

namespace sandtray {

// Raised by the dependency file readers and writers. The message names what was wrong and, for
// a damaged file, where (line number of the text form, byte offset of the binary form).
class AssetBundleDataError : public std::runtime_error {
 public:
  enum class Kind {
    Format,   // a kind or count line that is not a decimal 32-bit integer
    Index,    // a name index outside the binary form's name table
    Damaged,  // truncated or impossible content (a varint too long, a length past the end,
              // a negative count, a record cut short)
    File,     // the file could not be read or written
  };

  AssetBundleDataError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
  Kind kind() const { return m_kind; }

 private:
  Kind m_kind;
};

}  // namespace sandtray
