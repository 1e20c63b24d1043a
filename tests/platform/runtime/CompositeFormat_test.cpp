/*
 * Checks a formatter for placeholders of the form {index,alignment:format}, as known from .NET.
 * Tables of format, arguments and expected text cover placeholders, number specifiers, digit
 * pictures and dates, and Formatted runs each row through AppendTo. Another table holds malformed
 * formats, which must give an error text and leave the output as it was. The last test covers
 * Format, which turns such an error into a warning and returns the raw format.
 */
#include "platform/runtime/CompositeFormat.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

using Clock = std::chrono::system_clock;

// 9:05:02.0456789 on Thursday 7 March 2024, local time.
Clock::time_point Moment() {
  std::tm local{};
  // tm counts years from 1900 and months from 0, so 2 means March.
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 7;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 2;
  // A negative value lets mktime work out whether daylight saving time applies.
  local.tm_isdst = -1;
  // 45678 microseconds and 900 nanoseconds make 0.0456789 seconds, which fills all seven digits of
  // the longest fraction format.
  return Clock::from_time_t(std::mktime(&local)) + std::chrono::microseconds(45678) + std::chrono::nanoseconds(900);
}

// The local offset from UTC at Moment() as "+hh:mm".
std::string Offset() {
  std::time_t t = Clock::to_time_t(Moment());
  std::tm local{};
  localtime_r(&t, &local);
  long offset = local.tm_gmtoff;
  // The sign is taken apart from the digits, since an offset of -1800 seconds has 0 whole hours
  // and would lose it. For example, -12600 gives 3 hours and 210 % 60 = 30 minutes, so "-03:30".
  return fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', std::labs(offset) / 3600, std::labs(offset) / 60 % 60);
}

struct Case {
  const char* format;
  std::vector<FormatArg> args;
  std::string expected;
};

std::string Formatted(const Case& c) {
  // The text already there shows that AppendTo adds to the string and does not replace it.
  std::string out = "kept|";
  std::string error;
  // This has to be an EXPECT: a fatal ASSERT works only in functions that return void.
  EXPECT_TRUE(CompositeFormat::AppendTo(out, c.format, c.args, &error)) << c.format << ": " << error;
  return out;
}

