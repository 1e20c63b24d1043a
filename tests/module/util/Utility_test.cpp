/*
 * Exercises a collection of independent helpers: URL joining, colours, Unix and local time, text
 * cutting, random picks, JSON arrays, angles and clearing a transform's children. Many tests run a
 * table of inputs and expected results through one helper; where a row checks for its own error
 * message, the log is cleared first so that an earlier message cannot satisfy it. Time zone and
 * random seed are process-wide state: the former is restored by a scope object, the latter is set
 * where a repeatable sequence matters. Child clearing takes effect in two stages, with destruction
 * waiting for the end of the frame.
 */
#include "module/util/Utility.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/Random.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using UtilityTest = testing::EngineTest;

// Puts the process in a fixed time zone for one test, and restores the previous one.
class TimeZoneScope {
 public:
  explicit TimeZoneScope(const char* tz) {
    // The value is copied at once, because the pointer from getenv may not survive the setenv
    // below.
    if (const char* old = std::getenv("TZ")) m_old = old;
    setenv("TZ", tz, 1);
    // Makes the C library take up the changed variable.
    tzset();
  }
  ~TimeZoneScope() {
    // An unset TZ is different from an empty one, so having had no value is restored as no value.
    if (m_old) setenv("TZ", m_old->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> m_old;
};

struct Item {
  std::string name;
  int count = 0;
  // The order of the calls sets the order of the JSON members, so the name comes before the count
  // in the expected text.
  template <class V>
  void VisitFields(V& v) {
    v("name", name);
    v("count", count);
  }
  friend bool operator==(const Item&, const Item&) = default;
};

TEST(UtilityUrlTest, CombineUrlJoinsWithExactlyOneSlash) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  };
  // Slashes are trimmed at the joint alone: the inner slash of "a/b" and the trailing one of
  // "c/d/" stay. An empty side still gets the slash, so "a" with "" becomes "a/".
  const Case cases[] = {
      {"a/b//", "//c", "a/b/c"},      {"http://host/api/", "v1/x", "http://host/api/v1/x"},
      {"a", "b", "a/b"},              {"", "b", "/b"},
      {"a", "", "a/"},                {"///", "///", "/"},
      {"a/b", "c/d/", "a/b/c/d/"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utility::CombineUrl(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST_F(UtilityTest, ColorDicHasTheNamedColoursInOrder) {
  std::vector<std::string> names;
  for (const auto& [name, color] : Utility::ColorDic()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"gray", "yellow", "white", "green", "red", "blue", "pink", "black",
                                              "orange", "brown"}));
  EXPECT_EQ(Utility::FindColor("yellow"), (Color{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f}));
  EXPECT_EQ(Utility::FindColor("brown"), (Color{165.0f / 255.0f, 42.0f / 255.0f, 42.0f / 255.0f, 1.0f}));
  EXPECT_EQ(Utility::ColorToHex(*Utility::FindColor("pink")), "FFC0CBFF");
  EXPECT_EQ(Utility::ColorToHex(*Utility::FindColor("orange")), "FFA500FF");
  EXPECT_FALSE(Utility::FindColor("purple").has_value());
  // Repeated calls return the same object, not a fresh copy.
  EXPECT_EQ(&Utility::ColorDic(), &Utility::ColorDic());
}

TEST_F(UtilityTest, ColorToHexRoundsHalvesToEvenAndClamps) {
  struct Case {
    Color color;
    const char* hex;
  };
  // Channels chosen so that channel * 255 in single precision is exactly 0.5, 1.5, 2.5, 127.5.
  const float half = 0x1.010102p-9f, one_and_half = 0x1.818182p-8f, two_and_half = 0x1.414142p-7f;
  ASSERT_EQ(two_and_half * 255.0f, 2.5f);
  // Halves go to the even neighbour: 0.5 becomes 0, 1.5 and 2.5 both become 2, and 127.5 becomes
  // 128, giving 00 02 02 80. Values outside 0 to 1 are clamped, and NaN comes out as 00.
  const Case cases[] = {
      {{1, 0, 0, 1}, "FF0000FF"},
      {{1, 1, 1, 1}, "FFFFFFFF"},
      {{0, 0, 0, 0}, "00000000"},
      {{half, one_and_half, two_and_half, 0.5f}, "00020280"},
      {{2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f}, "FF0000FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utility::ColorToHex(c.color), c.hex);
}

TEST_F(UtilityTest, HexToColorReadsEightDigitsAndRoundTripsEveryByte) {
  EXPECT_EQ(Utility::HexToColor("FF0000FF"), (Color{1, 0, 0, 1}));
  EXPECT_EQ(Utility::HexToColor("ff8000c0"), (Color{1, 128 / 255.0f, 0, 192 / 255.0f}));
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int byte = 0; byte < 256; ++byte) {
    // Byte 0x3C, for example, gives "3C" and the text "3C003CFF", so each value is tested in the
    // red and the blue channel.
    const std::string two{kDigits[byte >> 4], kDigits[byte & 0xF]};
    const std::string hex = two + "00" + two + "FF";
    auto color = Utility::HexToColor(hex);
    ASSERT_TRUE(color.has_value()) << hex;
    EXPECT_EQ(Utility::ColorToHex(*color), hex);
  }
}

TEST_F(UtilityTest, HexToColorRefusesAnythingButEightHexDigits) {
  // The last four texts have exactly eight characters, so a length check alone would let them
  // through.
  for (const char* bad : {"", "FF0000", "FF0000FFF", "GG0000FF", "#FF0000F", " FF0000F", "FF00 0FF"}) {
    logs.clear();
    EXPECT_FALSE(Utility::HexToColor(bad).has_value()) << bad;
    EXPECT_TRUE(Logged(LogType::Error, "\"" + std::string(bad) + "\"")) << "the error names the text: " << bad;
  }
}

void ExpectColorNear(const Color& actual, const Color& expected) {
  EXPECT_NEAR(actual.r, expected.r, 1e-6f);
  EXPECT_NEAR(actual.g, expected.g, 1e-6f);
  EXPECT_NEAR(actual.b, expected.b, 1e-6f);
  // Alpha is compared exactly, since the blend sets it to 1 whatever the inputs hold.
  EXPECT_EQ(actual.a, expected.a);
}

TEST_F(UtilityTest, ColorMixIsAScreenBlendWithOpaqueAlpha) {
  const Color some{0.2f, 0.6f, 0.9f, 0.3f};
  struct Case {
    Color a, b, mixed;
  };
  // Each colour channel is 1 - (1 - a)(1 - b): for 0.5 and 0.25 that is 1 - 0.5 * 0.75 = 0.625.
  // The formula is symmetric, which is why both argument orders are tried below.
  const Case cases[] = {
      {{0, 0, 0, 0.5f}, some, {0.2f, 0.6f, 0.9f, 1}},  // black changes nothing
      {{1, 1, 1, 0}, some, {1, 1, 1, 1}},               // white stays white
      {{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.25f, 0, 1}, {0.75f, 0.625f, 0.5f, 1}},
      {{1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    ExpectColorNear(Utility::ColorMix(c.a, c.b), c.mixed);
    ExpectColorNear(Utility::ColorMix(c.b, c.a), c.mixed);
  }
}

TEST_F(UtilityTest, UnixSecondsTruncateTowardZero) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  struct Case {
    system_clock::duration offset;
    std::int64_t seconds;
  };
  // Both signs lose their fraction: 1.5 s gives 1, -1.5 s gives -1 and -0.999 s gives 0, where
  // rounding down would turn the last two into -2 and -1.
  const Case cases[] = {
      {milliseconds(0), 0},         {milliseconds(1500), 1},           {milliseconds(-1500), -1},
      {milliseconds(-999), 0},      {seconds(1700000000) + milliseconds(999), 1700000000},
  };
  for (const Case& c : cases) EXPECT_EQ(Utility::GetUnixTimeSecond(epoch + c.offset), c.seconds);
}

TEST_F(UtilityTest, LocalTimesConvertThroughTheLocalTimeZone) {
  // POSIX counts the offset from local time to UTC, so the minus sign puts the zone east of
  // Greenwich.
  TimeZoneScope zone("CST-8");  // UTC+8, no daylight saving
  const std::time_t zero = 0;
  std::tm expected{};
  ASSERT_NE(localtime_r(&zero, &expected), nullptr);
  auto epoch = Utility::GetLocalTimeFromSecond(0);
  ASSERT_TRUE(epoch.has_value());
  // std::tm counts years from 1900 and months from 0.
  EXPECT_EQ(*epoch, (LocalDateTime{expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday, expected.tm_hour,
                                   expected.tm_min, expected.tm_sec, 0}));
  EXPECT_EQ(*epoch, (LocalDateTime{1970, 1, 1, 8, 0, 0, 0}));

  EXPECT_EQ(Utility::GetLocalTimeFromMillisecond(1234), (LocalDateTime{1970, 1, 1, 8, 0, 1, 234}));
  // One millisecond before the epoch is second -1 plus 999 ms; the split rounds down so that the
  // millisecond field stays within 0 to 999.
  EXPECT_EQ(Utility::GetLocalTimeFromMillisecond(-1), (LocalDateTime{1970, 1, 1, 7, 59, 59, 999}));

  struct Case {
    LocalDateTime local;
    std::int64_t seconds;
  };
  // In this zone 08:00 is second 0. The way back truncates toward zero, so half a second before
  // the epoch is 0 and one and a half is -1. 20:00 on the leap day is 12:00 UTC.
  const Case cases[] = {
      {{1970, 1, 1, 8, 0, 0, 0}, 0},
      {{1970, 1, 1, 7, 59, 59, 500}, 0},  // -0.5 s
      {{1970, 1, 1, 7, 59, 58, 500}, -1},  // -1.5 s
      {{2024, 2, 29, 20, 0, 0, 0}, 1709208000},
  };
  for (const Case& c : cases) EXPECT_EQ(Utility::GetUnixTimeSecond(c.local), c.seconds) << c.local.day;
  for (std::int64_t s : {std::int64_t{-86400}, std::int64_t{1}, std::int64_t{1709208000}}) {
    auto local = Utility::GetLocalTimeFromSecond(s);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(Utility::GetUnixTimeSecond(*local), s);
  }
}

TEST_F(UtilityTest, LocalTimeWithAFieldOutOfRangeIsRefused) {
  struct Case {
    LocalDateTime local;
    const char* field;
  };
  // 2023 is not a leap year and April has 30 days, so the day limit depends on both month and
  // year.
  const Case cases[] = {
      {{2023, 13, 1, 0, 0, 0, 0}, "month"},   {{2023, 2, 29, 0, 0, 0, 0}, "day"},
      {{2023, 4, 31, 0, 0, 0, 0}, "day"},     {{2023, 1, 1, 24, 0, 0, 0}, "hour"},
      {{2023, 1, 1, 0, 60, 0, 0}, "minute"},  {{2023, 1, 1, 0, 0, -1, 0}, "second"},
      {{2023, 1, 1, 0, 0, 0, 1000}, "millisecond"}, {{0, 1, 1, 0, 0, 0, 0}, "year"},
  };
  for (const Case& c : cases) {
    logs.clear();
    EXPECT_FALSE(Utility::GetUnixTimeSecond(c.local).has_value()) << c.field;
    // The leading "'s " keeps "second" from being matched inside "millisecond".
    EXPECT_TRUE(Logged(LogType::Error, std::string("'s ") + c.field + " is out of range")) << c.field;
  }
  // So many seconds lead to a year that does not fit the int in std::tm.
  EXPECT_FALSE(Utility::GetLocalTimeFromSecond(std::numeric_limits<std::int64_t>::max()).has_value());
  EXPECT_TRUE(Logged(LogType::Error, "cannot convert"));
}

TEST(UtilityTextTest, StringLimitCountsIdeographsTwiceAndNeverSplitsACharacter) {
  struct Case {
    std::string text;
    int width;
    std::string cut;
  };
  const std::string sha = "\xE6\xB2\x99", pan = "\xE7\x9B\x98";  // two CJK ideographs
  const std::string last = "\xE9\xBE\xA5", past = "\xE9\xBE\xA6";  // U+9FA5 and U+9FA6
  const std::string kana = "\xE3\x81\x82";                         // U+3042, outside the range
  const std::string e_acute = "\xC3\xA9", smile = "\xF0\x9F\x98\x80";
  // Characters are taken while the width so far is below the limit, so a wide one may overshoot
  // it: with limit 3 the first ideograph brings the width to 2 and the second, still admitted, to
  // 4. U+9FA5 counts two but U+9FA6 counts one, as do kana, accented letters and emoji. Malformed
  // bytes count one apiece. Some literals are split because a hex escape would otherwise swallow
  // the letters abc.
  const Case cases[] = {
      {"abcd", 3, "abc"},
      {sha + pan, 3, sha + pan},
      {sha + pan, 6, sha + pan},
      {sha + pan + "x", 4, sha + pan},
      {"a" + sha + "b", 2, "a" + sha},
      {"ab", 5, "ab"},
      {last + last + "x", 3, last + last},
      {past + past + "x", 3, past + past + "x"},
      {kana + kana + kana, 2, kana + kana},
      {e_acute + "abc", 2, e_acute + "a"},
      {smile + "xyz", 2, smile + "x"},
      {"\xFF\xFE" "abc", 2, "\xFF\xFE"},
      {"\xE6\xB2" "abc", 2, "\xE6\xB2"},  // a cut-off sequence: two single bytes
      {"abc", 0, ""},
      {"abc", -1, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utility::StringLimit(c.text, c.width), c.cut) << c.text << " / " << c.width;
}

TEST(UtilityOrientationTest, OnlyTheFourScreenOrientationsSurvive) {
  // The keys are raw device values; those outside 1 to 4, including negative and large ones, must
  // fall back to Unknown.
  const std::map<int, ScreenOrientation> expected = {
      {-1, ScreenOrientation::Unknown},  {0, ScreenOrientation::Unknown},
      {1, ScreenOrientation::Portrait},  {2, ScreenOrientation::PortraitUpsideDown},
      {3, ScreenOrientation::LandscapeLeft}, {4, ScreenOrientation::LandscapeRight},
      {5, ScreenOrientation::Unknown},   {6, ScreenOrientation::Unknown},
      {99, ScreenOrientation::Unknown},
  };
  for (const auto& [device, screen] : expected)
    EXPECT_EQ(Utility::ConvertDeviceOrientation(static_cast<DeviceOrientation>(device)), screen) << device;
}

TEST(UtilityRandomTest, RandomSequenceDrawsDistinctNumbersWithTheEngineGenerator) {
  Random::InitState(99);
  const std::vector<int> all = Utility::GetRandomSequence(5, 5);
  std::vector<int> sorted = all;
  std::sort(sorted.begin(), sorted.end());
  // Drawing five of five gives a permutation, so sorting must restore 0 to 4.
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4}));

  Random::InitState(99);
  EXPECT_EQ(Utility::GetRandomSequence(5, 5), all);  // repeatable through Random's seed

  std::set<std::vector<int>> orders;
  for (int i = 0; i < 200; ++i) {
    const auto three = Utility::GetRandomSequence(10, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(std::set<int>(three.begin(), three.end()).size(), 3u);
    for (int v : three) ASSERT_TRUE(v >= 0 && v < 10);
    orders.insert(three);
  }
  // There are 10 * 9 * 8 = 720 ordered triples, and 200 fair draws give about 175 different ones,
  // so 100 leaves a wide margin.
  EXPECT_GT(orders.size(), 100u);
  EXPECT_TRUE(Utility::GetRandomSequence(0, 0).empty());
  // Distinct numbers cannot outnumber the range, so a count above it is refused, as is a negative
  // one.
  EXPECT_THROW(Utility::GetRandomSequence(3, 4), std::invalid_argument);
  EXPECT_THROW(Utility::GetRandomSequence(3, -1), std::invalid_argument);
}

TEST(UtilityRandomTest, RandomSortListReachesEveryOrder) {
  const std::vector<std::string> items{"a", "b", "c"};
  std::set<std::vector<std::string>> orders;
  // No seed is set here, but with six orders a fair shuffle misses one in 600 rounds with a chance
  // far below one in a billion.
  for (int i = 0; i < 600; ++i) {
    auto shuffled = Utility::RandomSortList(items);
    std::vector<std::string> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, items);
    orders.insert(shuffled);
  }
  EXPECT_EQ(orders.size(), 6u);
  EXPECT_TRUE(Utility::RandomSortList(std::vector<int>{}).empty());
}

TEST(UtilityRandomTest, RandomCombineAlwaysKeepsTheGivenValues) {
  struct Case {
    std::vector<int> values;
    std::vector<int> list;
    int count;
    std::multiset<int> picked;
  };
  // The given values are taken, then the earliest list entries not yet used fill up to the count:
  // 7 and 9 are joined by 1. Given duplicates are kept, and a count of 0 returns nothing even
  // though a value is given.
  const Case cases[] = {
      {{7, 9}, {1, 2, 7, 3, 9, 4}, 3, {7, 9, 1}},
      {{9, 7}, {7, 9}, 2, {7, 9}},
      {{5}, {1, 2, 3}, 2, {5, 1}},  // a value the list lacks is added
      {{4, 4}, {4, 1, 4}, 2, {4, 4}},
      {{}, {1, 2, 3}, 2, {1, 2}},
      {{1}, {1, 2, 3}, 0, {}},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 20; ++round) {
      const auto picked = Utility::RandomCombine(c.values, c.list, c.count);
      // Comparing multisets leaves the order open and still counts duplicates.
      EXPECT_EQ(std::multiset<int>(picked.begin(), picked.end()), c.picked) << c.count;
    }
  }
  const std::vector<std::string> words{"a", "b", "c", "d"};
  for (int round = 0; round < 20; ++round) {
    const auto picked = Utility::RandomCombine("c", words, 2);
    EXPECT_EQ(std::multiset<std::string>(picked.begin(), picked.end()), (std::multiset<std::string>{"a", "c"}));
  }
  // One value and two list entries make three at most, so four cannot be supplied.
  EXPECT_THROW(Utility::RandomCombine(std::vector<int>{5}, std::vector<int>{1, 2}, 4), std::invalid_argument);
  EXPECT_THROW(Utility::RandomCombine(1, std::vector<int>{1, 2}, -1), std::invalid_argument);
}

TEST_F(UtilityTest, ArrayJsonIsABareArrayThatReadsBack) {
  const std::vector<Item> items{{"a", 1}, {"b \"x\"", 2}};
  const std::string text = Utility::ArrayToJson(items);
  EXPECT_EQ(text, R"([{"name":"a","count":1},{"name":"b \"x\"","count":2}])");
  EXPECT_EQ(Utility::ArrayFromJson<Item>(text), items);

  EXPECT_EQ(Utility::ArrayToJson(std::vector<int>{}), "[]");
  EXPECT_EQ(Utility::ArrayFromJson<int>("[]"), std::vector<int>{});
  EXPECT_EQ(Utility::ArrayFromJson<float>(" [1.5, 2] "), (std::vector<float>{1.5f, 2.0f}));

  // Empty text yields no value, whereas "[]" above yields an empty vector, so callers can tell the
  // two apart.
  EXPECT_EQ(Utility::ArrayFromJson<int>(""), std::nullopt);
  EXPECT_TRUE(LinesOf(LogType::Error).empty());  // empty text is "nothing stored", not an error

  // JSON has no form for NaN, so the whole array is refused, not just the element.
  EXPECT_EQ(Utility::ArrayToJson(std::vector<double>{std::nan("")}), "");
  EXPECT_TRUE(Logged(LogType::Error, "not a finite number"));
}

