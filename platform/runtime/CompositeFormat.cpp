/*
 * Expands format texts with numbered placeholders such as "{0,8:N2}" into a string. Run walks the
 * text, copies literals, parses a placeholder's index, alignment and format spec, and passes the
 * argument to AppendArg, which picks a writer by the argument's kind; numbers go on to a standard
 * letter format or a digit picture, times to a date picture. The writers append straight to the
 * output and return a Fault on a bad spec, which Run turns into a message after cutting the output
 * back to its old length. AppendOrRaw then falls back to the raw format text and logs a warning.
 */
#include "platform/runtime/CompositeFormat.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <limits>
#include <optional>

#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

// ReadNumber stops as soon as a value passes its limit, so these bounds also keep long digit runs
// from overflowing.
constexpr int kMaxAlignment = 100000;
constexpr std::size_t kMaxIndex = 1000000;

// Where formatting failed and why; the text's position is added by the caller.
struct Fault {
  std::string reason;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void AppendUnsigned(std::string& out, std::uint64_t value) {
  fmt::format_int digits(value);
  out.append(digits.data(), digits.size());
}

// Inserts "," between groups of three of the digits in out[from, to).
void GroupDigits(std::string& out, std::size_t from, std::size_t to) {
  std::size_t digits = to - from;
  if (digits <= 3) return;
  std::string grouped;
  grouped.reserve(digits + digits / 3);
  for (std::size_t i = 0; i < digits; ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: in "1234567"
    // before the 2 (six left) and the 5 (three left), giving "1,234,567".
    if (i > 0 && (digits - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(out[from + i]);
  }
  out.replace(from, digits, grouped);
}

// The magnitude of `value` in fixed point with `decimals` decimals, halves rounded away from
// zero (fmt rounds the exact binary value, so only an exact half needs mending).
std::string FixedMagnitude(double value, int decimals) {
  value = std::fabs(value);
  // Formatting rounds an exact half to the even digit, so 2.5 with no decimals gives "2" here and
  // has to become "3" below.
  std::string text = fmt::format("{:.{}f}", value, decimals);
  // An exact half shows as a 5 followed by zeros only at 20 more digits; doubles carry 17.
  std::string longer = fmt::format("{:.{}f}", value, decimals + 20);
  // Index of the first digit beyond the wanted decimals. For 0.125 with 2 decimals it is 4, where
  // a 5 followed by zeros stands, so "0.12" is raised to "0.13". 2.675 is stored slightly below
  // its half, shows a 4 there, and keeps the "2.67" from fmt.
  std::size_t cut = longer.size() - 20;
  if (longer[cut] == '5' && longer.find_first_not_of('0', cut + 1) == std::string::npos) {
    // Round the truncated digits up by one in the last place.
    std::string up = longer.substr(0, cut);
    int i = static_cast<int>(up.size()) - 1;
    for (; i >= 0; --i) {
      if (up[i] == '.') continue;
      // A 9 becomes 0 and carries to the left; when the carry runs off the front, a 1 is put
      // there, so 9.5 goes through "0." to "10".
      if (up[i] == '9') {
        up[i] = '0';
        continue;
      }
      ++up[i];
      break;
    }
    if (i < 0) up.insert(up.begin(), '1');
    if (!up.empty() && up.back() == '.') up.pop_back();
    text = up;
  }
  return text;
}

bool IsNegative(const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::Signed:
      return arg.signed_value() < 0;
    case FormatArg::Kind::Double:
      // Negative zero has its sign bit set but is not treated as negative here.
      return std::signbit(arg.double_value()) && arg.double_value() != 0.0;
    default:
      return false;
  }
}

std::uint64_t Magnitude(const FormatArg& arg) {
  if (arg.kind() == FormatArg::Kind::Signed) {
    std::int64_t v = arg.signed_value();
    // Negating after the cast to unsigned is defined for the smallest int64 too, whose magnitude
    // 9223372036854775808 does not fit a signed value.
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  }
  return arg.unsigned_value();
}

double AsDouble(const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::Signed:
      return static_cast<double>(arg.signed_value());
    case FormatArg::Kind::Unsigned:
      return static_cast<double>(arg.unsigned_value());
    default:
      return arg.double_value();
  }
}

bool IsInteger(const FormatArg& arg) {
  return arg.kind() == FormatArg::Kind::Signed || arg.kind() == FormatArg::Kind::Unsigned;
}

// Appends the shortest text that reads back as `value`, scientific with an upper-case E and
// the exponent's sign ("1E+20").
void AppendShortest(std::string& out, double value) {
  std::size_t start = out.size();
  fmt::format_to(std::back_inserter(out), "{}", value);
  for (std::size_t i = start; i < out.size(); ++i)
    if (out[i] == 'e') out[i] = 'E';
}

// Scientific: one digit, `decimals` decimals, the exponent signed with at least `exponent_digits`.
void AppendScientific(std::string& out, double value, int decimals, char letter, int exponent_digits) {
  std::string text = fmt::format("{:.{}e}", std::fabs(value), decimals);
  std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  char sign = text[e + 1];
  // fmt writes at least two exponent digits, which are padded or stripped of zeros to the wanted
  // count: 1234.5 with 2 decimals is "1.23e+03" and becomes "1.23E+003" with letter 'E' and three
  // digits.
  std::string exponent = text.substr(e + 2);
  while (static_cast<int>(exponent.size()) < exponent_digits) exponent.insert(exponent.begin(), '0');
  while (static_cast<int>(exponent.size()) > exponent_digits && exponent.front() == '0') exponent.erase(0, 1);
  if (std::signbit(value)) out.push_back('-');
  out.append(mantissa).push_back(letter);
  out.push_back(sign);
  out.append(exponent);
}

// Returns false and writes nothing for a finite value, so that callers can go on to format it.
bool AppendNonFinite(std::string& out, double value) {
  if (std::isnan(value)) {
    out.append("NaN");
    return true;
  }
  if (std::isinf(value)) {
    out.append(value < 0 ? "-Infinity" : "Infinity");
    return true;
  }
  return false;
}

// A number with no format.
void AppendPlainNumber(std::string& out, const FormatArg& arg) {
  if (IsInteger(arg)) {
    if (IsNegative(arg)) out.push_back('-');
    AppendUnsigned(out, Magnitude(arg));
  } else if (!AppendNonFinite(out, arg.double_value())) {
    AppendShortest(out, arg.double_value());
  }
}

// Fixed point (optionally grouped) of a number, integers exactly.
void AppendFixed(std::string& out, const FormatArg& arg, int decimals, bool group, double scale = 1.0) {
  const bool negative = IsNegative(arg);
  std::string digits;
  // Integers skip double, which holds all whole numbers exactly only up to 2^53; 9007199254740993
  // would otherwise end in 2. The decimals are then plain zeros, as in "5.00".
  if (IsInteger(arg) && scale == 1.0) {
    digits = fmt::format_int(Magnitude(arg)).str();
    if (decimals > 0) digits.append(".").append(static_cast<std::size_t>(decimals), '0');
  } else {
    digits = FixedMagnitude(AsDouble(arg) * scale, decimals);
  }
  // A value that rounds to zero is written without its minus sign.
  if (negative && digits.find_first_not_of("0.") != std::string::npos) out.push_back('-');
  // Taken after the minus sign, so that grouping counts digits alone: -1234567.5 with 2 decimals
  // becomes "-1,234,567.50".
  std::size_t start = out.size();
  out.append(digits);
  if (group) {
    std::size_t point = out.find('.', start);
    GroupDigits(out, start, point == std::string::npos ? out.size() : point);
  }
}

std::optional<Fault> AppendStandardNumber(std::string& out, const FormatArg& arg, char letter, int precision) {
  const char spec = Upper(letter);
  if (!IsInteger(arg) && (spec == 'D' || spec == 'X'))
    return Fault{fmt::format("the specifier '{}' needs an integer argument", letter)};
  if (arg.kind() == FormatArg::Kind::Double && AppendNonFinite(out, arg.double_value())) {
    if (spec == 'P') out.append(" %");
    return std::nullopt;
  }
  switch (spec) {
    case 'D': {
      if (IsNegative(arg)) out.push_back('-');
      fmt::format_int digits(Magnitude(arg));
      // The precision is a least digit count that leaves out the sign: -5 with "D3" gives "-005".
      if (precision > 0 && static_cast<int>(digits.size()) < precision)
        out.append(static_cast<std::size_t>(precision) - digits.size(), '0');
      out.append(digits.data(), digits.size());
      return std::nullopt;
    }
    case 'X': {
      std::uint64_t bits = arg.kind() == FormatArg::Kind::Signed ? static_cast<std::uint64_t>(arg.signed_value())
                                                                  : arg.unsigned_value();
      // Negative values show their two's complement in the argument's own width: -1 of 4 bytes is
      // cut to "FFFFFFFF" instead of sixteen digits. Eight bytes need no mask, and shifting by 64
      // would be undefined.
      if (arg.bytes() < 8) bits &= (std::uint64_t{1} << (8 * arg.bytes())) - 1;
      std::string digits = letter == 'X' ? fmt::format("{:X}", bits) : fmt::format("{:x}", bits);
      if (static_cast<int>(digits.size()) < precision)
        out.append(static_cast<std::size_t>(precision) - digits.size(), '0');
      out.append(digits);
      return std::nullopt;
    }
    case 'F':
      AppendFixed(out, arg, precision < 0 ? 2 : precision, false);
      return std::nullopt;
    case 'N':
      AppendFixed(out, arg, precision < 0 ? 2 : precision, true);
      return std::nullopt;
    case 'P':
      // The factor of 100 sends integers through double as well; 0.256 gives "25.60 %".
      AppendFixed(out, arg, precision < 0 ? 2 : precision, true, 100.0);
      out.append(" %");
      return std::nullopt;
    case 'E':
      AppendScientific(out, AsDouble(arg), precision < 0 ? 6 : precision, letter, 3);
      return std::nullopt;
    case 'G':
      if (precision <= 0 || IsInteger(arg)) {
        if (precision <= 0 || Magnitude(arg) < 1e15) {
          AppendPlainNumber(out, arg);
          return std::nullopt;
        }
      }
      {
        const double value = AsDouble(arg);
        int exponent = value == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
        // The rounding to `precision` digits may carry into the next power of ten.
        std::string probe = fmt::format("{:.{}e}", std::fabs(value), precision - 1);
        // The exponent comes from the text already rounded: 9.96 at precision 2 prints as
        // "1.0e+01", so it is 1, although the value itself lies below ten.
        exponent = std::stoi(probe.substr(probe.find('e') + 1));
        if (exponent < -5 || exponent >= precision) {
          std::size_t start = out.size();
          // For example 1234.5 with "G3": the exponent 3 is not below the precision, so this
          // writes "1.23E+03".
          AppendScientific(out, value, precision - 1, letter == 'g' ? 'e' : 'E', 2);
          // Trailing zeros of the mantissa are not significant here.
          std::size_t e = out.find(letter == 'g' ? 'e' : 'E', start);
          // 5000.0 with "G3" arrives as "5.00E+03"; the zeros and then the bare point go, leaving
          // "5E+03".
          std::size_t end = e;
          while (end > start && out[end - 1] == '0') --end;
          if (end > start && out[end - 1] == '.') --end;
          out.erase(end, e - end);
        } else {
          // The decimals make up the precision counted from the first digit: 123.46 with "G4" has
          // exponent 2, so 4 - 1 - 2 = 1 decimal and "123.5".
          std::string text = fmt::format("{:.{}f}", std::fabs(value), std::max(0, precision - 1 - exponent));
          if (text.find('.') != std::string::npos) {
            while (text.back() == '0') text.pop_back();
            if (text.back() == '.') text.pop_back();
          }
          if (std::signbit(value) && text != "0") out.push_back('-');
          out.append(text);
        }
      }
      return std::nullopt;
    case 'R':
      AppendPlainNumber(out, arg);
      return std::nullopt;
    default:
      return Fault{fmt::format("unknown number format '{}'", letter)};
  }
}

// A picture of digits ("0.00", "#,##0", "0.#%").
std::optional<Fault> AppendPictureNumber(std::string& out, const FormatArg& arg, std::string_view picture) {
  if (picture.find(';') != std::string_view::npos)
    return Fault{fmt::format("number pictures with sections (';') are not supported: \"{}\"", picture)};
  std::string prefix, suffix;
  int integer_zeros = 0, decimal_zeros = 0, decimal_hashes = 0;
  bool grouped = false, point = false, percent = false, any_digit = false, digits_done = false;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    std::string literal;
    if (c == '\'' || c == '"') {
      std::size_t close = picture.find(c, i + 1);
      if (close == std::string_view::npos) return Fault{fmt::format("unclosed quote in \"{}\"", picture)};
      literal = picture.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == '\\') {
      if (i + 1 >= picture.size()) return Fault{fmt::format("'\\' at the end of \"{}\"", picture)};
      literal = picture[++i];
    } else if (c == '0' || c == '#') {
      // Once text has followed a digit the number is over: "0-0" is refused, because the number is
      // written as one unbroken piece.
      if (digits_done) return Fault{fmt::format("text between the digits of \"{}\" is not supported", picture)};
      any_digit = true;
      if (point) {
        // A '0' turns the optional decimals before it into required ones: "0.#0" counts as two
        // required decimals.
        if (c == '0') decimal_zeros = decimal_zeros + decimal_hashes + 1, decimal_hashes = 0;
        else ++decimal_hashes;
      } else if (c == '0' || integer_zeros > 0) {
        // After the first '0', a '#' counts like one: "0#" asks for at least two integer digits.
        ++integer_zeros;
      }
      continue;
    } else if (c == '.' && !digits_done) {
      if (point) return Fault{fmt::format("two decimal points in \"{}\"", picture)};
      point = true;
      continue;
    } else if (c == ',' && any_digit && !point && !digits_done) {
      // A comma counts only after the first digit and before the point; elsewhere it is literal
      // text. It turns on grouping for the whole number, wherever it stands.
      grouped = true;
      continue;
    } else if (c == '%') {
      // The sign is both an instruction to scale by 100 and text to write: 0.5 with "0%" gives
      // "50%".
      percent = true;
      literal = "%";
    } else {
      literal = c;
    }
    // The first digit sorts literals: text before it becomes the prefix, text after it the suffix.
    if (any_digit) digits_done = true;
    (any_digit ? suffix : prefix) += literal;
  }
  if (!any_digit) {
    // A picture without digits is its own text.
    out.append(prefix);
    return std::nullopt;
  }
  const int decimals = decimal_zeros + decimal_hashes;
  std::string number;
  const double scale = percent ? 100.0 : 1.0;
  if (IsInteger(arg) && scale == 1.0) {
    number = fmt::format_int(Magnitude(arg)).str();
  } else if (arg.kind() == FormatArg::Kind::Double && !std::isfinite(arg.double_value())) {
    // Written by name alone, without the picture's prefix and suffix.
    AppendNonFinite(out, arg.double_value());
    return std::nullopt;
  } else {
    number = FixedMagnitude(AsDouble(arg) * scale, decimals);
  }
  std::string whole = number.substr(0, number.find('.'));
  std::string fraction = number.find('.') == std::string::npos ? "" : number.substr(number.find('.') + 1);
  // Optional decimals are dropped when zero, from the right.
  while (static_cast<int>(fraction.size()) > decimal_zeros && fraction.back() == '0') fraction.pop_back();
  // Leading zeros beyond the picture's "0"s are not written.
  while (whole.size() > 1 && whole.front() == '0') whole.erase(0, 1);
  // With no '0' before the point a lone zero is dropped, so 0.5 with "#.##" gives ".5".
  if (whole == "0" && integer_zeros == 0) whole.clear();
  while (static_cast<int>(whole.size()) < integer_zeros) whole.insert(whole.begin(), '0');
  // Decided on the rounded digits, so -0.001 with "0.00" is written without a minus sign.
  const bool zero = whole.find_first_not_of('0') == std::string::npos &&
                    fraction.find_first_not_of('0') == std::string::npos;
  out.append(prefix);
  if (IsNegative(arg) && !zero) out.push_back('-');
  std::size_t start = out.size();
  out.append(whole);
  // Grouping follows the zero padding, so that padded zeros are grouped too: 7 with "0,000" gives
  // "0,007".
  if (grouped) GroupDigits(out, start, out.size());
  if (!fraction.empty()) out.append(".").append(fraction);
  if (whole.empty() && fraction.empty()) out.push_back('0');
  out.append(suffix);
  return std::nullopt;
}

