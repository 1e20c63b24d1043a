/*
 * Checks the plain, engine-free Singleton: the object is made on first use, kept until
 * ReleaseInstance, and made anew afterwards, also when a constructor has thrown. PlainService
 * counts its constructions in static fields, so the fixture releases the instance before and after
 * each test and resets the count.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "module/core/Singleton.h"

namespace sandtray {
namespace {

class PlainService : public Singleton<PlainService> {
 public:
  static inline int made = 0;
  static inline bool throw_next = false;
  static inline bool constructor_saw_null = false;

  // The count rises before anything can throw, so a failed construction uses up serial 1 and the
  // retry gets 2.
  PlainService() : serial(++made) {
    // Instance called from inside the constructor must give null; starting another construction
    // here would recurse without end.
    constructor_saw_null = Instance() == nullptr;
    if (throw_next) {
      // Cleared before the throw, so that only one construction fails.
      throw_next = false;
      throw std::runtime_error("construction failed");
    }
  }

  static bool Created() { return IsCreate; }

  int serial;
};

class SingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlainService::ReleaseInstance();
    PlainService::made = 0;
    PlainService::throw_next = false;
  }
  void TearDown() override { PlainService::ReleaseInstance(); }
};

TEST_F(SingletonTest, InstanceMakesOneObjectOnFirstUseAndKeepsIt) {
  EXPECT_FALSE(PlainService::Created());
  PlainService* first = PlainService::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(PlainService::Created());
  PlainService::CreateInstance();
  EXPECT_EQ(PlainService::Instance(), first);
  EXPECT_EQ(PlainService::made, 1);
  EXPECT_TRUE(PlainService::constructor_saw_null);
}

TEST_F(SingletonTest, ReleaseInstanceGivesANewObjectOnTheNextInstance) {
  const int first_serial = PlainService::Instance()->serial;
  PlainService::ReleaseInstance();
  EXPECT_FALSE(PlainService::Created());
  PlainService* second = PlainService::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->serial, first_serial);
  EXPECT_EQ(PlainService::made, 2);
}

TEST_F(SingletonTest, ConstructorThatThrowsLeavesNoInstanceAndTheNextCallTriesAgain) {
  PlainService::throw_next = true;
  EXPECT_THROW(PlainService::Instance(), std::runtime_error);
  EXPECT_FALSE(PlainService::Created());
  PlainService* made = PlainService::Instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->serial, 2);
}

}  // namespace
}  // namespace sandtray
