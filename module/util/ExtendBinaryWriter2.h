#pragma once

#include <cstdint>
#include <string_view>

#include "module/util/BinaryWriter.h"

namespace sandtray {

// Typed writes: every number little-endian at its natural width, whatever the host's byte
// order. Each returns false when the writer's target failed (see BinaryWriter::Write).
class ExtendBinaryWriter2 {
 public:
  static bool Write_Double(BinaryWriter& writer, double value);  // IEEE 754 binary64
  static bool Write_UInt64(BinaryWriter& writer, std::uint64_t value);
  static bool Write_UInt32(BinaryWriter& writer, std::uint32_t value);
  static bool Write_UInt16(BinaryWriter& writer, std::uint16_t value);
  static bool Write_Single(BinaryWriter& writer, float value);  // IEEE 754 binary32
  static bool Write_SByte(BinaryWriter& writer, std::int8_t value);
  static bool Write_Int64(BinaryWriter& writer, std::int64_t value);
  static bool Write_Int32(BinaryWriter& writer, std::int32_t value);
  // 16 bytes: lo, mid, hi, flags, each a little-endian int32.
  static bool Write_Decimal(BinaryWriter& writer, const Decimal& value);
  static bool Write_Byte(BinaryWriter& writer, std::uint8_t value);
  static bool Write_Int16(BinaryWriter& writer, std::int16_t value);
  // The byte length in 7-bit groups, low group first, high bit set on all but the last; then the
  // bytes as given (UTF-8 text). A text longer than 2^31 - 1 bytes, which readers of this layout
  // cannot take, is refused with an error and nothing is written.
  static bool Write_String(BinaryWriter& writer, std::string_view value);

 private:
  template <class U>
  static bool WriteLittleEndian(BinaryWriter& writer, U value);
};

}  // namespace sandtray