std::optional<Fault> AppendNumber(std::string& out, const FormatArg& arg, std::string_view spec) {
  if (spec.empty()) {
    AppendPlainNumber(out, arg);
    return std::nullopt;
  }
  const char letter = spec[0];
  // A letter with up to two digits is a standard format, such as "N2"; everything else, like
  // "0.00", is a picture. The limit also keeps the precision below 100, so stoi cannot overflow.
  const bool standard = ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && spec.size() <= 3 &&
                        std::all_of(spec.begin() + 1, spec.end(), IsDigit);
  if (!standard) return AppendPictureNumber(out, arg, spec);
  int precision = -1;
  if (spec.size() > 1) precision = std::stoi(std::string(spec.substr(1)));
  return AppendStandardNumber(out, arg, letter, precision);
}

// Indexed by tm_mon and tm_wday, which count from 0 and, for days, from Sunday. The first three
// letters serve as the short names.
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

void AppendPadded(std::string& out, long value, int width) {
  fmt::format_to(std::back_inserter(out), "{:0{}}", value, width);
}

std::optional<Fault> AppendTimePicture(std::string& out, FormatArg::TimePoint moment, std::string_view picture,
                                       bool utc) {
  using namespace std::chrono;
  // floor, not a cast, keeps the remainder from going negative before 1970: a moment 0.25 s before
  // the epoch is second -1 plus 7500000 ticks.
  const auto seconds = floor<std::chrono::seconds>(moment);
  const auto ticks = duration_cast<nanoseconds>(moment - seconds).count() / 100;  // 100 ns units, 7 digits
  std::time_t whole = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm tm{};
  if (utc) {
    gmtime_r(&whole, &tm);
  } else {
    localtime_r(&whole, &tm);
  }
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    // The number of equal letters in a row selects the form of a field; cases that consume another
    // length set run themselves, since i advances by it.
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    switch (c) {
      case 'y':
        // For the year 2007, "y" gives "7", "yy" gives "07", and three or more letters the full
        // year padded to that width.
        if (run == 1) AppendPadded(out, (tm.tm_year + 1900) % 100, 1);
        else if (run == 2) AppendPadded(out, (tm.tm_year + 1900) % 100, 2);
        else AppendPadded(out, tm.tm_year + 1900, static_cast<int>(run));
        break;
      case 'M':
        if (run <= 2) AppendPadded(out, tm.tm_mon + 1, static_cast<int>(run));
        else if (run == 3) out.append(kMonths[tm.tm_mon], 3);
        else out.append(kMonths[tm.tm_mon]);
        break;
      case 'd':
        if (run <= 2) AppendPadded(out, tm.tm_mday, static_cast<int>(run));
        else if (run == 3) out.append(kDays[tm.tm_wday], 3);
        else out.append(kDays[tm.tm_wday]);
        break;
      case 'H':
        AppendPadded(out, tm.tm_hour, std::min<int>(static_cast<int>(run), 2));
        break;
      case 'h':
        // Midnight and noon both show as 12, and 13 shows as 1.
        AppendPadded(out, tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, std::min<int>(static_cast<int>(run), 2));
        break;
      case 'm':
        AppendPadded(out, tm.tm_min, std::min<int>(static_cast<int>(run), 2));
        break;
      case 's':
        AppendPadded(out, tm.tm_sec, std::min<int>(static_cast<int>(run), 2));
        break;
      case 'f':
      case 'F': {
        if (run > 7) return Fault{fmt::format("more than 7 fraction digits in \"{}\"", picture)};
        // Padding to seven digits before cutting keeps leading zeros: 0.05 s is 500000 ticks,
        // "0500000", and "ff" gives "05".
        std::string digits = fmt::format("{:07}", ticks).substr(0, run);
        if (c == 'F') {
          while (!digits.empty() && digits.back() == '0') digits.pop_back();
        }
        out.append(digits);
        break;
      }
      case 't':
        if (run == 1) out.push_back(tm.tm_hour < 12 ? 'A' : 'P');
        else out.append(tm.tm_hour < 12 ? "AM" : "PM");
        break;
      case 'z':
      case 'K': {
        // Offset in seconds east of UTC. In local time -19800 is written as "-05:30" by "zzz" and
        // "K": the sign goes out first, then 19800 / 3600 = 5 and 330 % 60 = 30.
        long offset = utc ? 0 : tm.tm_gmtoff;
        if (c == 'K' && utc) {
          out.push_back('Z');
          break;
        }
        out.push_back(offset < 0 ? '-' : '+');
        offset = std::labs(offset);
        if (c == 'z' && run == 1) AppendPadded(out, offset / 3600, 1);
        else if (c == 'z' && run == 2) AppendPadded(out, offset / 3600, 2);
        else {
          AppendPadded(out, offset / 3600, 2);
          out.push_back(':');
          AppendPadded(out, offset / 60 % 60, 2);
        }
        // Just one 'K' is consumed, since each stands for a whole offset.
        if (c == 'K') run = 1;
        break;
      }
      case '\'':
      case '"': {
        std::size_t close = picture.find(c, i + 1);
        if (close == std::string_view::npos) return Fault{fmt::format("unclosed quote in \"{}\"", picture)};
        out.append(picture.substr(i + 1, close - i - 1));
        run = close - i + 1;
        break;
      }
      case '\\':
        if (i + 1 >= picture.size()) return Fault{fmt::format("'\\' at the end of \"{}\"", picture)};
        out.push_back(picture[i + 1]);
        run = 2;
        break;
      case '%':
        // "%d": a one-letter picture rather than a standard form.
        run = 1;
        break;
      default:
        out.append(picture.substr(i, run));
        break;
    }
    i += run;
  }
  return std::nullopt;
}

