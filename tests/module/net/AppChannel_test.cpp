/*
 * Checks that the release string the module reports is the version "2.4.6" which the Configure
 * override puts into the engine settings.
 */
#include <gtest/gtest.h>

#include "module/launch/AppChannel.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

class AppChannelTest : public testing::EngineTest {
 protected:
  void Configure(EngineSettings& settings) override { settings.version = "2.4.6"; }
};

TEST_F(AppChannelTest, ReleaseIsTheVersionTheEngineWasStartedWith) { EXPECT_EQ(AppChannel::Release(), "2.4.6"); }

}  // namespace
}  // namespace sandtray
