/*
 * Checks the JSON reader's nesting limit, the positions it reports for errors, and how parse flags
 * and event handlers pass through it. Most tests build a text, read it into a fresh document and
 * compare the result or the JsonError that was filled in. The Nested helper supplies texts of an
 * exact depth, so the limit is probed at its last accepted level and one beyond. Offsets count
 * from zero, whereas lines and columns count from one.
 */
#include "platform/runtime/JsonText.h"

#include <cstdlib>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace sandtray {
namespace {

// `depth` nested arrays or objects around a number: "[[1]]" or {"a":{"a":1}}.
std::string Nested(std::size_t depth, bool objects) {
  // The openers are added one by one and the closers in a single append, so the text is balanced.
  // Depth 0 gives just "1".
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += objects ? "{\"a\":" : "[";
  text += "1";
  text.append(depth, objects ? '}' : ']');
  return text;
}

struct DepthCase {
  const char* name;
  bool objects;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }

class JsonDepthTest : public testing::TestWithParam<DepthCase> {};

TEST_P(JsonDepthTest, TheDeepestAcceptedLevelReadsAndOneMoreIsRefusedWithItsPosition) {
  const bool objects = GetParam().objects;
  rapidjson::Document document;
  JsonError error;

  ASSERT_TRUE(ReadJson(Nested(kJsonMaxDepth, objects), document, error)) << error.Describe();
  const rapidjson::Value* value = &document;
  // Walks down through every level, so a reader that dropped or merged levels would fail here even
  // though it reported success.
  for (std::size_t i = 0; i < kJsonMaxDepth; ++i) {
    ASSERT_EQ(value->IsObject(), objects);
    value = objects ? &(*value)["a"] : &(*value)[0];
  }
  EXPECT_EQ(value->GetInt(), 1);

  const std::string deeper = Nested(kJsonMaxDepth + 1, objects);
  ASSERT_FALSE(ReadJson(deeper, document, error));
  // The document still held the tree from the successful read above, so a null here shows that a
  // failed read clears it.
  EXPECT_TRUE(document.IsNull());
  EXPECT_EQ(error.what, "arrays and objects nested deeper than 512 levels");
  // The offset is the opening bracket of level 513.
  const std::size_t opener = objects ? kJsonMaxDepth * 5 : kJsonMaxDepth;
  // Each object level opens with the five characters {"a": and each array level with one. Level
  // 513 therefore starts at offset 2560 for objects and 512 for arrays, which are columns 2561 and
  // 513.
  EXPECT_EQ(error.offset, opener);
  EXPECT_EQ(deeper[error.offset], objects ? '{' : '[');
  EXPECT_EQ(error.Describe(),
            "arrays and objects nested deeper than 512 levels (line 1, column " + std::to_string(opener + 1) + ")");
}

INSTANTIATE_TEST_SUITE_P(Kinds, JsonDepthTest, testing::Values(DepthCase{"Arrays", false}, DepthCase{"Objects", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonTextTest, AHundredThousandLevelsAreRefusedWithoutExhaustingTheStack) {
  // Mixed kinds, never closed: the reader must stop at the limit, not at the end of the text.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += (i % 2) ? "{\"k\":" : "[";
  rapidjson::Document document;
  JsonError error;
  ASSERT_FALSE(ReadJson(text, document, error));
  EXPECT_NE(error.what.find("deeper than 512"), std::string::npos);
  EXPECT_EQ(error.line, 1u);
}

TEST(JsonTextTest, DepthCountsOpenLevelsNotTotalBrackets) {
  // Many siblings at a shallow depth are fine however many brackets the text holds.
  std::string text = "[";
  // Each sibling opens three levels and closes them again. The text holds 6001 opening brackets,
  // yet at most four are open at once; a counter that was not lowered on closing would refuse it.
  for (int i = 0; i < 2000; ++i) text += (i ? ",[[{}]]" : "[[{}]]");
  text += "]";
  rapidjson::Document document;
  JsonError error;
  ASSERT_TRUE(ReadJson(text, document, error)) << error.Describe();
  EXPECT_EQ(document.Size(), 2000u);
}

TEST(JsonTextTest, SyntaxErrorsNameTheLineAndColumn) {
  using namespace std::literals;
  struct Case {
    std::string_view text;
    const char* what;
    std::size_t line, column;
  };
  const Case cases[] = {
      {"{\"a\": 1,\n  \"b\": }"sv, "Invalid value.", 2, 8},
      {""sv, "The document is empty.", 1, 1},
      {"[1] 2"sv, "The document root must not be followed by other values.", 1, 5},
      {"{\"a\": 1}\0tail"sv, "the text contains a NUL character", 1, 9},
  };
  for (const auto& c : cases) {
    rapidjson::Document document;
    JsonError error;
    EXPECT_FALSE(ReadJson(c.text, document, error)) << c.text;
    EXPECT_EQ(error.what, c.what) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
  }
}

TEST(JsonTextTest, FlagsReachTheReaderAndEventsGoToAHandler) {
  rapidjson::Document document;
  JsonError error;
  // The three leading bytes are the UTF-8 byte order mark, which the reader has to skip before the
  // object.
  ASSERT_TRUE(ReadJson<rapidjson::kParseFullPrecisionFlag>("\xEF\xBB\xBF{\"n\": 0.1}", document, error))
      << error.Describe();
  EXPECT_EQ(document["n"].GetDouble(), 0.1);

  // Full precision reads every number to the nearest double and keeps integers as integers, as
  // RapidJSON's plain reading does; a zero with a fraction and a large negative exponent stays
  // zero (RapidJSON 1.1's own full-precision conversion gets it wrong).
  const char* const numbers[] = {"0", "-0", "7", "-7", "4294967295", "4294967296", "-2147483648", "-2147483649",
                                 "9223372036854775807", "-9223372036854775808", "18446744073709551615",
                                 "18446744073709551616", "-9223372036854775809", "0.1", "-2.5e-3", "1e308", "1e-400",
                                 "0.0e-300", "-0.0e-00139", "123456789012345678901234567890"};
  for (const char* number : numbers) {
    const std::string text = std::string("[") + number + "]";
    rapidjson::Document plain, full;
    // The plain parse is the reference for a number's type only. Its value may be off in the last
    // digit, so the double is compared with strtod instead.
    plain.Parse(text.c_str());
    ASSERT_TRUE(ReadJson<rapidjson::kParseFullPrecisionFlag>(text, full, error)) << number << ": " << error.Describe();
    const rapidjson::Value &p = plain[0], &f = full[0];
    EXPECT_EQ(f.IsInt(), p.IsInt()) << number;
    EXPECT_EQ(f.IsUint(), p.IsUint()) << number;
    EXPECT_EQ(f.IsInt64(), p.IsInt64()) << number;
    EXPECT_EQ(f.IsUint64(), p.IsUint64()) << number;
    EXPECT_EQ(f.IsDouble(), p.IsDouble()) << number;
    EXPECT_EQ(f.GetDouble(), std::strtod(number, nullptr)) << number;  // correctly rounded
    // The 64-bit getters assert on a value of another type, hence the guard. They also catch lost
    // digits that the comparison as double would hide, as with 9223372036854775807.
    if (p.IsInt64()) EXPECT_EQ(f.GetInt64(), p.GetInt64()) << number;
    if (p.IsUint64()) EXPECT_EQ(f.GetUint64(), p.GetUint64()) << number;
  }
  ASSERT_FALSE(ReadJson<rapidjson::kParseFullPrecisionFlag>("[1, 1e400]", document, error));
  EXPECT_EQ(error.what, "Number too big to be stored in double.");

  // The base class accepts the events that are not overridden, so arrays, objects and keys pass
  // through uncounted. With numbers delivered as strings, each one arrives at RawNumber, and
  // returning true lets the reader go on.
  struct Counter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Counter> {
    int numbers = 0;
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return ++numbers, true; }
  } counter;
  ASSERT_TRUE(ReadJsonEvents<rapidjson::kParseNumbersAsStringsFlag>("[1, [2, 3], {\"x\": 4}]", counter, error));
  EXPECT_EQ(counter.numbers, 4);
  // The depth limit holds for event reading too: 600 arrays are refused at the opening bracket of
  // level 513, which is offset 512.
  EXPECT_FALSE(ReadJsonEvents(Nested(600, false), counter, error));
  EXPECT_EQ(error.offset, kJsonMaxDepth);
}

}  // namespace
}  // namespace sandtray