std::optional<Fault> AppendTime(std::string& out, FormatArg::TimePoint moment, std::string_view spec) {
  if (spec.empty()) spec = "G";
  // A single letter is looked up among the standard forms below, and an empty spec has just become
  // "G". "%d" is two characters long and so reaches the picture code as a day number.
  if (spec.size() != 1) return AppendTimePicture(out, moment, spec, false);
  // The standard forms: a letter and the picture it stands for (in UTC for 'u').
  struct Standard {
    char letter;
    const char* picture;
  };
  static constexpr Standard kStandard[] = {
      {'d', "MM/dd/yyyy"},
      {'D', "dddd, dd MMMM yyyy"},
      {'f', "dddd, dd MMMM yyyy HH:mm"},
      {'F', "dddd, dd MMMM yyyy HH:mm:ss"},
      {'g', "MM/dd/yyyy HH:mm"},
      {'G', "MM/dd/yyyy HH:mm:ss"},
      {'M', "MMMM dd"},
      {'m', "MMMM dd"},
      {'O', "yyyy-MM-ddTHH:mm:ss.fffffffzzz"},
      {'o', "yyyy-MM-ddTHH:mm:ss.fffffffzzz"},
      {'s', "yyyy-MM-ddTHH:mm:ss"},
      {'t', "HH:mm"},
      {'T', "HH:mm:ss"},
      {'u', "yyyy-MM-dd HH:mm:ss'Z'"},
      {'Y', "yyyy MMMM"},
      {'y', "yyyy MMMM"},
  };
  for (const Standard& standard : kStandard)
    if (standard.letter == spec[0]) return AppendTimePicture(out, moment, standard.picture, standard.letter == 'u');
  return Fault{fmt::format("unknown date and time format '{}'", spec)};
}

