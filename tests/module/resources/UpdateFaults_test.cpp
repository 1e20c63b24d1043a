// A server that misbehaves for one bundle: after every fault the cache directory holds only
// complete files that match their records, cache.all lists only them, and the file arrives once
// the server behaves.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/Application.h"
#include "tests/module/resources/UpdateFixture.h"

namespace sandtray {
namespace {

using testing::Fault;

// Makes single bundles fail on the server and checks that the cache directory never claims or
// holds a half-finished file, and that a retry delivers the right bytes. A test serves its set and
// runs Check before it queues anything, and sets a fault before it queues the batch that will meet
// it. RetryWait turning positive shows that a try failed; the batch state Complete shows that the
// retry worked. The second fixture lowers the download limits, and its last test moves bundle
// downloads to a second server.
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
    // set[0] is first.png, so the bundle of case i sits at i + 1.
    const Built& bad = set[i + 1];
    SCOPED_TRACE(cases[i].name);
    Misbehave(bad.record.fullName, cases[i].fault, 2);
    TakeRequests();
    // first.png is downloaded in the first round and is current afterwards, so in later rounds the
    // failing file is the only one left to fetch.
    DownloadSourceModel* batch = Batch(update, {"first.png", bad.record.shortName});
    update.BeginDownloadSource(batch);
    // A positive wait means that the try has failed and the pause is running, the moment at which
    // a leftover partial file would show.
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
  // The same path gives both versions one full name, so the bytes and the hash are what tells them
  // apart.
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
  // The record is gone while the old file is still on disk, so ExpectCacheSound cannot be used
  // here: it fails on a file that cache.all does not list.
  EXPECT_EQ(CacheFileRecords().count(v3.record.fullName), 0u);
  EXPECT_EQ(CachedBytes(v2.record.fullName), v2.bytes) << "the old file stays until the new one is complete";
}

// Downloads that stall for a second or grow past 1 MB fail here (the request's limits, from the
// settings), so that those faults can be shown in a test's time.
class UpdateLimitTest : public testing::UpdateTest {
 protected:
  void Configure(EngineSettings& settings) override {
    testing::UpdateTest::Configure(settings);
    // The endless body comes in blocks of 65536 bytes, so the 16th block brings it to 1048576 and
    // past the limit, while the real bundles here, with texts of about 90000 bytes at most, stay
    // below it.
    settings.settings_json = R"({"downloads": {"stallSeconds": 1, "maxBytes": 1000000}})";
  }
};

TEST_F(UpdateLimitTest, StalledAndEndlessBodiesAndAnUnreachableNetworkAreRetriedFailures) {
  const Built first = Bundle("Art/First.png", "first"), stalled = Bundle("Art/Stalled.png", std::string(90000, 's')),
              endless = Bundle("Art/Endless.png", "endless");
  ShipSet({}, 1);
  ServeSet({first, stalled, endless}, 2);
  UpdateAssetBundleManager& update = Update();
  ASSERT_EQ(Check(update), "");
  Misbehave(stalled.record.fullName, Fault::Stall, 1);
  Misbehave(endless.record.fullName, Fault::Endless, 1);
  DownloadSourceModel* batch = Batch(update, {"first.png", "stalled.png", "endless.png"});
  update.BeginDownloadSource(batch);
  // A failing file holds back those after it, so the faults appear in the order of the batch:
  // endless.png is not asked for until the retry of stalled.png has succeeded.
  for (const Built* bad : {&stalled, &endless}) {
    SCOPED_TRACE(bad->record.debugName);
    ASSERT_TRUE(RunUntil([&] { return update.RetryWait(bad->record.fullName) > 0; }, 20000));
    EXPECT_FALSE(std::filesystem::exists(cacheDir() / bad->record.fullName));
    ExpectCacheSound("after the fault");
  }
  // No network: the request is refused before it is sent; that too is a failure tried again.
  const Built later = Bundle("Art/Later.png", "later");
  // The new record has to reach the manager while the network is still up, because a check without
  // network fails and could not bring it.
  ServeSet({first, stalled, endless, later}, 3);
  ASSERT_EQ(Check(update), "");
  // endless.png may still be waiting for its retry; it has to arrive before the network is
  // switched off.
  ASSERT_TRUE(RunUntil([&] { return batch->state == SourceDownloadState::Complete; }));
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  std::string error = Check(update);
  EXPECT_FALSE(error.empty()) << "an update check without network reports an error";
  DownloadSourceModel* offline = Batch(update, {"later.png"});
  update.BeginDownloadSource(offline);
  RunFrames(5);
  EXPECT_GT(update.RetryWait(later.record.fullName), 0.0);
  EXPECT_EQ(offline->DownloadState(later.record.fullName), SourceDownloadState::Download);
  // The queued batch is left alone: its own retry has to find that the network is back.
  Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  ASSERT_TRUE(RunUntil([&] { return offline->state == SourceDownloadState::Complete; }));
  for (const Built* b : {&first, &stalled, &endless, &later}) EXPECT_EQ(CachedBytes(b->record.fullName), b->bytes);
  ExpectCacheSound("at the end");
}

// Every fault of the shared misbehaving server (a connection reset among them), each for the
// bundle's first requests: the cache stays sound meanwhile and the bundle arrives afterwards.
TEST_F(UpdateLimitTest, EveryFaultOfTheMisbehavingServerIsRetriedAndLeavesTheCacheSound) {
  using F = testing::LoopbackServer::Fault;
  const struct {
    const char* name;
    F fault;
    // Requests that fail before the server behaves; stall and endless fail once, as each such try
    // lasts until a download limit ends it.
    int times;
  } cases[] = {
      {"cut short", F::CutShort, 2},     {"reset", F::Reset, 2},       {"chunked cut", F::ChunkedCut, 2},
      {"500", F::Status500, 2},          {"404", F::Status404, 2},     {"206", F::Partial206, 2},
      {"stall", F::Stall, 1},            {"endless", F::Endless, 1},   {"wrong bytes", F::WrongBytes, 2},
  };
  std::vector<Built> set;
  for (const auto& c : cases) set.push_back(Bundle(std::string("Art/") + c.name + ".png", std::string(c.name) + std::string(70000, 'w')));
  ShipSet({}, 1);
  ServeSet(set, 2);
  testing::LoopbackServer faulty(1000);
  for (const Built& b : set) faulty.ServeContent("/bundles/" + b.record.fullName, b.bytes);
  faulty.Start();
  UpdateAssetBundleManager& update = Update();
  ASSERT_EQ(Check(update), "");
  // Has to follow Check, which reads version.all and dep.all from the fixture's server; the faulty
  // one is given the bundles alone.
  update.DownloadDepAllUrl = faulty.Url("/bundles/");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Built& bad = set[i];
    const std::string path = "/bundles/" + bad.record.fullName;
    SCOPED_TRACE(cases[i].name);
    faulty.SetFault(path, cases[i].fault, cases[i].times);
    DownloadSourceModel* batch = Batch(update, {bad.record.shortName});
    update.BeginDownloadSource(batch);
    ASSERT_TRUE(RunUntil([&] { return update.RetryWait(bad.record.fullName) > 0; }, 20000));
    EXPECT_FALSE(std::filesystem::exists(cacheDir() / bad.record.fullName));
    ExpectCacheSound("after the first fault");
    ASSERT_TRUE(RunUntil([&] { return batch->state == SourceDownloadState::Complete; }, 20000));
    // The failed requests plus the one that succeeds: 3 for a case with two faults, 2 for stall
    // and endless. Each bundle has its own path, so earlier cases do not count.
    EXPECT_EQ(faulty.hits(path), cases[i].times + 1);
    EXPECT_EQ(CachedBytes(bad.record.fullName), bad.bytes);
    ExpectCacheSound("after the file arrived");
    RunFrame();
  }
  faulty.Stop();
}

}  // namespace
}  // namespace sandtray
