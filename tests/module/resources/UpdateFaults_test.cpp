// A server that misbehaves for one bundle: after every fault the cache directory holds only
// complete files that match their records, cache.all lists only them, and the file arrives once
// the server behaves.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/module/resources/UpdateFixture.h"

namespace sandtray {
namespace {

using testing::Fault;

class UpdateFaultTest : public testing::UpdateTest {};

TEST_F(UpdateFaultTest, EveryFaultLeavesOnlyCompleteMatchingFilesAndIsRetried) {
  const struct {
    const char* name;
    Fault fault;
  } cases[] = {
      {"body cut short", Fault::CutShort},   {"chunked body cut", Fault::ChunkedCut},
      {"500", Fault::Status500},             {"404", Fault::Status404},
      {"206 with a part", Fault::Partial206}, {"wrong bytes", Fault::WrongBytes},
  };
  std::vector<Built> set;
  const Built first = Bundle("Art/First.png", "first " + std::string(50000, 'f'));
  set.push_back(first);
  for (const auto& c : cases) set.push_back(Bundle(std::string("Art/") + c.name + ".png", std::string(c.name) + std::string(80000, 'z')));
  ShipSet({}, 1);
  ServeSet(set, 2);
  UpdateAssetBundleManager& update = Update();
  ASSERT_EQ(Check(update), "");

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Built& bad = set[i + 1];
    SCOPED_TRACE(cases[i].name);
    Misbehave(bad.record.fullName, cases[i].fault, 2);
    TakeRequests();
    DownloadSourceModel* batch = Batch(update, {"first.png", bad.record.shortName});
    update.BeginDownloadSource(batch);
    ASSERT_TRUE(RunUntil([&] { return update.RetryWait(bad.record.fullName) > 0; }));
    EXPECT_FALSE(std::filesystem::exists(cacheDir() / bad.record.fullName));
    EXPECT_EQ(batch->DownloadState(bad.record.fullName), SourceDownloadState::Download);
    ExpectCacheSound("after the first fault");
    ASSERT_TRUE(RunUntil([&] { return batch->state == SourceDownloadState::Complete; }));
    const auto asked = TakeRequests();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), bad.record.fullName), 3) << "two faults, then the file";
    EXPECT_EQ(CachedBytes(bad.record.fullName), bad.bytes);
    EXPECT_EQ(CacheFileRecords().at(bad.record.fullName).hash, bad.record.hash);
    ExpectCacheSound("after the file arrived");
    RunFrame();  // the batch leaves the queue
  }
  EXPECT_EQ(CacheFileRecords().size(), set.size());
}

TEST_F(UpdateFaultTest, AReplacedBundleLeavesCacheAllBeforeItsFileIsReplaced) {
  const Built v2 = Bundle("Art/A.png", "version two"), v3 = Bundle("Art/A.png", "version three");
  ShipSet({}, 1);
  ServeSet({v2}, 2);
  UpdateAssetBundleManager& update = Update();
  ASSERT_EQ(Check(update), "");
  DownloadSourceModel* batch = Batch(update, {"a.png"});
  update.BeginDownloadSource(batch);
  ASSERT_TRUE(RunUntil([&] { return batch->state == SourceDownloadState::Complete; }));
  EXPECT_EQ(CacheFileRecords().at(v2.record.fullName).hash, v2.record.hash);

  // Version 3 changes the bundle; its transfer stalls half way. cache.all no longer claims the
  // old bytes for that name while the new ones are on their way.
  ServeSet({v3}, 3);
  ASSERT_EQ(Check(update), "");
  Misbehave(v3.record.fullName, Fault::Stall);
  DownloadSourceModel* next = Batch(update, {"a.png"});
  update.BeginDownloadSource(next);
  ASSERT_TRUE(RunUntil([&] { return update.IsFileInFlight(); }));
  EXPECT_EQ(CacheFileRecords().count(v3.record.fullName), 0u);
  EXPECT_EQ(CachedBytes(v2.record.fullName), v2.bytes) << "the old file stays until the new one is complete";
}

}  // namespace
}  // namespace sandtray