// Only numbers and times read the spec; for the other kinds it is ignored without a fault.
std::optional<Fault> AppendArg(std::string& out, const FormatArg& arg, std::string_view spec) {
  switch (arg.kind()) {
    case FormatArg::Kind::Bool:
      out.append(arg.boolean() ? "true" : "false");
      return std::nullopt;
    case FormatArg::Kind::Char:
      out.push_back(static_cast<char>(arg.unsigned_value()));
      return std::nullopt;
    case FormatArg::Kind::Text:
      out.append(arg.text());
      return std::nullopt;
    case FormatArg::Kind::Other:
      arg.AppendOther(out);
      return std::nullopt;
    case FormatArg::Kind::Time:
      return AppendTime(out, arg.time(), spec);
    case FormatArg::Kind::Signed:
    case FormatArg::Kind::Unsigned:
    case FormatArg::Kind::Double:
      return AppendNumber(out, arg, spec);
  }
  return std::nullopt;
}

// Reads a decimal number at format[at]; false when there is none or it exceeds `limit`.
bool ReadNumber(std::string_view format, std::size_t& at, std::size_t limit, std::size_t& value) {
  if (at >= format.size() || !IsDigit(format[at])) return false;
  value = 0;
  while (at < format.size() && IsDigit(format[at])) {
    value = value * 10 + static_cast<std::size_t>(format[at] - '0');
    // Tested after each digit, before the next multiplication can overflow.
    if (value > limit) return false;
    ++at;
  }
  return true;
}

