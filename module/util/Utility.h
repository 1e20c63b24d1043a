#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "module/core/ArrayJsonDataModel.h"
#include "platform/runtime/JsonUtility.h"
#include "platform/scene/Color.h"
#include "platform/ui/Screen.h"  // ScreenOrientation

namespace sandtray {

class Transform;

// How the device is held, as the device reports it.
enum class DeviceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6,
};

// A civil date and time in the process's local time zone. month 1-12, day 1-31, hour 0-23,
// minute and second 0-59, millisecond 0-999.
struct LocalDateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// General helpers: URLs, colours, time, text, random picks, JSON arrays, angles and hierarchy
// clean-up. Main thread only (the random helpers share generators, ClearChild touches the scene).
class Utility {
 public:
  using NamedColor = std::pair<std::string, Color>;

  // `uri1` without its trailing "/" characters, "/", then `uri2` without its leading ones.
  static std::string CombineUrl(std::string_view uri1, std::string_view uri2);

  // The named colours, in a fixed order: gray, yellow, white, green, red, blue, pink, black,
  // orange, brown. Built on first use; the reference stays valid for the process.
  static const std::vector<NamedColor>& ColorDic();
  // The colour of that name in ColorDic, or empty when there is none.
  static std::optional<Color> FindColor(std::string_view name);

  // "RRGGBBAA", upper-case: each channel times 255 (in single precision), rounded to the
  // nearest integer with halves to even, clamped to 0..255 (NaN counts as 0).
  static std::string ColorToHex(const Color& color);
  // Reads exactly eight hex digits RRGGBBAA (either case), each byte divided by 255. Empty, with
  // an error naming the text, for anything else.
  static std::optional<Color> HexToColor(std::string_view hex);
  // Screen blend of the colours' red, green and blue (1 - (1 - a) * (1 - b) per channel, which
  // is 255 - (255 - A) * (255 - B) / 255 on the 0..255 scale); alpha 1.
  static Color ColorMix(const Color& a, const Color& b);

  // Whole seconds from the Unix epoch (UTC) to `time`, truncated toward zero.
  static std::int64_t GetUnixTimeSecond(std::chrono::system_clock::time_point time);
  // The same for a local civil time, converted to UTC through the local time zone first. Empty,
  // with an error naming the field, when a field is out of its range (year 1-9999).
  static std::optional<std::int64_t> GetUnixTimeSecond(const LocalDateTime& local);
  // The local civil time `seconds` (or `milliseconds`) after the Unix epoch; millisecond is 0
  // for the seconds form. Empty, with an error logged, when the time zone conversion fails (a
  // time too far from the epoch).
  static std::optional<LocalDateTime> GetLocalTimeFromSecond(std::int64_t seconds);
  static std::optional<LocalDateTime> GetLocalTimeFromMillisecond(std::int64_t milliseconds);

  // Cuts `text` to about `width` display units. Text of at most `width` bytes is returned
  // unchanged. Otherwise characters (UTF-8 code points) are taken from the start while the
  // width taken so far is below `width`: a CJK ideograph (U+4E00-U+9FA5) counts 2, any other
  // character 1, so the result may end one unit past `width`. A byte that does not start a
  // valid UTF-8 sequence counts as one character; a sequence is never split.
  static std::string StringLimit(std::string_view text, int width);

  // Portrait, PortraitUpsideDown, LandscapeLeft and LandscapeRight keep their number;
  // everything else is Unknown.
  static ScreenOrientation ConvertDeviceOrientation(DeviceOrientation orientation);

  // `count` distinct numbers from 0..total-1 in random order, drawn with the engine's global
  // generator (Random). Throws std::invalid_argument when count > total or either is negative.
  static std::vector<int> GetRandomSequence(int total, int count);

  // A shuffled copy: each item in turn is inserted at a uniform position among the items placed
  // so far (0..length inclusive). Uses Utility's own generator, seeded from the clock.
  template <class T>
  static std::vector<T> RandomSortList(const std::vector<T>& list) {
    std::vector<T> sorted;
    sorted.reserve(list.size());
    for (const T& item : list)
      sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(PickInsertIndex(sorted.size())), item);
    return sorted;
  }

  // `count` items of `randomList` that always include `values`, shuffled with RandomSortList.
  // The values are moved to the front of a copy of the list in their order (each replaces the
  // first occurrence of an equal item not yet placed, or is added when the list has none), then
  // the first `count` items are taken. Throws std::invalid_argument when count is negative or
  // greater than the combined length.
  template <class T>
  static std::vector<T> RandomCombine(const std::vector<std::type_identity_t<T>>& values,
                                      const std::vector<T>& randomList, int count) {
    std::vector<T> combined = randomList;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto placed = combined.begin() + static_cast<std::ptrdiff_t>(i);
      if (auto found = std::find(placed, combined.end(), values[i]); found != combined.end()) combined.erase(found);
      combined.insert(combined.begin() + static_cast<std::ptrdiff_t>(i), values[i]);
    }
    if (count < 0 || static_cast<std::size_t>(count) > combined.size())
      throw std::invalid_argument("Utility::RandomCombine: count " + std::to_string(count) + " is not within 0.." +
                                  std::to_string(combined.size()));
    combined.erase(combined.begin() + count, combined.end());
    return RandomSortList(combined);
  }
  template <class T>
  static std::vector<T> RandomCombine(const std::type_identity_t<T>& value, const std::vector<T>& randomList,
                                      int count) {
    return RandomCombine<T>(std::vector<T>{value}, randomList, count);
  }

  // Reads a bare JSON array of T ("[...]"). Empty text gives no list (nothing stored); text that
  // is not one JSON array, or an item that cannot be read, gives no list with an error logged.
  template <class T>
  static std::optional<std::vector<T>> ArrayFromJson(std::string_view json) {
    if (json.empty()) return std::nullopt;
    if (!IsJsonArrayText(json)) return std::nullopt;
    auto model = JsonUtility::FromJson<ArrayJsonDataModel<T>>("{\"list\":" + std::string(json) + "}");
    if (!model) return std::nullopt;
    return std::move(model->list);
  }
  // The list as a bare compact JSON array ("[...]"). Empty text, with an error logged, when an
  // item cannot be written.
  template <class T>
  static std::string ArrayToJson(const std::vector<T>& list) {
    constexpr std::string_view kPrefix = "{\"list\":";
    const std::string text = JsonUtility::ToJson(ArrayJsonDataModel<T>{list});
    if (text.size() <= kPrefix.size()) return {};  // writing failed, already logged
    return text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1);
  }

  // Signed angle in degrees from `from` to `to`, in -180..180; negative when `to` lies
  // counter-clockwise of `from` (so (1,0) to (0,1) is -90). 0 when either vector is (nearly) zero.
  static float VectorAngle(glm::vec2 from, glm::vec2 to);

  // Destroys every child's GameObject at the end of the frame and detaches all children at once,
  // so `transform` has no children when this returns. Logs an error for a null transform.
  static void ClearChild(Transform* transform);

 private:
  // A uniform index in 0..length inclusive from Utility's own generator.
  static std::size_t PickInsertIndex(std::size_t length);
  // True when `text` is exactly one JSON array; otherwise logs what is wrong.
  static bool IsJsonArrayText(std::string_view text);
};

}  // namespace sandtray
