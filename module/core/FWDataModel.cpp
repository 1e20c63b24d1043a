/*
 * Turns the host's fortune text into a gender word and four scores. The default constructor asks
 * the installed source for the text and hands it to Parse, which splits it at the slashes and
 * converts fields 1 to 4. Missing text, missing fields and bad numbers end in a DataModelError, so
 * no partly filled model reaches a caller.
 */
#include "module/core/FWDataModel.h"

#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

namespace sandtray {
namespace {

// A function-local static is created on first use, so a source can be installed while other static
// objects are still being initialized.
FWDataModel::FortuneSource& Source() {
  static FWDataModel::FortuneSource source;
  return source;
}

// Keeps empty parts: "f//3" gives "f", "" and "3", and an empty text gives one empty part. The
// parts are views into the text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string_view TrimSpaces(std::string_view text) {
  constexpr std::string_view kSpaces = " \t\r\n";
  const auto first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

std::int32_t ParseScore(std::string_view field, int index, const char* name) {
  const auto fail = [&](const char* what) {
    return DataModelError("fortune data field " + std::to_string(index) + " (" + name + ") \"" + std::string(field) +
                          "\" " + what);
  };
  std::string_view number = TrimSpaces(field);
  const bool has_sign = !number.empty() && (number.front() == '+' || number.front() == '-');
  const std::string_view digits = has_sign ? number.substr(1) : number;
  // Checking the digits before from_chars also rejects "+-5", which would otherwise pass as -5
  // once the plus is dropped. " +42 " is trimmed to "+42" and read as 42; "2147483648" passes here
  // and fails the range check below.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    throw fail("is not a whole number");
  if (number.front() == '+') number.remove_prefix(1);  // from_chars takes '-' only
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) throw fail("is out of the int32 range");
  if (ec != std::errc() || end != number.data() + number.size()) throw fail("is not a whole number");
  return value;
}

}  // namespace

FWDataModel::FWDataModel() {
  const FortuneSource& source = Source();
  if (!source) throw DataModelError("no fortune data: the host parameters are not available");
  const std::optional<std::string> fortune = source();
  if (!fortune) throw DataModelError("no fortune data: the host parameters have no \"fortuneData\"");
  *this = Parse(*fortune);
}

FWDataModel::FWDataModel(std::string gender, std::int32_t totalScore, std::int32_t loveScore,
                         std::int32_t wealthScore, std::int32_t careerScore)
    : gender(std::move(gender)),
      totalScore(totalScore),
      loveScore(loveScore),
      wealthScore(wealthScore),
      careerScore(careerScore) {}

void FWDataModel::SetFortuneSource(FortuneSource source) { Source() = std::move(source); }

FWDataModel FWDataModel::Parse(const std::string& fortune) {
  const std::vector<std::string_view> fields = Split(fortune, '/');
  if (fields.size() < 5)
    throw DataModelError("fortune data has " + std::to_string(fields.size()) +
                         " \"/\"-separated field(s), expected gender/total/love/wealth/career");
  // The gender is copied as sent, without trimming or checking; only the scores are validated.
  return FWDataModel(std::string(fields[0]), ParseScore(fields[1], 1, "total score"),
                     ParseScore(fields[2], 2, "love score"), ParseScore(fields[3], 3, "wealth score"),
                     ParseScore(fields[4], 4, "career score"));
}

}  // namespace sandtray
