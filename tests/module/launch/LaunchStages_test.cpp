// The launch status the launcher reports for the host (LaunchStatus), read once a frame as a
// host reads it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/launch/LaunchStages.h"
#include "platform/host/LaunchStatus.h"
#include "tests/module/launch/LauncherFixture.h"

namespace sandtray {
namespace {

using testing::LauncherTest;

// Samples the launch status as a polling host would see it, at most one stage for each check. A
// stage that begins and ends between two checks is not recorded, so tests may rely on the order of
// the stages seen but not on a complete list. The record grows over calls to Follow, so a test
// that launches more than once clears m_stages in between.
class LaunchStagesTest : public LauncherTest {
 protected:
  // Runs frames until `done` holds, noting each stage seen at the end of a frame and whether a
  // download's progress was seen strictly between 0 and 1.
  bool Follow(const std::function<bool()>& done) {
    // RunUntil asks the condition before its first frame and again after each one, so the stage
    // standing when Follow is called is recorded too.
    return RunUntil([&] {
      const LaunchStatus::Value status = LaunchStatus::Get();
      // Repeats in a row collapse: idle, idle, downloading, done is kept as three entries. A stage
      // that came back later would be added again, which the order check needs to notice it.
      if (m_stages.empty() || m_stages.back() != status.stage) m_stages.push_back(status.stage);
      // Both ends are in range: 0.0 and 1.0 pass, 1.01 sets the flag. Nothing clears it, so one
      // bad sample is enough.
      if (status.progress < 0.0 || status.progress > 1.0) m_out_of_range = true;
      return done();
    });
  }

  std::vector<std::string> m_stages;
  bool m_out_of_range = false;
};

TEST_F(LaunchStagesTest, ADownloadingLaunchGoesThroughItsStagesInOrderAndEndsDone) {
  Serve("versionsablo.txt", "5");
  Serve("mainscenesablo_android_5", SceneBundle("MainScene_Sablo", "SabloWorld"));
  EXPECT_EQ(LaunchStatus::Get().stage, "") << "nothing before the launcher starts";
  OpenLauncher();
  EXPECT_EQ(LaunchStatus::Get().stage, launch_stage::kIdle);
  Transmit(R"({"route": "Sablo"})");
  ASSERT_TRUE(Follow([] { return LaunchStatus::Get().stage == launch_stage::kDone; }));
  EXPECT_EQ(ActiveScene(), "MainScene_Sablo");
  EXPECT_EQ(LaunchStatus::Get().progress, 1.0);
  EXPECT_FALSE(m_out_of_range);

  // Each stage seen is one of the launcher's, in launch order.
  const std::vector<std::string> order = {launch_stage::kIdle,        launch_stage::kWaitingForNetwork,
                                          launch_stage::kFetchingVersion, launch_stage::kDownloading,
                                          launch_stage::kConverting,  launch_stage::kOpeningBundle,
                                          launch_stage::kLoadingScene, launch_stage::kDone};
  // The position reached in `order`. Each search starts there, so stages may be skipped but not go
  // back: from kDownloading at 3, kConverting is found at 4, while kFetchingVersion at 2 lies
  // before the start and fails.
  std::size_t at = 0;
  for (const std::string& stage : m_stages) {
    const auto found = std::find(order.begin() + static_cast<std::ptrdiff_t>(at), order.end(), stage);
    ASSERT_NE(found, order.end()) << "'" << stage << "' out of order in " << ::testing::PrintToString(m_stages);
    at = static_cast<std::size_t>(found - order.begin());
  }
  // The order check alone would also pass a launch that was only seen idle and done.
  EXPECT_NE(std::find(m_stages.begin(), m_stages.end(), launch_stage::kDownloading), m_stages.end());

  // A second launch finds the bundle on disk: no download stage.
  m_stages.clear();
  SceneManager::LoadScene("LoadingScene");
  RunFrame();
  EXPECT_EQ(LaunchStatus::Get().stage, launch_stage::kIdle) << "a new launcher starts idle";
  Transmit(R"({"route": "Sablo"})");
  ASSERT_TRUE(Follow([] { return LaunchStatus::Get().stage == launch_stage::kDone; }));
  EXPECT_EQ(std::find(m_stages.begin(), m_stages.end(), launch_stage::kDownloading), m_stages.end())
      << ::testing::PrintToString(m_stages);
  // Shows that the missing download stage comes from opening the stored bundle and not from a
  // launch that was barely sampled.
  EXPECT_NE(std::find(m_stages.begin(), m_stages.end(), launch_stage::kOpeningBundle), m_stages.end());
}

TEST_F(LaunchStagesTest, AFailedLaunchEndsInTheFailedStage) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  // The cases run in order on one server, and what one arranges lasts. The last two need the
  // version file to answer normally, which the second case restores.
  const Case cases[] = {
      {"the version file answers 500", [this] { FailWith("versionsablo.txt", 500); }},
      {"the bundle is missing",
       [this] {
         // Answer looks at the status before the files, so the 500 would hide the new version
         // text. No bundle is put for version 8, so its request gets a 404.
         FailWith("versionsablo.txt", 0);
         Serve("versionsablo.txt", "8");
       }},
      {"the version text is refused", [this] { Serve("versionsablo.txt", "../8"); }},
      {"the bundle is not one",
       [this] {
         Serve("versionsablo.txt", "9");
         Serve("mainscenesablo_android_9", "not a bundle");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // A new launcher starts idle, so the kFailed of the case before cannot end the wait below at
    // once.
    OpenLauncher();
    Transmit(R"({"route": "Sablo"})");
    EXPECT_TRUE(Follow([] { return LaunchStatus::Get().stage == launch_stage::kFailed; }))
        << ::testing::PrintToString(m_stages);
    EXPECT_EQ(ActiveScene(), "LoadingScene");
    m_stages.clear();
  }
}

}  // namespace
}  // namespace sandtray
