#include "platform/host/LaunchStatus.h"

#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

class LaunchStatusTest : public testing::EngineTest {};

TEST_F(LaunchStatusTest, StagesAndProgressAreClampedAndEveryChangeMovesTheVersion) {
  LaunchStatus::Value start = LaunchStatus::Get();
  EXPECT_EQ(start.stage, "");
  EXPECT_EQ(start.progress, 0.0);

  LaunchStatus::Set("downloading", 0.5);
  LaunchStatus::Value set = LaunchStatus::Get();
  EXPECT_EQ(set.stage, "downloading");
  EXPECT_EQ(set.progress, 0.5);
  EXPECT_GT(set.version, start.version);

  struct Case {
    double given;
    double read;
  };
  for (const Case& c : {Case{1.5, 1.0}, Case{-2.0, 0.0}, Case{std::nan(""), 0.0},
                        Case{std::numeric_limits<double>::infinity(), 1.0}, Case{0.75, 0.75}}) {
    SCOPED_TRACE(c.given);
    LaunchStatus::SetProgress(c.given);
    EXPECT_EQ(LaunchStatus::Get().progress, c.read);
    EXPECT_EQ(LaunchStatus::Get().stage, "downloading");
  }
  const std::uint64_t before = LaunchStatus::Get().version;
  LaunchStatus::SetProgress(0.75);
  EXPECT_EQ(LaunchStatus::Get().version, before) << "the same progress is no change";
  LaunchStatus::Set("converting");
  EXPECT_EQ(LaunchStatus::Get().progress, 0.0) << "a new stage starts at 0 unless told";
}

TEST_F(LaunchStatusTest, OtherThreadsSetAndReadItAndEachEngineRunStartsEmpty) {
  std::thread writer([] { LaunchStatus::Set("fetching_version", 0.25); });
  writer.join();
  LaunchStatus::Value read;
  std::thread reader([&read] { read = LaunchStatus::Get(); });
  reader.join();
  EXPECT_EQ(read.stage, "fetching_version");
  EXPECT_EQ(read.progress, 0.25);

  Engine::Stop();
  EXPECT_EQ(LaunchStatus::Get().stage, "") << "empty once the engine stopped";
  LaunchStatus::Set("stale", 1.0);
  Engine::Start(EngineSettings{});
  EXPECT_EQ(LaunchStatus::Get().stage, "") << "empty in the next engine run";
  EXPECT_EQ(LaunchStatus::Get().progress, 0.0);
}

}  // namespace
}  // namespace sandtray
