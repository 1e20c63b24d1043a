/*
 * Checks the exact bytes written for each value type, and what happens when the target stream
 * fails. One table of cases pairs a write call with its expected bytes, and both a byte vector and
 * a stream are tested with it, so the two targets are held to the same layout. Numbers are written
 * lowest byte first; strings carry their length in bytes before the text.
 */
#include "module/util/ExtendBinaryWriter2.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/util/BinaryWriter.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using Bytes = std::vector<std::uint8_t>;
using W = ExtendBinaryWriter2;

// `write` returns the writer's own success flag, and `bytes` is what that single call must add.
struct LayoutCase {
  const char* name;
  std::function<bool(BinaryWriter&)> write;
  Bytes bytes;
};

// Builds the expected bytes of a long string: its length prefix followed by `count` equal
// characters.
Bytes WithPrefix(Bytes prefix, std::size_t count, std::uint8_t fill) {
  prefix.insert(prefix.end(), count, fill);
  return prefix;
}

// The length prefix holds seven bits per byte, lowest first, with the top bit set while more
// follow. 127 fits in one byte, 0x7F. 200 is 72 + 1 * 128, so it becomes 0x48 with the top bit
// set, 0xC8, and then 0x01. 16384 is 2 to the power 14 and is the first length to need three
// bytes.
std::vector<LayoutCase> LayoutCases() {
  return {
      {"Byte", [](BinaryWriter& w) { return W::Write_Byte(w, 0xAB); }, {0xAB}},
      {"SByte", [](BinaryWriter& w) { return W::Write_SByte(w, -2); }, {0xFE}},
      {"Int16", [](BinaryWriter& w) { return W::Write_Int16(w, -2); }, {0xFE, 0xFF}},
      {"UInt16", [](BinaryWriter& w) { return W::Write_UInt16(w, 0x1234); }, {0x34, 0x12}},
      {"Int32", [](BinaryWriter& w) { return W::Write_Int32(w, -123456789); }, {0xEB, 0x32, 0xA4, 0xF8}},
      {"UInt32", [](BinaryWriter& w) { return W::Write_UInt32(w, 0xDEADBEEF); }, {0xEF, 0xBE, 0xAD, 0xDE}},
      {"Int64",
       [](BinaryWriter& w) { return W::Write_Int64(w, std::numeric_limits<std::int64_t>::min()); },
       {0, 0, 0, 0, 0, 0, 0, 0x80}},
      {"UInt64",
       [](BinaryWriter& w) { return W::Write_UInt64(w, 0x0102030405060708ull); },
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"Single", [](BinaryWriter& w) { return W::Write_Single(w, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
      {"Single negative", [](BinaryWriter& w) { return W::Write_Single(w, -2.5f); }, {0x00, 0x00, 0x20, 0xC0}},
      {"Double", [](BinaryWriter& w) { return W::Write_Double(w, 1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"Double fraction",
       [](BinaryWriter& w) { return W::Write_Double(w, 0.1); },
       {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}},
      {"Decimal",
       // 1.23 = 123 scaled by 10^2, negative.
       [](BinaryWriter& w) { return W::Write_Decimal(w, Decimal{123, 0x01020304, -1, static_cast<std::int32_t>(0x80020000)}); },
       {123, 0, 0, 0, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x80}},
      {"String empty", [](BinaryWriter& w) { return W::Write_String(w, ""); }, {0x00}},
      {"String UTF-8", [](BinaryWriter& w) { return W::Write_String(w, "a\xE6\xB2\x99"); }, {4, 'a', 0xE6, 0xB2, 0x99}},
      {"String 127 bytes",
       [](BinaryWriter& w) { return W::Write_String(w, std::string(127, 'x')); },
       WithPrefix({0x7F}, 127, 'x')},
      {"String 200 bytes",
       [](BinaryWriter& w) { return W::Write_String(w, std::string(200, 'y')); },
       WithPrefix({0xC8, 0x01}, 200, 'y')},
      {"String 16384 bytes",
       [](BinaryWriter& w) { return W::Write_String(w, std::string(16384, 'z')); },
       WithPrefix({0x80, 0x80, 0x01}, 16384, 'z')},
  };
}

TEST(ExtendBinaryWriter2Test, EachValueHasItsLittleEndianLayout) {
  for (const LayoutCase& c : LayoutCases()) {
    Bytes bytes{0x55};  // written after what is already there
    BinaryWriter writer(bytes);
    EXPECT_TRUE(c.write(writer)) << c.name;
    // Guards the calls below, which need at least one byte in the vector.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.front(), 0x55) << c.name;
    EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.end()), c.bytes) << c.name;
  }
}

// All cases go through one writer in turn, so this also shows that no value leaves padding or
// state that disturbs the next.
TEST(ExtendBinaryWriter2Test, StreamTargetGetsTheSameBytes) {
  std::ostringstream stream;
  BinaryWriter to_stream(stream);
  Bytes expected;
  for (const LayoutCase& c : LayoutCases()) {
    // Stops at the first failure, because a missing value would shift all bytes after it.
    ASSERT_TRUE(c.write(to_stream)) << c.name;
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
  }
  // Flushed before the stream's content is read, and expected to succeed.
  EXPECT_TRUE(to_stream.Flush());
  const std::string written = stream.str();
  EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
}

using BinaryWriterTest = testing::EngineTest;

TEST_F(BinaryWriterTest, FailedStreamIsReportedOnceAndStopsWriting) {
  std::ostringstream stream;
  BinaryWriter writer(stream);
  EXPECT_TRUE(W::Write_Int32(writer, 1));
  // Simulates a broken target by setting the error flag directly. With default settings the stream
  // does not throw, so the writer has to notice the state itself.
  stream.setstate(std::ios::badbit);
  EXPECT_FALSE(W::Write_Int32(writer, 2));
  EXPECT_FALSE(W::Write_String(writer, "more"));
  EXPECT_FALSE(writer.Flush());
  EXPECT_FALSE(writer.good());
  // Two writes and a flush have failed by now, yet only one error line may exist.
  EXPECT_EQ(LinesOf(LogType::Error).size(), 1u);
  EXPECT_TRUE(Logged(LogType::Error, "BinaryWriter: writing to the stream failed"));

  stream.clear();  // a recovered stream does not revive the writer: its output already has a gap
  EXPECT_FALSE(W::Write_Byte(writer, 3));
  // Four bytes are the first Int32 alone; nothing from the later calls reached the stream.
  EXPECT_EQ(stream.str().size(), 4u);
}

}  // namespace
}  // namespace sandtray
