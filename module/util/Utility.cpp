#include "module/util/Utility.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <numeric>
#include <random>

#include <glm/geometric.hpp>
#include <rapidjson/document.h>
#include "platform/runtime/JsonText.h"

#include "platform/runtime/Debug.h"
#include "platform/runtime/Encoding.h"
#include "platform/runtime/Random.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace sandtray {
namespace {

// Rounds to the nearest integer, halves to the even neighbour, whatever the floating-point
// rounding mode is.
float RoundHalfEven(float value) {
  const float lower = std::floor(value);
  const float fraction = value - lower;
  if (fraction > 0.5f) return lower + 1.0f;
  if (fraction < 0.5f) return lower;
  return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
}

int ChannelToByte(float channel) {
  const float scaled = channel * 255.0f;
  if (std::isnan(scaled)) return 0;
  return static_cast<int>(std::clamp(RoundHalfEven(scaled), 0.0f, 255.0f));
}

// Text for a log line: at most 64 bytes of what the caller passed.
std::string Quote(std::string_view text) {
  constexpr std::size_t kMax = 64;
  if (text.size() <= kMax) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, kMax)) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

// Length in bytes of the UTF-8 sequence starting at text[at] and its code point; a byte that
// does not start a well-formed sequence is a sequence of one with no code point (-1).
std::size_t NextCodePoint(std::string_view text, std::size_t at, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  code_point = static_cast<char32_t>(-1);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 1;
  }
  if (at + length > text.size()) return 1;
  if (byte(at + 1) < low || byte(at + 1) > high) return 1;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 1;
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(at + i) & 0x3F);
  code_point = value;
  return length;
}

std::optional<LocalDateTime> ToLocal(std::int64_t seconds, int millisecond, const char* operation) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (static_cast<std::int64_t>(time) != seconds || localtime_r(&time, &local) == nullptr) {
    Debug::LogError(std::string("Utility.") + operation + ": cannot convert " + std::to_string(seconds) +
                    " seconds after the epoch to local time");
    return std::nullopt;
  }
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min,         local.tm_sec,     millisecond};
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::mt19937& SortGenerator() {
  static std::mt19937 generator(
      static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return generator;
}

}  // namespace

std::string Utility::CombineUrl(std::string_view uri1, std::string_view uri2) {
  const std::size_t end = uri1.find_last_not_of('/');
  const std::size_t start = uri2.find_first_not_of('/');
  std::string url(end == std::string_view::npos ? std::string_view() : uri1.substr(0, end + 1));
  url += '/';
  if (start != std::string_view::npos) url.append(uri2.substr(start));
  return url;
}

const std::vector<Utility::NamedColor>& Utility::ColorDic() {
  static const std::vector<NamedColor> colors = {
      {"gray", {0.5f, 0.5f, 0.5f, 1.0f}},
      {"yellow", {1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f}},
      {"white", {1.0f, 1.0f, 1.0f, 1.0f}},
      {"green", {0.0f, 1.0f, 0.0f, 1.0f}},
      {"red", {1.0f, 0.0f, 0.0f, 1.0f}},
      {"blue", {0.0f, 0.0f, 1.0f, 1.0f}},
      {"pink", {1.0f, 192.0f / 255.0f, 203.0f / 255.0f, 1.0f}},
      {"black", {0.0f, 0.0f, 0.0f, 1.0f}},
      {"orange", {1.0f, 165.0f / 255.0f, 0.0f, 1.0f}},
      {"brown", {165.0f / 255.0f, 42.0f / 255.0f, 42.0f / 255.0f, 1.0f}},
  };
  return colors;
}

std::optional<Color> Utility::FindColor(std::string_view name) {
  for (const auto& [key, color] : ColorDic())
    if (key == name) return color;
  return std::nullopt;
}

std::string Utility::ColorToHex(const Color& color) {
  std::uint8_t bytes[4];
  std::size_t i = 0;
  for (float channel : {color.r, color.g, color.b, color.a})
    bytes[i++] = static_cast<std::uint8_t>(ChannelToByte(channel));
  return Encoding::HexUpper(bytes);
}

std::optional<Color> Utility::HexToColor(std::string_view hex) {
  const auto bytes = hex.size() == 8 ? Encoding::HexDecode(hex) : std::nullopt;
  const bool valid = bytes && bytes->size() == 4;
  if (!valid) {
    Debug::LogError("Utility.HexToColor: expected eight hex digits RRGGBBAA, got " + Quote(hex));
    return std::nullopt;
  }
  const auto channel = [&](std::size_t i) { return static_cast<float>((*bytes)[i]) / 255.0f; };
  return Color{channel(0), channel(1), channel(2), channel(3)};
}

Color Utility::ColorMix(const Color& a, const Color& b) {
  const auto screen = [](float x, float y) { return 1.0f - (1.0f - x) * (1.0f - y); };
  return Color{screen(a.r, b.r), screen(a.g, b.g), screen(a.b, b.b), 1.0f};
}

