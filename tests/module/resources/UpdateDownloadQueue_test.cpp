// The download queue: batches by priority, one file in flight, progress, completion, retries.
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/module/resources/UpdateFixture.h"

namespace sandtray {
namespace {

using testing::Fault;

// Drives the update manager's download queue frame by frame against a loopback server and compares
// batch states, callbacks and the server's request log. Each test calls Serving first, because
// Full and Fulls look names up in the map it fills. Batches are then filled by Batch, given
// callbacks by Observe and queued with BeginDownloadSource; RunFrame or RunUntil moves them on.
// Fetched empties the request log, so a second call sees just the newer requests.
class DownloadQueueTest : public testing::UpdateTest {
 protected:
  // Bundles "Art/<name>.png" for each name, shipped in no set and served in version 2, with the
  // check done.
  UpdateAssetBundleManager& Serving(const std::vector<std::string>& names) {
    std::vector<Built> set;
    for (const std::string& name : names) {
      set.push_back(Bundle("Art/" + name + ".png", "bytes of " + name + std::string(2000, 'x')));
      m_built[name] = set.back();
    }
    // An empty package at version 1 against version 2 on the server means that every bundle of the
    // set has to be downloaded.
    ShipSet({}, 1);
    ServeSet(set, 2);
    UpdateAssetBundleManager& update = Update();
    EXPECT_EQ(Check(update), "");
    TakeRequests();
    return update;
  }
  std::string Full(const std::string& name) { return m_built.at(name).record.fullName; }
  std::vector<std::string> Fulls(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (auto& n : names) out.push_back(Full(n));
    return out;
  }
  // Bundle requests since the last call (the version and dependency files left out).
  std::vector<std::string> Fetched() {
    std::vector<std::string> out;
    for (auto& name : TakeRequests())
      if (name != "version.all" && name != "dep.all") out.push_back(name);
    return out;
  }

  // Records what a batch reports.
  struct Watch {
    std::vector<float> progress;
    int completions = 0;
    std::vector<std::string> order;  // completion order across batches, by label
  };
  // The callbacks hold a reference to watch and the pointer order, so both must outlive any frame
  // that can still run this batch. order may be null when the sequence across batches does not
  // matter.
  void Observe(DownloadSourceModel* batch, Watch& watch, const std::string& label, std::vector<std::string>* order) {
    batch->onUpdateProgress = [&watch](float p) { watch.progress.push_back(p); };
    batch->onComplete = [&watch, label, order] {
      ++watch.completions;
      if (order) order->push_back(label);
    };
  }

