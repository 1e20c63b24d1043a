#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

namespace sandtray {

// A 128-bit decimal as its four 32-bit parts: a 96-bit magnitude (lo, mid, hi) and flags
// (scale, the power of ten dividing the magnitude, in bits 16-23; sign in bit 31).
struct Decimal {
  std::int32_t lo = 0;
  std::int32_t mid = 0;
  std::int32_t hi = 0;
  std::int32_t flags = 0;

  friend bool operator==(const Decimal&, const Decimal&) = default;
};

// Appends raw bytes to a stream or to a byte vector; the typed writes are in
// ExtendBinaryWriter2. The target is not owned and must outlive the writer. One thread at a time.
class BinaryWriter {
 public:
  explicit BinaryWriter(std::ostream& stream);
  explicit BinaryWriter(std::vector<std::uint8_t>& bytes);

  // Appends `bytes`. False when the stream has failed (the first failure is logged); nothing is
  // written after that.
  bool Write(std::span<const std::uint8_t> bytes);
  bool Write(std::uint8_t byte) { return Write(std::span<const std::uint8_t>(&byte, 1)); }
  // Flushes a stream target; false when it has failed.
  bool Flush();

  // True while every write so far succeeded.
  bool good() const { return !m_failed; }

 private:
  bool Failed();

  std::ostream* m_stream = nullptr;
  std::vector<std::uint8_t>* m_bytes = nullptr;
  bool m_failed = false;
};

}  // namespace sandtray
