#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace sandtray {

// One argument of a composite format, held by value without allocating: a truth value, a
// character, an integer (with its width in bytes, for hexadecimal of negative numbers), a
// floating-point number, a text (by view: it must outlive the formatting call), a moment (read
// in local time), or any other value fmt can print (by address, printed with fmt's "{}").
class FormatArg {
 public:
  enum class Kind : std::uint8_t { Bool, Char, Signed, Unsigned, Double, Text, Time, Other };
  using TimePoint = std::chrono::system_clock::time_point;

  FormatArg(bool value) : m_kind(Kind::Bool) { m_u = value; }
  FormatArg(char value) : m_kind(Kind::Char) { m_u = static_cast<unsigned char>(value); }
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  FormatArg(T value) : m_bytes(sizeof(T)) {
    if constexpr (std::is_signed_v<T>) {
      m_kind = Kind::Signed;
      m_i = value;
    } else {
      m_kind = Kind::Unsigned;
      m_u = value;
    }
  }
  template <std::floating_point T>
  FormatArg(T value) : m_kind(Kind::Double) {
    m_d = static_cast<double>(value);
  }
  FormatArg(const char* text) : m_kind(Kind::Text), m_text(text ? std::string_view(text) : std::string_view()) {}
  FormatArg(std::string_view text) : m_kind(Kind::Text), m_text(text) {}
  FormatArg(const std::string& text) : m_kind(Kind::Text), m_text(text) {}
  template <class Duration>
  FormatArg(std::chrono::time_point<std::chrono::system_clock, Duration> moment) : m_kind(Kind::Time) {
    m_time = std::chrono::time_point_cast<TimePoint::duration>(moment);
  }
  // Anything else fmt can print; `value` must outlive the formatting call.
  template <class T>
    requires(!std::is_arithmetic_v<T> && !std::is_convertible_v<const T&, std::string_view> &&
             fmt::is_formattable<T>::value)
  FormatArg(const T& value) : m_kind(Kind::Other) {
    m_other = {&value, [](std::string& out, const void* object) {
                 fmt::format_to(std::back_inserter(out), "{}", *static_cast<const T*>(object));
               }};
  }

  Kind kind() const { return m_kind; }
  bool boolean() const { return m_u != 0; }
  std::int64_t signed_value() const { return m_i; }
  std::uint64_t unsigned_value() const { return m_u; }
  double double_value() const { return m_d; }
  std::string_view text() const { return m_text; }
  TimePoint time() const { return m_time; }
  int bytes() const { return m_bytes; }
  // Appends an Other value as fmt prints it.
  void AppendOther(std::string& out) const { m_other.append(out, m_other.object); }

 private:
  struct Other {
    const void* object;
    void (*append)(std::string& out, const void* object);
  };
  Kind m_kind = Kind::Text;
  std::uint8_t m_bytes = 8;
  union {
    std::int64_t m_i;
    std::uint64_t m_u = 0;
    double m_d;
    TimePoint m_time;
    Other m_other;
  };
  std::string_view m_text;
};

// Composite formats: literal text with indexed placeholders
//   {index[,alignment][:format]}
// `index` picks an argument (from 0); `alignment` pads the result with spaces to that many
// characters, on the left when positive and on the right when negative (a longer result is
// kept whole); `format` says how the argument is written. "{{" and "}}" stand for "{" and "}".
//
// Numbers take the standard specifiers, a letter (either case) and an optional precision 0..99:
//   D  integers only: decimal, at least precision digits ("{0:D3}" of 7 is "007")
//   X  integers only: hexadecimal, upper or lower case by the letter, at least precision digits;
//      a negative integer is written as its two's complement at its own width
//   F  fixed point, precision decimals (2 when absent)
//   N  like F with "," between groups of three digits
//   P  the number times 100 like N, then " %"
//   E  scientific, one digit, precision decimals (6 when absent), an exponent of 3 digits
//   G  the shortest text that reads back as the same number; with precision, that many
//      significant digits, scientific when the exponent is below -5 or not below the precision
//   R  the shortest text that reads back as the same number
// or a picture: "0" a digit always written, "#" a digit written when significant, "." the
// decimal point, "," between integer digits groups the integer part by three, "%" multiplies by
// 100 and is written, text in quotes or after "\" is written as it is, as is any other
// character before or after the digits ("{0:0.00}" of 2.5 is "2.50", "{0:#,##0}" of 1234567
// is "1,234,567"). Halves round away from zero. Infinities and NaN read "Infinity",
// "-Infinity" and "NaN".
//
// Moments are written in local time. A single letter is a standard form: d "MM/dd/yyyy",
// D "dddd, dd MMMM yyyy", f "dddd, dd MMMM yyyy HH:mm", F "dddd, dd MMMM yyyy HH:mm:ss",
// g "MM/dd/yyyy HH:mm", G "MM/dd/yyyy HH:mm:ss" (also with no format), M "MMMM dd",
// s "yyyy-MM-ddTHH:mm:ss", t "HH:mm", T "HH:mm:ss", u "yyyy-MM-dd HH:mm:ssZ" (in UTC),
// Y "yyyy MMMM", O "yyyy-MM-ddTHH:mm:ss.fffffffzzz". Longer formats are pictures: yyyy yy y
// (year), MMMM MMM MM M (month name, abbreviation, number), dddd ddd dd d (day name,
// abbreviation, day of month), HH H hh h (hour 0-23, 1-12), mm m, ss s, f..fffffff (fractions
// of the second), F..FFFFFFF (the same without trailing zeros), tt t (AM/PM, A/P), zzz zz z
// (offset from UTC), quoted text and "\"-escaped characters as they are, anything else as it
// is. Names are English.
//
// Texts, truth values ("true"/"false"), characters and other values are written as they are;
// a format after their colon is ignored.
//
// Bad formats (an index out of range or not a number, an unknown specifier, a specifier that
// does not fit the argument, a brace without its partner, an alignment beyond 100,000) are
// reported, never thrown.
class CompositeFormat {
 public:
  // Appends `format` with `args` to `out`. On a bad format, `out` is left as it was, and when
  // `error` is given it receives what is wrong and where. Returns whether it succeeded.
  static bool AppendTo(std::string& out, std::string_view format, std::span<const FormatArg> args,
                       std::string* error = nullptr);

  // `format` with `args`; on a bad format, the format text unchanged, with a warning on the
  // engine's log naming the fault and the text.
  static std::string Format(std::string_view format, std::span<const FormatArg> args);
  template <class... Args>
  static std::string Format(std::string_view format, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    return Format(format, std::span<const FormatArg>(list));
  }

  // Appends `format` with `args` to `out`, or on a bad format the format text unchanged, and
  // then logs the warning described at Format. Returns whether the format was good.
  static bool AppendOrRaw(std::string& out, std::string_view format, std::span<const FormatArg> args);

  // The warning text for a bad format.
  static std::string Warning(std::string_view format, std::string_view error);
};

}  // namespace sandtray
