// A process killed (kill -9) in the middle of a batch: what it leaves is sound, and a rerun
// completes the batch with the right bytes, fetching only what is still missing.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/module/resources/UpdateFixture.h"
#include "tests/support/ChildProcess.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRootVariable = "SANDTRAY_UPDATE_CHILD_ROOT";
constexpr const char* kUrlVariable = "SANDTRAY_UPDATE_CHILD_URL";

std::vector<std::string> ShortNames() { return {"one.png", "two.png", "big.png", "four.png", "five.png"}; }

// The child's side: the parent's package and persistent directory, its server; it runs the
// update and the batch until it is killed.
class UpdateKilledChild : public testing::UpdateTest {
 protected:
  void Configure(EngineSettings& settings) override {
    if (const char* root = std::getenv(kRootVariable)) {
      std::error_code ec;
      fs::remove_all(m_root, ec);  // this process's own directory is not used
      m_root = root;
    }
    testing::UpdateTest::Configure(settings);
    settings.persistent_data_path = (m_root / "persistent").string();
  }
  // Leaves the parent's directories in place.
  void TearDown() override {}
};

TEST_F(UpdateKilledChild, DISABLED_UpdateUntilKilled) {
  const char* url = std::getenv(kUrlVariable);
  if (!url || !std::getenv(kRootVariable)) GTEST_SKIP() << "only run as the child of the killed-update test";
  UpdateAssetBundleManager& update = Update();
  update.DownloadDepAllUrl = url;
  bool checked = false;
  update.InitDepFile([&] { checked = true; }, [](const std::string&) { std::_Exit(3); });
  ASSERT_TRUE(RunUntil([&] { return checked; }));
  DownloadSourceModel* batch = Batch(update, ShortNames());
  update.BeginDownloadSource(batch);
  RunUntil([] { return false; }, 60 * 1000);  // a minute at most, should the parent be gone
}

class UpdateKilledTest : public testing::UpdateTest {};

TEST_F(UpdateKilledTest, ARerunAfterAKillMidBatchCompletesWithTheRightBytes) {
  std::mt19937_64 random(11);
  std::string noise(24 << 20, '\0');
  for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
    const std::uint64_t value = random();
    std::memcpy(noise.data() + i, &value, 8);
  }
  std::vector<Built> set = {Bundle("Art/One.png", "one"), Bundle("Art/Two.png", "two"), Bundle("Art/Big.png", noise),
                            Bundle("Art/Four.png", "four"), Bundle("Art/Five.png", "five")};
  ShipSet({}, 1);
  ServeSet(set, 2);
  Throttle(set[2].record.fullName);
  // The directory the child works in exists before it starts.
  fs::create_directories(cacheDir());

  const pid_t child = testing::SpawnThisTest("UpdateKilledChild.DISABLED_UpdateUntilKilled",
                                             {std::string(kRootVariable) + "=" + m_root.string(),
                                              std::string(kUrlVariable) + "=" + RemoteDir()});
  ASSERT_GT(child, 0);
  const std::string part = testing::KillWhenWriting(child, cacheDir(), set[2].record.fullName + ".");
  ASSERT_FALSE(part.empty()) << "the child never started the big bundle";

  // What the kill left: at most the two files before the big one recorded, each complete and
  // matching; the big one only as its partial file.
  const auto records = CacheFileRecords();
  EXPECT_LE(records.size(), 2u);
  for (const auto& [name, record] : records) {
    EXPECT_TRUE(name == set[0].record.fullName || name == set[1].record.fullName) << name;
    EXPECT_TRUE(fs::exists(cacheDir() / name)) << name;
    EXPECT_EQ(MD5Utils::GetMD5FromFile((cacheDir() / name).string()), record.hash) << name;
  }
  EXPECT_FALSE(fs::exists(cacheDir() / set[2].record.fullName));

  // The rerun: the partial file goes, only what is not recorded is fetched.
  UpdateAssetBundleManager& update = Update();
  TakeRequests();
  ASSERT_EQ(Check(update), "");
  EXPECT_FALSE(fs::exists(cacheDir() / part));
  DownloadSourceModel* batch = Batch(update, ShortNames());
  std::vector<std::string> missing;
  for (const Built& b : set)
    if (!records.count(b.record.fullName)) missing.push_back(b.record.fullName);
  EXPECT_EQ(batch->DownloadNames(), missing);
  update.BeginDownloadSource(batch);
  ASSERT_TRUE(RunUntil([&] { return batch->state == SourceDownloadState::Complete; }, 100000));
  for (const Built& b : set) EXPECT_EQ(CachedBytes(b.record.fullName), b.bytes) << b.record.debugName;
  ExpectCacheSound("after the rerun");
}

}  // namespace
}  // namespace sandtray
