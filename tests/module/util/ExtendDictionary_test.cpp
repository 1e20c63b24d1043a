/*
 * Checks adding and replacing entries through helpers that work on both std::map and
 * std::unordered_map. The typed tests run once per map type, and a separate test covers values
 * that can only be moved.
 */
#include "module/util/ExtendDictionary.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

namespace sandtray {
namespace {

template <class Map>
class ExtendDictionaryTest : public ::testing::Test {};

using MapTypes = ::testing::Types<std::map<std::string, int>, std::unordered_map<std::string, int>>;
TYPED_TEST_SUITE(ExtendDictionaryTest, MapTypes);

TYPED_TEST(ExtendDictionaryTest, TryAddKeepsAnExistingValue) {
  TypeParam dict{{"a", 1}};
  // The inner call returns the map itself, so calls can be chained; comparing addresses shows that
  // no copy was made.
  TypeParam& same = ExtendDictionary::TryAdd(ExtendDictionary::TryAdd(dict, "a", 5), "b", 2);
  EXPECT_EQ(&same, &dict);
  EXPECT_EQ(dict, (TypeParam{{"a", 1}, {"b", 2}}));
}

TYPED_TEST(ExtendDictionaryTest, AddOrReplaceOverwrites) {
  TypeParam dict{{"a", 1}};
  TypeParam& same = ExtendDictionary::AddOrReplace(ExtendDictionary::AddOrReplace(dict, "a", 5), "b", 2);
  EXPECT_EQ(&same, &dict);
  EXPECT_EQ(dict, (TypeParam{{"a", 5}, {"b", 2}}));
}

TEST(ExtendDictionaryMoveTest, MoveOnlyValueIsNotConsumedWhenTheKeyExists) {
  std::map<int, std::unique_ptr<int>> dict;
  dict.emplace(1, std::make_unique<int>(10));
  auto spare = std::make_unique<int>(20);
  // std::move only permits the move. The key exists, so `spare` keeps its value and can be used
  // again below.
  ExtendDictionary::TryAdd(dict, 1, std::move(spare));
  EXPECT_EQ(*dict.at(1), 10);
  ASSERT_NE(spare, nullptr);  // try_emplace leaves the argument alone when it does not insert
  ExtendDictionary::AddOrReplace(dict, 1, std::move(spare));
  EXPECT_EQ(*dict.at(1), 20);
}

}  // namespace
}  // namespace sandtray