std::int64_t Utility::GetUnixTimeSecond(std::chrono::system_clock::time_point time) {
  // duration_cast truncates toward zero, also before the epoch.
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::optional<std::int64_t> Utility::GetUnixTimeSecond(const LocalDateTime& local) {
  const char* bad = nullptr;
  if (local.year < 1 || local.year > 9999) bad = "year";
  else if (local.month < 1 || local.month > 12) bad = "month";
  else if (local.day < 1 || local.day > DaysInMonth(local.year, local.month)) bad = "day";
  else if (local.hour < 0 || local.hour > 23) bad = "hour";
  else if (local.minute < 0 || local.minute > 59) bad = "minute";
  else if (local.second < 0 || local.second > 59) bad = "second";
  else if (local.millisecond < 0 || local.millisecond > 999) bad = "millisecond";
  if (bad) {
    Debug::LogError(std::string("Utility.GetUnixTimeSecond: the local time's ") + bad + " is out of range");
    return std::nullopt;
  }
  std::tm civil{};
  civil.tm_year = local.year - 1900;
  civil.tm_mon = local.month - 1;
  civil.tm_mday = local.day;
  civil.tm_hour = local.hour;
  civil.tm_min = local.minute;
  civil.tm_sec = local.second;
  civil.tm_isdst = -1;  // let the time zone decide whether daylight saving applies
  errno = 0;
  const std::time_t seconds = std::mktime(&civil);
  // -1 is also a valid answer (one second before the epoch); errno tells the two apart.
  if (seconds == static_cast<std::time_t>(-1) && errno != 0) {
    Debug::LogError("Utility.GetUnixTimeSecond: the local time cannot be converted to UTC");
    return std::nullopt;
  }
  const std::int64_t milliseconds = static_cast<std::int64_t>(seconds) * 1000 + local.millisecond;
  return milliseconds / 1000;  // integer division truncates toward zero
}

std::optional<LocalDateTime> Utility::GetLocalTimeFromSecond(std::int64_t seconds) {
  return ToLocal(seconds, 0, "GetLocalTimeFromSecond");
}

std::optional<LocalDateTime> Utility::GetLocalTimeFromMillisecond(std::int64_t milliseconds) {
  std::int64_t seconds = milliseconds / 1000;
  std::int64_t rest = milliseconds % 1000;
  if (rest < 0) {  // before the epoch: the millisecond still counts forward within its second
    seconds -= 1;
    rest += 1000;
  }
  return ToLocal(seconds, static_cast<int>(rest), "GetLocalTimeFromMillisecond");
}

std::string Utility::StringLimit(std::string_view text, int width) {
  if (width >= 0 && static_cast<std::size_t>(width) >= text.size()) return std::string(text);
  std::string cut;
  int taken = 0;
  for (std::size_t at = 0; at < text.size() && taken < width;) {
    char32_t code_point;
    const std::size_t length = NextCodePoint(text, at, code_point);
    cut.append(text.substr(at, length));
    taken += code_point >= 0x4E00 && code_point <= 0x9FA5 ? 2 : 1;
    at += length;
  }
  return cut;
}

ScreenOrientation Utility::ConvertDeviceOrientation(DeviceOrientation orientation) {
  switch (orientation) {
    case DeviceOrientation::Portrait: return ScreenOrientation::Portrait;
    case DeviceOrientation::PortraitUpsideDown: return ScreenOrientation::PortraitUpsideDown;
    case DeviceOrientation::LandscapeLeft: return ScreenOrientation::LandscapeLeft;
    case DeviceOrientation::LandscapeRight: return ScreenOrientation::LandscapeRight;
    default: return ScreenOrientation::Unknown;
  }
}

std::vector<int> Utility::GetRandomSequence(int total, int count) {
  if (total < 0 || count < 0 || count > total)
    throw std::invalid_argument("Utility::GetRandomSequence: cannot pick " + std::to_string(count) + " of " +
                                std::to_string(total));
  std::vector<int> pool(static_cast<std::size_t>(total));
  std::iota(pool.begin(), pool.end(), 0);
  std::vector<int> picked(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int j = Random::Range(0, total - i);
    picked[static_cast<std::size_t>(i)] = pool[static_cast<std::size_t>(j)];
    pool[static_cast<std::size_t>(j)] = pool[static_cast<std::size_t>(total - i - 1)];
  }
  return picked;
}

float Utility::VectorAngle(glm::vec2 from, glm::vec2 to) {
  const float d = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (d < 1e-15f) return 0.0f;
  const float angle = std::acos(std::clamp(glm::dot(from, to) / d, -1.0f, 1.0f)) * 57.29578f;
  const float cross_z = from.x * to.y - from.y * to.x;
  return cross_z > 0.0f ? -angle : angle;
}

void Utility::ClearChild(Transform* transform) {
  if (!transform) {
    Debug::LogError("Utility.ClearChild: the transform is null");
    return;
  }
  const std::vector<Transform*> children = transform->children();  // a copy: destruction may edit the list
  for (Transform* child : children) Object::Destroy(child->gameObject());
  transform->DetachChildren();
}

std::size_t Utility::PickInsertIndex(std::size_t length) {
  std::uniform_int_distribution<std::size_t> pick(0, length);
  return pick(SortGenerator());
}

bool Utility::IsJsonArrayText(std::string_view text) {
  rapidjson::Document document;
  JsonError error;
  if (!ReadJson(text, document, error)) {
    Debug::LogError("Utility.ArrayFromJson: the text is not valid JSON: " + error.what + " (at offset " + std::to_string(error.offset) + ")");
    return false;
  }
  if (!document.IsArray()) {
    Debug::LogError("Utility.ArrayFromJson: expected a JSON array, got " + Quote(text));
    return false;
  }
  return true;
}

}  // namespace sandtray
