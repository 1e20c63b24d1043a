/*
 * Writes lists as JSON and reads them back, first inside an object with a `list` field and then as
 * bare arrays of a small struct whose fields are named by its `VisitFields`.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/core/ArrayJsonDataModel.h"
#include "module/util/Utility.h"
#include "platform/runtime/JsonUtility.h"

namespace sandtray {
namespace {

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

TEST(ArrayJsonDataModel, WritesTheListUnderAnEightCharacterPrefix) {
  const std::string text = JsonUtility::ToJson(ArrayJsonDataModel<int>{{1, 2}});
  EXPECT_EQ(text, R"({"list":[1,2]})");
  // The prefix is one brace, six characters for the quoted name and one colon, which makes eight.
  EXPECT_EQ(text.substr(0, 8), R"({"list":)");
}

TEST(ArrayJsonDataModel, BareArraysRoundTripThroughTheWrapper) {
  const std::vector<Item> items = {{"lamp", 2}, {"stone \"grey\"", -1}};
  const std::string text = Utility::ArrayToJson(items);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.back(), ']');
  const auto back = Utility::ArrayFromJson<Item>(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, items);

  EXPECT_EQ(Utility::ArrayToJson(std::vector<Item>{}), "[]");
  EXPECT_EQ(Utility::ArrayFromJson<Item>("[]"), std::vector<Item>{});
}

// Empty text gives no value at all, whereas "[]" gives a value that holds an empty vector.
TEST(ArrayJsonDataModel, EmptyTextGivesNoList) { EXPECT_FALSE(Utility::ArrayFromJson<Item>("").has_value()); }

}  // namespace
}  // namespace sandtray
