/*
 * Checks that records are written to JSON and read back, using small structs that list their
 * fields in VisitFields. The visitor gets each field's name and a reference to it, and the order
 * of those calls is the order of the members in the text. Reading starts from the record's default
 * values, overwrites what the text supplies, and gives an empty optional on the first problem.
 * Failures are also logged with the path of the offending member, which the tests look up through
 * the fixture's log records.
 */
#include "platform/runtime/JsonUtility.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

// The gap between the values means that an enumerator's position in the list differs from its
// number.
enum class Shape { Cube = 0, Sphere = 3 };

struct Item {
  std::string name;
  int count = 0;
  template <class V>
  void VisitFields(V& v) {
    v("name", name);
    v("count", count);
  }
  friend bool operator==(const Item&, const Item&) = default;
};

// One field for each kind of value under test. A new field needs a line in VisitFields as well;
// without it the value is neither written nor read, and the round trip fails once the test gives
// it something other than its default.
struct Everything {
  bool flag = false;
  std::int8_t tiny = 0;
  std::uint8_t byte = 0;
  std::int64_t big = 0;
  std::uint64_t huge = 0;
  float ratio = 0.0f;
  double precise = 0.0;
  Shape shape = Shape::Cube;
  std::string text;
  std::vector<int> numbers;
  // The elements of vector<bool> are proxies, not bool references, so this field exercises a case
  // that other vectors do not.
  std::vector<bool> switches;
  std::vector<std::vector<std::string>> grid;
  glm::vec2 v2{0.0f};
  glm::vec3 v3{0.0f};
  glm::vec4 v4{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Color tint;
  Item item;
  std::vector<Item> items;

  template <class V>
  void VisitFields(V& v) {
    v("flag", flag);
    v("tiny", tiny);
    v("byte", byte);
    v("big", big);
    v("huge", huge);
    v("ratio", ratio);
    v("precise", precise);
    v("shape", shape);
    v("text", text);
    v("numbers", numbers);
    v("switches", switches);
    v("grid", grid);
    v("v2", v2);
    v("v3", v3);
    v("v4", v4);
    v("rotation", rotation);
    v("tint", tint);
    v("item", item);
    v("items", items);
  }
  friend bool operator==(const Everything&, const Everything&) = default;
};

// The initial values differ from zero and empty, so a reader that reset absent members would be
// noticed.
struct Defaults {
  int kept = 7;
  std::string label = "unset";
  glm::vec3 offset{1.0f, 2.0f, 3.0f};
  template <class V>
  void VisitFields(V& v) {
    v("kept", kept);
    v("label", label);
    v("offset", offset);
  }
};

// The integer and float fields hold less than a JSON number can express, which makes range and
// type errors reachable.
struct Narrow {
  std::uint8_t byte = 0;
  unsigned count = 0;
  int whole = 0;
  float ratio = 0.0f;
  bool flag = false;
  std::vector<Item> items;
  template <class V>
  void VisitFields(V& v) {
    v("byte", byte);
    v("count", count);
    v("whole", whole);
    v("ratio", ratio);
    v("flag", flag);
    v("items", items);
  }
};

struct Spatial {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  template <class V>
  void VisitFields(V& v) {
    v("position", position);
    v("rotation", rotation);
  }
};

struct Ratios {
  std::vector<double> values;
  template <class V>
  void VisitFields(V& v) {
    v("values", values);
  }
};

using JsonUtilityTest = testing::EngineTest;

TEST_F(JsonUtilityTest, WritesCompactTextInVisitOrder) {
  EXPECT_EQ(JsonUtility::ToJson(Item{"box \"A\"", 3}), R"({"name":"box \"A\"","count":3})");

  Defaults d;
  // 0.1f widened to double prints as 0.10000000149011612, so the short 0.1 expected below depends
  // on formatting the value as a float.
  d.offset = {0.1f, -2.5f, 1e20f};
  // Floats are written at their own precision, not as their double expansion.
  EXPECT_EQ(JsonUtility::ToJson(d), R"({"kept":7,"label":"unset","offset":{"x":0.1,"y":-2.5,"z":1e+20}})");

  Everything e;
  e.rotation = glm::quat(4.0f, 1.0f, 2.0f, 3.0f);  // w first in glm's constructor
  e.tint = {0.5f, 0.25f, 1.0f, 0.0f};
  const std::string text = JsonUtility::ToJson(e);
  EXPECT_NE(text.find(R"("rotation":{"x":1,"y":2,"z":3,"w":4})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("tint":{"r":0.5,"g":0.25,"b":1,"a":0})"), std::string::npos) << text;
  // None of the record's strings contains a space, so one found here could only come from
  // formatting.
  EXPECT_EQ(text.find(' '), std::string::npos) << text;
}

TEST_F(JsonUtilityTest, EveryFieldTypeReadsBackEqual) {
  Everything e;
  e.flag = true;
  e.tiny = -128;
  e.byte = 255;
  // The two 64-bit extremes need integer handling throughout. The largest unsigned value, for
  // instance, has no exact double and would come back changed if it passed through one.
  e.big = std::numeric_limits<std::int64_t>::min();
  e.huge = std::numeric_limits<std::uint64_t>::max();
  e.ratio = 0.1f;
  // The sum is 0.30000000000000004, which takes 17 significant digits to read back as the same
  // double.
  e.precise = 0.1 + 0.2;
  e.shape = Shape::Sphere;
  e.text = "line\nbreak \xE6\xB2\x99 \\ \"quoted\"";
  e.numbers = {3, -1, 0};
  e.switches = {true, false, true};
  e.grid = {{"a", "b"}, {}, {"c"}};
  e.v2 = {1.5f, -2.0f};
  e.v3 = {3.0f, 4.0f, 5.25f};
  e.v4 = {6.0f, 7.0f, 8.0f, 9.0f};
  e.rotation = glm::quat(0.5f, 0.5f, -0.5f, 0.5f);
  e.tint = {0.2f, 0.4f, 0.6f, 0.8f};
  e.item = {"nested", 42};
  e.items = {{"first", 1}, {"second", 2}};

  const std::string text = JsonUtility::ToJson(e);
  auto back = JsonUtility::FromJson<Everything>(text);
  ASSERT_TRUE(back.has_value()) << text;
  EXPECT_TRUE(*back == e) << text;
  // Writing the copy again catches differences that equality ignores, such as the sign of a zero.
  EXPECT_EQ(JsonUtility::ToJson(*back), text);
}