  std::map<std::string, Built> m_built;
};

TEST_F(DownloadQueueTest, BatchesRunByPriorityAndAStartedBatchFinishesFirst) {
  UpdateAssetBundleManager& update = Serving({"l1", "l2", "h1", "n1", "n2", "x1"});
  std::vector<std::string> order;
  Watch low, high, normal, higher;

  // Queued together, neither started: High before Low.
  DownloadSourceModel* lowBatch = Batch(update, {"l1.png", "l2.png"}, DownloadPriority::Low);
  DownloadSourceModel* highBatch = Batch(update, {"h1.png"}, DownloadPriority::High);
  Observe(lowBatch, low, "low", &order);
  Observe(highBatch, high, "high", &order);
  // Low goes in first, so priority, not the order of queueing, has to put High ahead.
  update.BeginDownloadSource(lowBatch);
  update.BeginDownloadSource(highBatch);
  EXPECT_EQ(lowBatch->state, SourceDownloadState::Waiting);
  ASSERT_TRUE(RunUntil([&] { return low.completions == 1; }));
  EXPECT_EQ(order, (std::vector<std::string>{"high", "low"}));
  EXPECT_EQ(Fetched(), Fulls({"h1", "l1", "l2"}));

  // A Higher batch queued while a Normal one downloads waits for it.
  DownloadSourceModel* normalBatch = Batch(update, {"n1.png", "n2.png"}, DownloadPriority::Normal);
  Observe(normalBatch, normal, "normal", &order);
  update.BeginDownloadSource(normalBatch);
  // Stops at the first frame with a transfer under way, so that the Higher batch arrives while
  // Normal still has files to fetch.
  ASSERT_TRUE(RunUntil([&] { return update.IsFileInFlight(); }));
  EXPECT_EQ(normalBatch->state, SourceDownloadState::Downloading);
  DownloadSourceModel* higherBatch = Batch(update, {"x1.png"}, DownloadPriority::Higher);
  Observe(higherBatch, higher, "higher", &order);
  update.BeginDownloadSource(higherBatch);
  EXPECT_EQ(update.QueuedBatches().front(), normalBatch);
  ASSERT_TRUE(RunUntil([&] { return higher.completions == 1; }));
  EXPECT_EQ(order, (std::vector<std::string>{"high", "low", "normal", "higher"}));
  EXPECT_EQ(Fetched(), Fulls({"n1", "n2", "x1"}));
  for (const char* name : {"l1", "l2", "h1", "n1", "n2", "x1"}) EXPECT_EQ(CachedBytes(Full(name)), m_built[name].bytes);
  EXPECT_EQ(normal.completions, 1) << "onComplete runs once";
  ExpectCacheSound("after four batches");
}

TEST_F(DownloadQueueTest, EdgeBatches) {
  UpdateAssetBundleManager& update = Serving({"a", "b"});
  // Every bundle current: Complete after filling, no progress reported, completes at the head.
  testing::WriteFile(cacheDir() / Full("a"), m_built["a"].bytes);
  // The file on disk gets its record here; together they make the bundle current, so the batch
  // lists nothing to fetch.
  update.WriterCacheDepAll(m_built["a"].record);
  Watch current;
  // unknown.png is in no served set; it adds no entry to the download list, and the batch is still
  // Complete.
  DownloadSourceModel* currentBatch = Batch(update, {"a.png", "unknown.png"});
  EXPECT_EQ(currentBatch->state, SourceDownloadState::Complete);
  EXPECT_TRUE(currentBatch->download.empty());
  Observe(currentBatch, current, "current", nullptr);
  update.BeginDownloadSource(currentBatch);
  EXPECT_EQ(currentBatch->state, SourceDownloadState::Complete) << "queued as it is";
  RunFrame();
  EXPECT_EQ(current.completions, 1);
  EXPECT_TRUE(current.progress.empty());

  // An empty list: progress 1 on its first frame at the head, completion on the next.
  Watch empty;
  DownloadSourceModel* emptyBatch = Batch(update, {});
  // Unlike the batch above, a batch without names is left at None by filling and so takes one
  // frame more: state and progress first, onComplete second.
  EXPECT_EQ(emptyBatch->state, SourceDownloadState::None);
  Observe(emptyBatch, empty, "empty", nullptr);
  update.BeginDownloadSource(emptyBatch);
  RunFrame();
  EXPECT_EQ(empty.progress, std::vector<float>{1.0f});
  EXPECT_EQ(empty.completions, 0);
  EXPECT_EQ(emptyBatch->state, SourceDownloadState::Complete);
  RunFrame();
  EXPECT_EQ(empty.completions, 1);
  EXPECT_TRUE(update.QueuedBatches().empty());

  // Two batches needing the same bundle: the second finds it fetched and asks for nothing.
  Watch first, second;
  DownloadSourceModel* one = Batch(update, {"b.png"});
  DownloadSourceModel* two = Batch(update, {"b.png"});
  // Both batches are filled before either runs, so both list b; the second can learn that the file
  // is there only when its turn comes.
  EXPECT_EQ(two->DownloadNames(), std::vector<std::string>{Full("b")});
  Observe(one, first, "one", nullptr);
  Observe(two, second, "two", nullptr);
  update.BeginDownloadSource(one);
  update.BeginDownloadSource(two);
  ASSERT_TRUE(RunUntil([&] { return second.completions == 1; }));
  EXPECT_EQ(Fetched(), std::vector<std::string>{Full("b")});
  EXPECT_EQ(two->DownloadState(Full("b")), SourceDownloadState::Complete);
  EXPECT_EQ(second.progress.back(), 1.0f);
}

TEST_F(DownloadQueueTest, ProgressCountsFilesDoneBeforeTheOneInFlight) {
  UpdateAssetBundleManager& update = Serving({"p1", "p2", "p3", "p4"});
  // No count is given, so each request for p2 stalls after half its bytes and the batch stays
  // frozen with p1 done.
  Misbehave(Full("p2"), Fault::Stall);
  Watch watch;
  DownloadSourceModel* batch = Batch(update, {"p1.png", "p2.png", "p3.png", "p4.png"});
  Observe(batch, watch, "batch", nullptr);
  update.BeginDownloadSource(batch);
  // Fetched empties the log at each poll, so the names are gathered here until the second request
  // has reached the server.
  std::vector<std::string> asked;
  ASSERT_TRUE(RunUntil([&] {
    for (auto& name : Fetched()) asked.push_back(name);
    return asked.size() == 2;
  }));
  RunFrames(3);
  EXPECT_EQ(batch->DownloadState(Full("p1")), SourceDownloadState::Complete);
  EXPECT_EQ(batch->DownloadState(Full("p3")), SourceDownloadState::Download) << "one file in flight at a time";
  // One of four files is done, 1 / 4 = 0.25; the half of p2 that the server sent adds nothing.
  EXPECT_FLOAT_EQ(batch->progress, 0.25f);
  EXPECT_FLOAT_EQ(watch.progress.back(), 0.25f);
  EXPECT_EQ(batch->DownloadState(Full("p2")), SourceDownloadState::Downloading);
  for (auto& name : Fetched()) asked.push_back(name);
  EXPECT_EQ(asked, Fulls({"p1", "p2"}));
}

TEST_F(DownloadQueueTest, AFileThatKeepsFailingBlocksItsBatchAndTheNextWithGrowingPauses) {
  UpdateAssetBundleManager& update = Serving({"ok", "bad", "later"});
  Misbehave(Full("bad"), Fault::Status500);
  Watch first, next;
  DownloadSourceModel* batch = Batch(update, {"ok.png", "bad.png"}, DownloadPriority::High);
  DownloadSourceModel* waiting = Batch(update, {"later.png"}, DownloadPriority::Low);
  Observe(batch, first, "first", nullptr);
  Observe(waiting, next, "next", nullptr);
  update.BeginDownloadSource(batch);
  update.BeginDownloadSource(waiting);

  // 80 s of frames (1/30 s each): the pauses double from 0.5 s up to 30 s, so the file is tried
  // at about 0, 0.5, 1.5, 3.5, 7.5, 15.5, 31.5 and 61.5 s.
  std::vector<double> waits;
  double lastWait = 0;
  for (int i = 0; i < 80 * 30; ++i) {
    RunFrame();
    const double wait = update.RetryWait(Full("bad"));
    // RetryWait falls while a pause runs down, so a rise marks the start of a new pause and its
    // value is that pause's length: 0 to 0.5 first, later 0 to 1. The small margin keeps rounding
    // from counting as a rise.
    if (wait > lastWait + 1e-9) waits.push_back(wait);
    lastWait = wait;
    // Frames can pass faster than the 1/30 s they stand for; a real millisecond gives the server
    // time to answer before many simulated frames go by.
    if (update.IsFileInFlight()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto asked = Fetched();
  const auto bad = std::count(asked.begin(), asked.end(), Full("bad"));
  // Eight tries fit into 80 s, as the ninth would come at about 91.5 s; the bounds leave room for
  // the time the requests take.
  EXPECT_GE(bad, 6);
  EXPECT_LE(bad, 9) << "a failing file is not asked for every frame";
  EXPECT_EQ(std::count(asked.begin(), asked.end(), Full("later")), 0) << "the next batch waits";
  ASSERT_GE(waits.size(), 6u);
  EXPECT_NEAR(waits[0], 0.5, 0.05);
  EXPECT_NEAR(waits[1], 1.0, 0.05);
  EXPECT_NEAR(waits[2], 2.0, 0.05);
  EXPECT_LE(waits.back(), UpdateAssetBundleManager::kMaxRetryDelay + 1e-9);
  EXPECT_EQ(first.completions, 0);
  EXPECT_EQ(batch->state, SourceDownloadState::Downloading);
  EXPECT_FLOAT_EQ(batch->progress, 0.5f);
  ExpectCacheSound("while a file keeps failing");

  // Once the server mends, the file arrives at its next try and both batches complete.
  Misbehave(Full("bad"), Fault::None);
  // 1200 frames are 40 s, longer than the longest pause of 30 s, so the next try falls within
  // them.
  ASSERT_TRUE(RunUntil([&] { return next.completions == 1; }, 40 * 30));
  EXPECT_EQ(CachedBytes(Full("bad")), m_built["bad"].bytes);
  EXPECT_EQ(CachedBytes(Full("later")), m_built["later"].bytes);
  ExpectCacheSound("after the server mended");
}

TEST_F(DownloadQueueTest, ADestroyedBatchLeavesTheQueue) {
  UpdateAssetBundleManager& update = Serving({"a", "b"});
  Watch watch;
  DownloadSourceModel* gone = Batch(update, {"a.png"}, DownloadPriority::High);
  DownloadSourceModel* kept = Batch(update, {"b.png"});
  Observe(kept, watch, "kept", nullptr);
  update.BeginDownloadSource(gone);
  update.BeginDownloadSource(kept);
  // Destroyed before any frame has run, while it would be first by priority; its file must not be
  // asked for, and the batch behind it must still run.
  Object::DestroyImmediate(gone);
  ASSERT_TRUE(RunUntil([&] { return watch.completions == 1; }));
  EXPECT_EQ(Fetched(), std::vector<std::string>{Full("b")});
}

}  // namespace
}  // namespace sandtray
