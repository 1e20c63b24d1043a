#include "platform/runtime/JsonText.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace sandtray {
namespace {

// `depth` nested arrays or objects around a number: "[[1]]" or {"a":{"a":1}}.
std::string Nested(std::size_t depth, bool objects) {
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

void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }

class JsonDepthTest : public testing::TestWithParam<DepthCase> {};

TEST_P(JsonDepthTest, TheDeepestAcceptedLevelReadsAndOneMoreIsRefusedWithItsPosition) {
  const bool objects = GetParam().objects;
  rapidjson::Document document;
  JsonError error;

  ASSERT_TRUE(ReadJson(Nested(kJsonMaxDepth, objects), document, error)) << error.Describe();
  const rapidjson::Value* value = &document;
  for (std::size_t i = 0; i < kJsonMaxDepth; ++i) {
    ASSERT_EQ(value->IsObject(), objects);
    value = objects ? &(*value)["a"] : &(*value)[0];
  }
  EXPECT_EQ(value->GetInt(), 1);

  const std::string deeper = Nested(kJsonMaxDepth + 1, objects);
  ASSERT_FALSE(ReadJson(deeper, document, error));
  EXPECT_TRUE(document.IsNull());
  EXPECT_EQ(error.what, "arrays and objects nested deeper than 512 levels");
  // The offset is the opening bracket of level 513.
  const std::size_t opener = objects ? kJsonMaxDepth * 5 : kJsonMaxDepth;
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
  ASSERT_TRUE(ReadJson<rapidjson::kParseFullPrecisionFlag>("\xEF\xBB\xBF{\"n\": 0.1}", document, error))
      << error.Describe();
  EXPECT_EQ(document["n"].GetDouble(), 0.1);

  struct Counter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Counter> {
    int numbers = 0;
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return ++numbers, true; }
  } counter;
  ASSERT_TRUE(ReadJsonEvents<rapidjson::kParseNumbersAsStringsFlag>("[1, [2, 3], {\"x\": 4}]", counter, error));
  EXPECT_EQ(counter.numbers, 4);
  EXPECT_FALSE(ReadJsonEvents(Nested(600, false), counter, error));
  EXPECT_EQ(error.offset, kJsonMaxDepth);
}

}  // namespace
}  // namespace sandtray