TEST(CompositeFormatTest, PlaceholdersIndexesAlignmentAndEscapes) {
  const std::string text = "two";
  // A positive alignment pads on the left, a negative one on the right, and a width that is too
  // small cuts nothing off. The format applies before the padding: 7 under "{0, -4 :D2}" becomes
  // "07" and then gets two spaces. In "{{{0}}}" the outer pairs are escapes around a real
  // placeholder, hence "{5}".
  const std::vector<Case> cases = {
      {"plain text", {}, "plain text"},
      {"{0}", {42}, "42"},
      {"{1} before {0}", {"a", "b"}, "b before a"},
      {"{0}{0}", {7}, "77"},
      {"x={0} y={1}", {1, text}, "x=1 y=two"},
      {"{{0}} {{{0}}}", {5}, "{0} {5}"},
      {"}}{{", {}, "}{"},
      {"[{0,5}]", {42}, "[   42]"},
      {"[{0,-5}]", {42}, "[42   ]"},
      {"[{0,2}]", {12345}, "[12345]"},
      {"[{0, -4 :D2}]", {7}, "[07  ]"},
      {"[{0,6:F1}]", {2.25}, "[   2.3]"},
      {"[{0,4}]", {"\xC3\xA9t\xC3\xA9"}, "[ \xC3\xA9t\xC3\xA9]"},  // widths count characters
      {"{0} {1} {2}", {true, 'c', std::string_view("view")}, "true c view"},
      {"{0:D5}", {"text ignores its format"}, "text ignores its format"},
      {"{0}", {2.5}, "2.5"},
      {"{0}", {1e20}, "1E+20"},
      {"{0}", {-3}, "-3"},
      {"{0}", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
  };
  for (const Case& c : cases) EXPECT_EQ(Formatted(c), "kept|" + c.expected) << c.format;
}

TEST(CompositeFormatTest, NumberSpecifiers) {
  // Negative numbers in hex show the width of their type: -1 gives two digits as int8 and eight as
  // int. Halves round away from zero, so 0.125 gives 0.13 and -0.125 gives -0.13, and a result
  // that rounds to zero drops its sign. Rounding may carry into a new digit, as 9.9996 does in
  // becoming 10.000.
  const std::vector<Case> cases = {
      {"{0:D3}", {7}, "007"},
      {"{0:d3}", {-7}, "-007"},
      {"{0:D}", {1234}, "1234"},
      {"{0:D2}", {12345}, "12345"},
      {"{0:x2}", {10}, "0a"},
      {"{0:X2}", {255}, "FF"},
      {"{0:X8}", {0xBEEF}, "0000BEEF"},
      {"{0:x}", {-1}, "ffffffff"},
      {"{0:X2}", {static_cast<std::int8_t>(-1)}, "FF"},
      {"{0:x}", {static_cast<std::int64_t>(-2)}, "fffffffffffffffe"},
      {"{0:X2}{1:X2}{2:X2}{3:X2}", {255, 128, 0, 16}, "FF800010"},
      {"{0:F2}", {3.14159}, "3.14"},
      {"{0:F}", {2}, "2.00"},
      {"{0:F0}", {2.5}, "3"},
      {"{0:F2}", {0.125}, "0.13"},
      {"{0:F2}", {-0.125}, "-0.13"},
      {"{0:F1}", {-0.01}, "0.0"},
      {"{0:F3}", {9.9996}, "10.000"},
      {"{0:F2} FPS", {59.876f}, "59.88 FPS"},
      {"{0:N0}", {1234567}, "1,234,567"},
      {"{0:N2}", {-1234.5}, "-1,234.50"},
      {"{0:N1}", {999.96}, "1,000.0"},
      {"{0:P1}", {0.1234}, "12.3 %"},
      {"{0:P0}", {1}, "100 %"},
      {"{0:E2}", {12345.678}, "1.23E+004"},
      {"{0:e}", {-0.00012}, "-1.200000e-004"},
      {"{0:G}", {0.1}, "0.1"},
      {"{0:G3}", {12345.678}, "1.23E+04"},
      {"{0:G3}", {1.5}, "1.5"},
      {"{0:g2}", {0.000001234}, "1.2e-06"},
      {"{0:G5}", {42}, "42"},
      {"{0:R}", {0.3}, "0.3"},
      {"{0:F2}", {std::numeric_limits<double>::infinity()}, "Infinity"},
      {"{0:N2}", {-std::numeric_limits<double>::infinity()}, "-Infinity"},
      {"{0:F2}", {std::numeric_limits<double>::quiet_NaN()}, "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(Formatted(c), "kept|" + c.expected) << c.format;
}

TEST(CompositeFormatTest, NumberPictures) {
  // A 0 in the picture forces a digit while # shows one only when it is needed, so 0.5 under
  // "#.00" has no leading zero. With "0.##", 2.0 loses its decimal point as well. A percent sign
  // multiplies by 100: 0.256 becomes 25.6 and rounds to 26%. Quotes and backslashes make the text
  // literal.
  const std::vector<Case> cases = {
      {"{0:0.00}", {2.5}, "2.50"},
      {"{0:000}", {7}, "007"},
      {"{0:#,##0}", {1234567}, "1,234,567"},
      {"{0:#,##0.##}", {1234.5}, "1,234.5"},
      {"{0:0.##}", {2.0}, "2"},
      {"{0:0.#}", {2.25}, "2.3"},
      {"{0:#.00}", {0.5}, ".50"},
      {"{0:0%}", {0.256}, "26%"},
      {"{0:0.0 'ms'}", {1.25}, "1.3 ms"},
      {"{0:\\#0}", {5}, "#5"},
      {"{0:0}", {-0.4}, "0"},
      {"{0:0.0}", {-2.25}, "-2.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Formatted(c), "kept|" + c.expected) << c.format;
}

TEST(CompositeFormatTest, DateAndTimeSpecifiersReadLocalTime) {
  const Clock::time_point m = Moment();
  // Fractions of a second are cut and not rounded: .0456789 gives 045 under fff, where rounding
  // would give 046. A single letter is a standard format, so "d" is the whole short date; the
  // percent sign in "%d" makes it a pattern for the day alone.
  const std::vector<Case> cases = {
      {"{0:yyyy-MM-dd HH:mm:ss}", {m}, "2024-03-07 09:05:02"},
      {"{0:yyyy-M-d,H:m:s}", {m}, "2024-3-7,9:5:2"},
      {"{0:yy/MM/dd hh:mm tt}", {m}, "24/03/07 09:05 AM"},
      {"{0:ddd d MMM yyyy}", {m}, "Thu 7 Mar 2024"},
      {"{0:dddd, MMMM dd}", {m}, "Thursday, March 07"},
      {"{0:HH:mm:ss.fff}", {m}, "09:05:02.045"},
      {"{0:ss.fffffff}", {m}, "02.0456789"},
      {"{0:ss.FFFF}", {m}, "02.0456"},
      {"{0:'at' HH\\h}", {m}, "at 09h"},
      {"{0}", {m}, "03/07/2024 09:05:02"},
      {"{0:G}", {m}, "03/07/2024 09:05:02"},
      {"{0:d}", {m}, "03/07/2024"},
      {"{0:T}", {m}, "09:05:02"},
      {"{0:t}", {m}, "09:05"},
      {"{0:s}", {m}, "2024-03-07T09:05:02"},
      {"{0:D}", {m}, "Thursday, 07 March 2024"},
      {"{0:%d}", {m}, "7"},
      {"{0:zzz}", {m}, Offset()},
      {"{0,22:yyyy-MM-dd}", {m}, "            2024-03-07"},
  };
  for (const Case& c : cases) EXPECT_EQ(Formatted(c), "kept|" + c.expected) << c.format;
}

TEST(CompositeFormatTest, BadFormatsAreReportedWithoutThrowingAndLeaveTheOutputAlone) {
  struct Bad {
    const char* format;
    std::vector<FormatArg> args;
    const char* reason;  // a part of the error text
  };
  // The last row fails only after "fine {0}" has been read correctly, so it shows that text
  // already formatted does not stay in the output.
  const std::vector<Bad> cases = {
      {"missing {1}", {1}, "argument index 1 is out of range (1 argument given)"},
      {"none {0}", {}, "argument index 0 is out of range (0 arguments given)"},
      {"open {0", {1}, "no closing '}'"},
      {"open {", {1}, "not followed by an argument index"},
      {"close } alone", {1}, "a '}' without its '{'"},
      {"{x}", {1}, "not followed by an argument index"},
      {"{-1}", {1}, "not followed by an argument index"},
      {"{0 1}", {1}, "unexpected '1'"},
      {"{0,}", {1}, "alignment"},
      {"{0,x}", {1}, "alignment"},
      {"{0,1000000}", {1}, "alignment"},
      {"{99999999999}", {1}, "the argument index is beyond 1000000"},
      {"{0:Q}", {1}, "unknown number format 'Q'"},
      {"{0:Z2}", {1.5}, "unknown number format 'Z'"},
      {"{0:D3}", {1.5}, "'D' needs an integer"},
      {"{0:x2}", {2.5f}, "'x' needs an integer"},
      {"{0:q}", {Moment()}, "unknown date and time format 'q'"},
      {"{0:0;(0)}", {1}, "sections"},
      {"{0:0.0.0}", {1}, "two decimal points"},
      {"{0:'open}", {1}, "unclosed quote"},
      {"{0:a{b}", {1}, "no closing '}'"},
      {"fine {0} then {1:D2", {1, 2}, "no closing '}'"},
  };
  for (const Bad& c : cases) {
    // Set anew for each row, so a change made by one format cannot hide behind another.
    std::string out = "kept";
    std::string error;
    EXPECT_FALSE(CompositeFormat::AppendTo(out, c.format, c.args, &error)) << c.format;
    EXPECT_EQ(out, "kept") << c.format;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.format << " gave: " << error;
    EXPECT_NE(error.find("at character"), std::string::npos) << error;
  }
}

TEST(CompositeFormatTest, FormatGivesTheRawTextAndAWarningForABadFormat) {
  // The console is kept quiet while a warning is provoked on purpose, and switched on again below.
  Debug::SetConsoleOutput(false);
  std::vector<std::string> warnings;
  // The callback holds a reference to warnings, so it has to be removed before that vector goes
  // out of scope.
  const int token = Debug::AddThreadedLogCallback([&](const std::string& message, const std::string&, LogType type) {
    if (type == LogType::Warning) warnings.push_back(message);
  });
  // 171 is 10 * 16 + 11, hence "ab".
  EXPECT_EQ(CompositeFormat::Format("{0:x2} and {1}", 171, "b"), "ab and b");
  EXPECT_TRUE(warnings.empty());
  // The missing second argument makes the whole format come back unchanged, not the part that
  // could be filled in.
  EXPECT_EQ(CompositeFormat::Format("{0:x2} and {1}", 171), "{0:x2} and {1}");
  Debug::RemoveLogCallback(token);
  Debug::SetConsoleOutput(true);
  // Stands after the callback is removed and the console restored, because a failed ASSERT leaves
  // the test at once. It also guards the access to warnings[0].
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("argument index 1 is out of range"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("\"{0:x2} and {1}\""), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace sandtray
