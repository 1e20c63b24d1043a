// The launch steps read from the launcher's log lines.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/sandtray/LaunchTracker.h"

namespace sandtray {
namespace {

using Kind = LaunchStep::Kind;

// Lines that give no step are dropped, so indexes into the result count steps and not lines. The
// tracker keeps its state between calls, which lets a test feed lines before and after.
std::vector<LaunchStep> Feed(LaunchTracker& tracker, const std::vector<std::string>& lines) {
  std::vector<LaunchStep> steps;
  for (const auto& line : lines)
    if (auto step = tracker.OnLog(line)) steps.push_back(*step);
  return steps;
}

// Ten lines give seven steps. The app line gives none, the bundle name line is only remembered for
// later steps, and the last two lines together give a single BundleOpened.
TEST(LaunchTrackerTest, ADownloadingLaunchGivesItsStepsWithVersionAndBundle) {
  LaunchTracker tracker;
  const auto steps = Feed(tracker, {"#trc#==>当前选择app： Tavimor", "Has Network!", "#trc#==>当前场景资源AB的版本号： 12",
                                    "#trc#==>当前场景资源AB的版本： mainscene_android_12", "检测到版本不同，更新场景资源",
                                    "Into Function: Get()", "Download Finished!", "Recompress Finished!",
                                    "Bundle Load Finished", "Create assetBundle var Finished"});
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[0].kind, Kind::Network);
  EXPECT_EQ(steps[1].kind, Kind::Version);
  EXPECT_EQ(steps[1].version, "12");
  EXPECT_EQ(steps[2].kind, Kind::DownloadNeeded);
  // The line that triggers this step holds no name; the bundle comes from the line before it.
  EXPECT_EQ(steps[2].bundle, "mainscene_android_12");
  EXPECT_EQ(steps[3].kind, Kind::DownloadStarted);
  EXPECT_EQ(steps[4].kind, Kind::Downloaded);
  EXPECT_EQ(steps[4].progress, 1.0f);
  EXPECT_EQ(steps[5].kind, Kind::Recompressed);
  EXPECT_EQ(steps[6].kind, Kind::BundleOpened);
  EXPECT_EQ(steps[6].bundle, "mainscene_android_12");
  EXPECT_TRUE(tracker.downloaded());
  EXPECT_EQ(tracker.last(), Kind::BundleOpened);
}

// The same version lines as in a download lead to BundleOnDisk here, so the line after them
// decides the branch.
TEST(LaunchTrackerTest, ABundleOnDiskIsLoadedWithoutDownloadSteps) {
  LaunchTracker tracker;
  const auto steps = Feed(tracker, {"Has Network!", "#trc#==>当前场景资源AB的版本号： 7",
                                    "#trc#==>当前场景资源AB的版本： mainscenesablo_android_7", "存在场景资源，不需要更新",
                                    "Load ab from disk"});
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[2].kind, Kind::BundleOnDisk);
  EXPECT_EQ(steps[2].bundle, "mainscenesablo_android_7");
  EXPECT_EQ(steps[3].kind, Kind::LoadingFromDisk);
  EXPECT_FALSE(tracker.downloaded());
}

// A step needs a higher whole percent than the last one reported. 0.004 is still 0, 0.505 is still
// 50 and 0.4 goes back, so none of them reports; 0.999 counts as 99. "nan" and the number with a
// trailing "x" are ignored, and 1.7 is cut to 1.0.
TEST(LaunchTrackerTest, ProgressIsReportedOncePerWholePercentReached) {
  LaunchTracker tracker;
  tracker.OnLog("Into Function: Get()");
  const auto steps = Feed(tracker, {"Progress: 0", "Progress: 0", "Progress: 0.004", "Progress: 0.5", "Progress: 0.505",
                                    "Progress: 0.4", "Progress: 0.999", "Progress: nan", "Progress: 1e-05x",
                                    "Progress: 1.7"});
  std::vector<float> reported;
  for (const auto& step : steps) {
    EXPECT_EQ(step.kind, Kind::DownloadProgress);
    reported.push_back(step.progress);
  }
  // The step carries the value as logged, 0.999, and not the whole percent it was judged by.
  EXPECT_THAT(reported, ::testing::ElementsAre(0.0f, 0.5f, 0.999f, 1.0f));
  EXPECT_TRUE(LaunchTracker::IsProgressLine("Progress: 0.5"));
  EXPECT_FALSE(LaunchTracker::IsProgressLine("Download Finished!"));

  // A second download (a retry through the update prompt) reports from 0 again.
  tracker.OnLog("Into Function: Get()");
  // 25 percent lies below the 100 already reached, so this passes only if the start line resets
  // the mark.
  EXPECT_TRUE(tracker.OnLog("Progress: 0.25").has_value());
}

// Fixed lines must match whole and in the same letter case: a missing "!", a small "h" or text
// after the end is enough to fail. "Progress:" without a number is no step either.
TEST(LaunchTrackerTest, OtherLinesAreNoSteps) {
  LaunchTracker tracker;
  for (const char* line : {"", "ParametersTransmit: {}", "Has Network", "has network!", "Download Finished! again",
                           "#trc#==>当前message：", "Progress:"})
    EXPECT_FALSE(tracker.OnLog(line).has_value()) << line;
  // Ignored lines leave last() empty, so it tells "nothing seen yet" apart from any real step.
  EXPECT_FALSE(tracker.last().has_value());
}

}  // namespace
}  // namespace sandtray
