/*
 * Turns typed values into bytes and passes them to a BinaryWriter. Signed and floating-point
 * values are first recast to the unsigned type of the same width, which WriteLittleEndian splits
 * by shifting, so the host's byte order plays no part. Each multi-byte number is assembled in a
 * local array and goes out in one write, while a string takes two: the length prefix, then the
 * text.
 */
#include "module/util/ExtendBinaryWriter2.h"

#include <array>
#include <bit>
#include <limits>
#include <string>
#include <type_traits>

#include "platform/runtime/Debug.h"

namespace sandtray {

template <class U>
bool ExtendBinaryWriter2::WriteLittleEndian(BinaryWriter& writer, U value) {
  static_assert(std::is_unsigned_v<U>);
  std::array<std::uint8_t, sizeof(U)> bytes;
  // The cast keeps the lowest 8 bits of the shifted value: 0x12345678 gives 78, 56, 34, 12 in that
  // order.
  for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return writer.Write(bytes);
}

bool ExtendBinaryWriter2::Write_Double(BinaryWriter& writer, double value) {
  // The bit pattern is kept, where a numeric cast would drop the fraction. 1.0 is
  // 0x3FF0000000000000, written as six zero bytes, then F0 and 3F.
  return WriteLittleEndian(writer, std::bit_cast<std::uint64_t>(value));
}
bool ExtendBinaryWriter2::Write_UInt64(BinaryWriter& writer, std::uint64_t value) {
  return WriteLittleEndian(writer, value);
}
bool ExtendBinaryWriter2::Write_UInt32(BinaryWriter& writer, std::uint32_t value) {
  return WriteLittleEndian(writer, value);
}
bool ExtendBinaryWriter2::Write_UInt16(BinaryWriter& writer, std::uint16_t value) {
  return WriteLittleEndian(writer, value);
}
bool ExtendBinaryWriter2::Write_Single(BinaryWriter& writer, float value) {
  return WriteLittleEndian(writer, std::bit_cast<std::uint32_t>(value));
}
bool ExtendBinaryWriter2::Write_SByte(BinaryWriter& writer, std::int8_t value) {
  return writer.Write(static_cast<std::uint8_t>(value));
}
bool ExtendBinaryWriter2::Write_Int64(BinaryWriter& writer, std::int64_t value) {
  return WriteLittleEndian(writer, static_cast<std::uint64_t>(value));
}
// The conversion to unsigned keeps the two's complement bits: -2 becomes 0xFFFFFFFE and is written
// FE FF FF FF.
bool ExtendBinaryWriter2::Write_Int32(BinaryWriter& writer, std::int32_t value) {
  return WriteLittleEndian(writer, static_cast<std::uint32_t>(value));
}
bool ExtendBinaryWriter2::Write_Decimal(BinaryWriter& writer, const Decimal& value) {
  // One write of all 16 bytes, so a failing stream does not get part of the value.
  std::array<std::uint8_t, 16> bytes;
  const std::int32_t parts[4] = {value.lo, value.mid, value.hi, value.flags};
  // Each part fills four bytes in turn, so mid (part 1) takes indexes 4 to 7, lowest byte first.
  for (std::size_t part = 0; part < 4; ++part)
    for (std::size_t i = 0; i < 4; ++i)
      bytes[part * 4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(parts[part]) >> (8 * i));
  return writer.Write(bytes);
}
bool ExtendBinaryWriter2::Write_Byte(BinaryWriter& writer, std::uint8_t value) { return writer.Write(value); }
bool ExtendBinaryWriter2::Write_Int16(BinaryWriter& writer, std::int16_t value) {
  return WriteLittleEndian(writer, static_cast<std::uint16_t>(value));
}

bool ExtendBinaryWriter2::Write_String(BinaryWriter& writer, std::string_view value) {
  // Must come before the cast to 32 bits below, which would silently cut a larger size.
  if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    Debug::LogError("ExtendBinaryWriter2.Write_String: a text of " + std::to_string(value.size()) +
                    " bytes is longer than the length prefix allows");
    return false;
  }
  // Five groups of 7 bits hold 35 bits, enough for the largest length let through above.
  std::array<std::uint8_t, 5> prefix;
  std::size_t used = 0;
  auto length = static_cast<std::uint32_t>(value.size());
  // The body runs at least once, so an empty text still gets a prefix of one zero byte. For 300,
  // the low group 0x2C gets the high bit and becomes AC, and the remaining 2 follows as 02.
  do {
    std::uint8_t group = length & 0x7F;
    length >>= 7;
    if (length != 0) group |= 0x80;
    prefix[used++] = group;
  } while (length != 0);
  if (!writer.Write(std::span<const std::uint8_t>(prefix.data(), used))) return false;
  return writer.Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
}

}  // namespace sandtray
