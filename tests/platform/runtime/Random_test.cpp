/*
 * Checks that the random source repeats for a given seed and that its integer and float ranges
 * keep to their limits, empty ranges included.
 */
#include "platform/runtime/Random.h"

#include <climits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace sandtray {
namespace {

// Mixes integer and unit draws so that a comparison covers both kinds. n gives 2n floats, and
// integers below 1000 are exact as floats.
std::vector<float> Draw(int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(static_cast<float>(Random::Range(0, 1000)));
    out.push_back(Random::value());
  }
  return out;
}

TEST(RandomTest, SameSeedRepeatsTheSequence) {
  Random::InitState(1234);
  const auto first = Draw(20);
  Random::InitState(1234);
  EXPECT_EQ(Draw(20), first);
  Random::InitState(4321);
  EXPECT_NE(Draw(20), first);
}

TEST(RandomTest, RangeStaysWithinItsBoundsAndReachesBothEnds) {
  Random::InitState(7);
  std::set<int> seen;
  for (int i = 0; i < 400; ++i) {
    const int v = Random::Range(-2, 3);
    ASSERT_GE(v, -2);
    ASSERT_LT(v, 3);
    seen.insert(v);
  }
  EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));

  for (int i = 0; i < 200; ++i) {
    // The span here is 2^32 - 1, too large for an int, so a width computed as max - min in int
    // would overflow.
    const int wide = Random::Range(INT_MIN, INT_MAX);
    ASSERT_LT(wide, INT_MAX);
    const float f = Random::Range(-1.0f, 1.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 1.0f);
    const float unit = Random::value();
    ASSERT_GE(unit, 0.0f);
    ASSERT_LE(unit, 1.0f);
  }
}

TEST(RandomTest, EmptyRangeGivesItsMinimum) {
  EXPECT_EQ(Random::Range(5, 5), 5);
  EXPECT_EQ(Random::Range(5, 2), 5);
  EXPECT_EQ(Random::Range(2.5f, 2.5f), 2.5f);
}

}  // namespace
}  // namespace sandtray
