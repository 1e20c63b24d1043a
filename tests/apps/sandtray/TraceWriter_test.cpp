// Trace lines stay valid UTF-8 JSON whatever bytes the host's texts carry.

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "apps/sandtray/TraceWriter.h"
#include "platform/host/HostChannel.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

// U+FFFD, the Unicode replacement character, as its three UTF-8 bytes.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Parses a trace line as UTF-8 JSON, refusing ill-formed UTF-8.
::testing::AssertionResult ParsesAsUtf8Json(const std::string& line, rapidjson::Document& document) {
  // Without the validation flag RapidJSON copies ill-formed bytes in strings through unchecked,
  // and the tests would pass on a broken line.
  document.Parse<rapidjson::kParseValidateEncodingFlag>(line.data(), line.size());
  if (document.HasParseError())
    return ::testing::AssertionFailure() << rapidjson::GetParseError_En(document.GetParseError()) << " at "
                                         << document.GetErrorOffset() << " in " << line;
  return ::testing::AssertionSuccess();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Splits at raw newlines, so an unescaped newline inside a text would show up as an extra line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TraceWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = fs::temp_directory_path() / ("sandtray-trace-test-" + std::to_string(::getpid()) + ".jsonl");
    std::string error;
    ASSERT_TRUE(m_trace.Open(m_path.string(), error)) << error;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(m_path, ec);
  }
  // Closes before reading, so that lines still buffered reach the file. EXPECT is used because a
  // fatal ASSERT cannot appear in a function that returns a value.
  std::vector<std::string> Close() {
    EXPECT_TRUE(m_trace.Close()) << m_trace.error();
    return Lines(testing::ReadFile(m_path));
  }

  fs::path m_path;
  TraceWriter m_trace;
};

TEST(TraceUtf8Test, IllFormedBytesBecomeOneReplacementEachAndWellFormedTextIsKept) {
  const std::string r = kReplacement;
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // Replacement goes byte by byte, not by sequence: the cut-off E2 98 gives two marks and the
  // surrogate ED A0 80 three, while an ASCII character after a broken sequence is kept. F4 8F BF
  // BF is U+10FFFF, the last valid code point; F4 90 80 80 is the first beyond it. The explicit
  // length 6 keeps the NUL inside the first text.
  const std::vector<Case> cases = {
      {"ASCII and control characters", std::string("a\0b\x01\n\x7F", 6), std::string("a\0b\x01\n\x7F", 6)},
      {"two to four byte forms", "é ☃ 😀 \xF4\x8F\xBF\xBF", "é ☃ 😀 \xF4\x8F\xBF\xBF"},
      {"a stray continuation byte", "a\x80z", "a" + r + "z"},
      {"a lead byte never used", "\xFF\xC0\xC1", r + r + r},
      {"a truncated sequence at the end", "ok\xE2\x98", "ok" + r + r},
      {"a truncated sequence before ASCII", "\xF0\x9F\x98!", r + r + r + "!"},
      {"an overlong slash", "\xE0\x80\xAF", r + r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"Latin-1 text", "caf\xE9", "caf" + r},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceWriter::ValidUtf8(c.in), c.out) << c.what;
}

TEST_F(TraceWriterTest, AHostCallArgumentWithInvalidUtf8AndControlCharactersGivesAValidJsonLine) {
  // A JSON argument whose text carries bytes that are not UTF-8 and escaped control characters,
  // and one that is not JSON at all (with a NUL byte): neither may break the line.
  HostCall call{"Tray/Castle\xC3", "Set\xFFSpeed", "{\"note\":\"caf\xE9\\u0001\\n end\xED\xA0\x80\"}"};
  m_trace.HostCallEvent({0.5, 3}, call);
  HostCall raw{"Tray", "Set", std::string("caf\xE9\x01\n\t\"\\\0end", 13)};
  m_trace.HostCallEvent({0.5, 3}, raw);
  const std::vector<std::string> lines = Close();
  // The second argument holds a raw newline, so a count of two shows that it was not written as it
  // stands.
  ASSERT_EQ(lines.size(), 2u) << "a newline in a text never splits the line";
  rapidjson::Document line;
  ASSERT_TRUE(ParsesAsUtf8Json(lines[0], line));
  EXPECT_STREQ(line["event"].GetString(), "host_call");
  EXPECT_EQ(std::string(line["object"].GetString()), std::string("Tray/Castle") + kReplacement);
  EXPECT_EQ(std::string(line["method"].GetString()), std::string("Set") + kReplacement + "Speed");
  rapidjson::Document argument;
  argument.Parse(line["argument"].GetString(), line["argument"].GetStringLength());
  ASSERT_TRUE(argument.IsObject()) << lines[0];
  EXPECT_EQ(std::string(argument["note"].GetString()), std::string("caf") + kReplacement + "\x01\n end" + kReplacement +
                                                           kReplacement + kReplacement);

  rapidjson::Document summarised;
  ASSERT_TRUE(ParsesAsUtf8Json(lines[1], summarised));
  // Counting from 0, "caf" takes offsets 0 to 2, E9 is at 3, then come 01, newline, tab, quote and
  // backslash at 4 to 8, which puts the NUL at 9 of 13 bytes.
  EXPECT_STREQ(summarised["argument"].GetString(), "(13 bytes, not readable JSON: the text contains a NUL character at offset 9)")
      << "a text that is not JSON is described, never copied";
}

TEST_F(TraceWriterTest, EveryEventWithHostOrLogTextStaysValidUtf8Json) {
  // Mixes an overlong pair, an escape control character and F5, a byte that never occurs in UTF-8,
  // so both replacement and JSON escaping are needed.
  const std::string bad = "\xC0\xAF\x1B[31m\xF5";
  m_trace.HostMessage({}, bad);
  m_trace.Log({}, LogType::Error, "error " + bad, "Update of " + bad);
  m_trace.SceneLoaded({}, bad);
  m_trace.ServerRequest({}, "GET /" + bad + " 404 0");
  m_trace.LaunchEnd({}, bad, "failed", "error", bad);
  TraceSummary summary;
  summary.scene = bad;
  m_trace.Summary({}, summary);
  const std::vector<std::string> lines = Close();
  // One line for each of the six calls above; a dropped event or a split line changes the count.
  ASSERT_EQ(lines.size(), 6u);
  for (const std::string& text : lines) {
    rapidjson::Document line;
    EXPECT_TRUE(ParsesAsUtf8Json(text, line));
  }
}

}  // namespace
}  // namespace sandtray