TEST_F(JsonUtilityTest, MissingMembersKeepDefaultsAndUnknownOnesAreIgnored) {
  auto read = JsonUtility::FromJson<Defaults>(R"({"label":"set","extra":[1,2],"offset":{"y":9}})");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->kept, 7);
  EXPECT_EQ(read->label, "set");
  // The vector is merged by component: only y was given, so x and z keep 1 and 3 from the
  // initializer.
  EXPECT_EQ(read->offset, glm::vec3(1.0f, 9.0f, 3.0f));

  auto empty = JsonUtility::FromJson<Defaults>("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->label, "unset");
}

TEST_F(JsonUtilityTest, WholeNumbersWrittenWithFractionOrExponentReadIntoIntegers) {
  // A number is judged by its value and not by its spelling: 1e3 is read as 1000 and -2.0 as -2.
  // The reverse also works, with the integer 3 filling a float.
  auto read = JsonUtility::FromJson<Narrow>(R"({"whole":-2.0,"count":1e3,"byte":255,"ratio":3})");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->whole, -2);
  EXPECT_EQ(read->count, 1000u);
  EXPECT_EQ(read->byte, 255);
  EXPECT_FLOAT_EQ(read->ratio, 3.0f);
}

TEST_F(JsonUtilityTest, BadTextGivesNoRecordAndLogsWhatWasWrong) {
  struct Case {
    const char* text;
    const char* logged;  // fragment of the error line
  };
  // Each entry breaks one rule. The text {"byte": has 8 characters, so its error lies at offset 8,
  // the end of the input. 3000000000 exceeds the largest int, 2147483647, and 1e300 is a valid
  // double but beyond the range of float. In items, the index counts from zero, so a fault in the
  // second element is reported under items[1].
  const Case cases[] = {
      {"", "not valid JSON"},
      {"{\"byte\":", "at offset 8"},
      {"{\"whole\":1} trailing", "not valid JSON"},
      {"[1,2]", "top level, found an array"},
      {"\"text\"", "top level, found a text"},
      {R"({"flag":1})", "'flag': expected true or false, found a number"},
      {R"({"whole":"3"})", "'whole': expected a number, found a text"},
      {R"({"whole":null})", "'whole': expected a number, found null"},
      {R"({"whole":1.5})", "'whole': expected a whole number"},
      {R"({"byte":256})", "'byte': expected a whole number from 0 to 255"},
      {R"({"count":-1})", "'count': expected a whole number from 0 to"},
      {R"({"whole":3000000000})", "'whole': expected a whole number"},
      {R"({"ratio":1e300})", "'ratio': number is too large"},
      {R"({"items":{}})", "'items': expected an array, found an object"},
      {R"({"items":[{"name":"a"},{"count":"x"}]})", "'items[1].count': expected a number, found a text"},
      {R"({"items":[{"name":"a"},7]})", "'items[1]': expected an object, found a number"},
  };
  for (const Case& c : cases) {
    // Without this, a line logged for an earlier case could satisfy the check for this one.
    logs.clear();
    EXPECT_FALSE(JsonUtility::FromJson<Narrow>(c.text).has_value()) << c.text;
    EXPECT_TRUE(Logged(LogType::Error, c.logged)) << c.text << " should log: " << c.logged;
  }
}

TEST_F(JsonUtilityTest, WrongTypeInVectorOrQuaternionMemberIsAnError) {
  EXPECT_FALSE(JsonUtility::FromJson<Spatial>(R"({"position":[1,2,3]})").has_value());
  EXPECT_TRUE(Logged(LogType::Error, "'position': expected an object, found an array"));
  // A quaternion is read as an object with named components, and the path in the message goes down
  // to the one that failed.
  EXPECT_FALSE(JsonUtility::FromJson<Spatial>(R"({"rotation":{"x":0,"w":"1"}})").has_value());
  EXPECT_TRUE(Logged(LogType::Error, "'rotation.w': expected a number"));
}

TEST_F(JsonUtilityTest, NonFiniteNumberCannotBeWritten) {
  Defaults d;
  d.offset.y = std::numeric_limits<float>::quiet_NaN();
  // JSON has no notation for NaN or infinity, so the whole record is refused and the result is
  // empty, not a text with a member left out.
  EXPECT_EQ(JsonUtility::ToJson(d), "");
  EXPECT_TRUE(Logged(LogType::Error, "'offset.y': cannot be written: not a finite number"));

  // The first element is finite, so the reported index has to come from the element that failed.
  Ratios ratios{{1.0, std::numeric_limits<double>::infinity()}};
  EXPECT_EQ(JsonUtility::ToJson(ratios), "");
  EXPECT_TRUE(Logged(LogType::Error, "'values[1]'"));
}

}  // namespace
}  // namespace sandtray