// The next '{' or '}' from `at`; a plain loop, since find_first_of calls memchr per character.
std::size_t FindBrace(std::string_view text, std::size_t at) {
  for (; at < text.size(); ++at)
    if (text[at] == '{' || text[at] == '}') return at;
  return std::string_view::npos;
}

void SkipSpaces(std::string_view format, std::size_t& at) {
  while (at < format.size() && format[at] == ' ') ++at;
}

bool Run(std::string& out, std::string_view format, std::span<const FormatArg> args, std::string* error) {
  const std::size_t original = out.size();
  // Each failing return in this function goes through here, so out returns to its old length and
  // text already in it stays.
  auto fail = [&](std::size_t at, std::string reason) {
    out.resize(original);
    if (error) *error = fmt::format("{} (at character {})", reason, at);
    return false;
  };
  std::size_t at = 0;
  while (at < format.size()) {
    // Copy the literal run up to the next brace.
    std::size_t brace = FindBrace(format, at);
    if (brace == std::string_view::npos) {
      out.append(format.substr(at));
      break;
    }
    out.append(format.substr(at, brace - at));
    at = brace;
    if (format[at] == '}') {
      if (at + 1 < format.size() && format[at + 1] == '}') {
        out.push_back('}');
        at += 2;
        continue;
      }
      return fail(at, "a '}' without its '{' (write \"}}\" for a brace)");
    }
    if (at + 1 < format.size() && format[at + 1] == '{') {
      out.push_back('{');
      at += 2;
      continue;
    }
    // Kept so that messages can point at the opening brace.
    const std::size_t open = at++;
    std::size_t index = 0;
    if (at < format.size() && IsDigit(format[at]) && !ReadNumber(format, at, kMaxIndex, index))
      return fail(open, fmt::format("the argument index is beyond {}", kMaxIndex));
    // Nothing was read, so no digit follows the brace; even a space before the index is refused.
    if (at == open + 1)
      return fail(open, "a '{' not followed by an argument index (write \"{{\" for a brace)");
    SkipSpaces(format, at);
    if (index >= args.size())
      return fail(open, fmt::format("argument index {} is out of range ({} argument{} given)", index, args.size(),
                                    args.size() == 1 ? "" : "s"));
    long alignment = 0;
    if (at < format.size() && format[at] == ',') {
      ++at;
      SkipSpaces(format, at);
      bool left = at < format.size() && format[at] == '-';
      if (left) ++at;
      std::size_t width = 0;
      if (!ReadNumber(format, at, kMaxAlignment, width))
        return fail(open, fmt::format("the alignment after ',' must be a whole number from -{0} to {0}", kMaxAlignment));
      // The sign holds the side: with 42, "{0,5}" gives three spaces and then 42, and "{0,-5}"
      // puts the spaces after it.
      alignment = left ? -static_cast<long>(width) : static_cast<long>(width);
      SkipSpaces(format, at);
    }
    std::string_view spec;
    if (at < format.size() && format[at] == ':') {
      // The spec runs to the next brace of either kind, so a spec cannot contain braces, not even
      // doubled ones.
      std::size_t close = FindBrace(format, at + 1);
      if (close == std::string_view::npos || format[close] == '{')
        return fail(open, "the placeholder has no closing '}'");
      spec = format.substr(at + 1, close - at - 1);
      at = close;
    }
    if (at >= format.size()) return fail(open, "the placeholder has no closing '}'");
    if (format[at] != '}') return fail(at, fmt::format("unexpected '{}' in a placeholder", format[at]));
    ++at;
    const std::size_t start = out.size();
    if (auto fault = AppendArg(out, args[index], spec)) return fail(open, std::move(fault->reason));
    if (alignment == 0) continue;
    // Widths count characters, not bytes: UTF-8 continuation bytes take no column.
    std::size_t written = static_cast<std::size_t>(
        std::count_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // A text already at or above this width is left whole; alignment never truncates.
    const std::size_t width = static_cast<std::size_t>(std::labs(alignment));
    if (written < width) {
      if (alignment > 0) {
        out.insert(start, width - written, ' ');
      } else {
        out.append(width - written, ' ');
      }
    }
  }
  return true;
}

}  // namespace

bool CompositeFormat::AppendTo(std::string& out, std::string_view format, std::span<const FormatArg> args,
                               std::string* error) {
  try {
    return Run(out, format, args, error);
  } catch (const std::exception& e) {
    // An Other value whose printer throws, or memory running out.
    if (error) *error = e.what();
    return false;
  }
}

std::string CompositeFormat::Format(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  AppendOrRaw(out, format, args);
  return out;
}

bool CompositeFormat::AppendOrRaw(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  std::string error;
  const std::size_t original = out.size();
  if (AppendTo(out, format, args, &error)) return true;
  // An exception skips the cut in Run, so partial output is removed here before the raw text goes
  // in.
  out.resize(original);
  out.append(format);
  Debug::LogWarning(Warning(format, error));
  return false;
}

std::string CompositeFormat::Warning(std::string_view format, std::string_view error) {
  return fmt::format("bad format text, written unformatted: {}: \"{}\"", error, format);
}

}  // namespace sandtray