TEST_F(UtilityTest, ArrayFromJsonRefusesTextThatIsNotOneArray) {
  struct Case {
    const char* text;
    const char* logged;
  };
  // The offset counts from the start of the caller's text: "[1," breaks off after three
  // characters. A lone blank is an error, unlike the empty text of the previous test.
  const Case cases[] = {
      {"{}", "expected a JSON array"},
      {"3", "expected a JSON array"},
      {R"([1],"list":[2])", "not valid JSON"},  // would otherwise smuggle members into the wrapper
      {"[1,", "at offset 3"},
      {R"([1,"x"])", "expected a number, found a text"},
      {" ", "not valid JSON"},
  };
  for (const Case& c : cases) {
    logs.clear();
    EXPECT_EQ(Utility::ArrayFromJson<int>(c.text), std::nullopt) << c.text;
    EXPECT_TRUE(Logged(LogType::Error, c.logged)) << c.text << " should log: " << c.logged;
  }
}

TEST(UtilityAngleTest, VectorAngleIsSignedClockwisePositive) {
  struct Case {
    glm::vec2 from, to;
    float degrees;
  };
  // The sign follows the turn from the first vector to the second, and length does not matter:
  // (2,0) to (1,1) is a counterclockwise eighth of a turn, so -45. Opposite vectors give +180
  // here. A zero or tiny vector has no usable direction and gives 0.
  const Case cases[] = {
      {{1, 0}, {0, 1}, -90.0f}, {{0, 1}, {1, 0}, 90.0f},   {{1, 0}, {1, 0}, 0.0f},
      {{1, 0}, {-1, 0}, 180.0f}, {{2, 0}, {1, 1}, -45.0f}, {{1, 0}, {3, -3}, 45.0f},
      {{0, 0}, {1, 0}, 0.0f},   {{1e-9f, 0}, {0, 1e-9f}, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Utility::VectorAngle(c.from, c.to), c.degrees, 1e-3f) << c.from.x << "," << c.from.y << " -> "
                                                                       << c.to.x << "," << c.to.y;
}

TEST_F(UtilityTest, ClearChildDetachesAtOnceAndDestroysAtTheEndOfTheFrame) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  GameObject* grandchild = GameObject::Create("grandchild");
  a->transform()->SetParent(parent->transform());
  b->transform()->SetParent(parent->transform());
  grandchild->transform()->SetParent(a->transform());
  // The handles are taken before the clearing, since they are what reports destruction after the
  // frame.
  Ref<GameObject> ra(a), rb(b), rg(grandchild), rp(parent);

  Utility::ClearChild(parent->transform());
  EXPECT_EQ(parent->transform()->childCount(), 0u);
  ASSERT_TRUE(ra && rb);  // still there until the frame ends
  EXPECT_EQ(a->transform()->parent(), nullptr);
  // The subtree stays intact, so the grandchild goes when its own parent is destroyed.
  EXPECT_EQ(grandchild->transform()->parent(), a->transform());

  RunFrame();
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rb);
  EXPECT_FALSE(rg);
  EXPECT_TRUE(rp);

  Utility::ClearChild(nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "ClearChild"));
}

}  // namespace
}  // namespace sandtray
