/*
 * Downloads bodies from a loopback server into files and checks what different endings leave on
 * disk. Download builds a request and its handler without sending, so a test can still change the
 * handler's settings; the test then sends, runs frames until the request ends, and compares the
 * result, the error text and the directory listing. The rule behind many checks is that the body
 * grows under a temporary name and takes its final name only when complete, so an earlier file
 * outlives a failed download. Writing in place is an option and gives up that protection.
 */
#include "platform/web/DownloadHandlerFile.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "platform/web/DownloadHandlerBuffer.h"
#include "tests/platform/web/WebTest.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class DownloadHandlerFileTest : public testing::WebTest {
 protected:
  std::shared_ptr<WebRequest> Download(const std::string& route, const fs::path& path,
                                       std::shared_ptr<DownloadHandlerFile>* handler_out = nullptr) {
    auto request = WebRequest::Create(m_server.Url(route));
    auto handler = std::make_shared<DownloadHandlerFile>(path.string());
    request->SetDownloadHandler(handler);
    if (handler_out) *handler_out = handler;
    return request;
  }
};

TEST_F(DownloadHandlerFileTest, CompleteDownloadAppearsUnderItsNameOnlyAtTheEnd) {
  fs::path target = m_root / "bundles" / "Scene" / "qmsb_12";  // directories do not exist yet
  std::shared_ptr<DownloadHandlerFile> handler;
  auto request = Download("/big", target, &handler);
  auto operation = request->SendWebRequest();
  bool final_seen_early = false;
  bool writing_seen = false;
  ASSERT_TRUE(RunUntil([&] {
    // Checked only while the request runs, as the target rightly exists once it is done. The flags
    // gather over all frames: one early sighting fails the test, and writing_seen proves the
    // download was watched while under way.
    if (!request->isDone()) {
      final_seen_early |= fs::exists(target);
      writing_seen |= !handler->writingPath().empty() && fs::exists(handler->writingPath());
    }
    return operation->isDone();
  }));

  ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
  EXPECT_FALSE(final_seen_early);
  EXPECT_TRUE(writing_seen);
  // Compared inside EXPECT_TRUE so that a mismatch does not print the whole body.
  EXPECT_TRUE(testing::ReadFile(target) == BigBody());
  EXPECT_EQ(handler->writtenBytes(), kBigSize);
  EXPECT_EQ(handler->writingPath(), "");
  EXPECT_TRUE(handler->data().empty());
  EXPECT_THAT(Entries(target.parent_path()), ElementsAre("qmsb_12"));
}

TEST_F(DownloadHandlerFileTest, FailedDownloadLeavesNoFileAndKeepsAnEarlierOne) {
  struct Case {
    const char* route;
    WebRequestResult result;
  };
  const Case cases[] = {
      {"/status/404", WebRequestResult::ProtocolError},
      {"/truncated", WebRequestResult::ConnectionError},
      {"/stall", WebRequestResult::ConnectionError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    // The pointer difference is the case's index, so one case's listing cannot show another's
    // leftovers.
    fs::path dir = m_root / ("failed" + std::to_string(&c - cases));
    fs::path fresh = dir / "fresh.bin";
    fs::path kept = dir / "kept.bin";
    testing::WriteFile(kept, "earlier complete file");

    // Both starting points run side by side: no file at the target, and a complete one that must
    // survive.
    auto first = Download(c.route, fresh);
    auto second = Download(c.route, kept);
    // Makes /stall end after about a second of too little data; the other two routes end by
    // themselves.
    first->SetLowSpeedLimit(100, 1);
    second->SetLowSpeedLimit(100, 1);
    auto a = first->SendWebRequest();
    auto b = second->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return a->isDone() && b->isDone(); }));

    EXPECT_EQ(first->result(), c.result);
    EXPECT_EQ(second->result(), c.result);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(testing::ReadFile(kept), "earlier complete file");
    EXPECT_THAT(Entries(dir), ElementsAre("kept.bin"));  // no temporary file left behind
  }
}

TEST_F(DownloadHandlerFileTest, AbortDisposeAndStopLeaveNoPartialFile) {
  enum class Stop { Abort, Dispose, EngineStop };
  struct Case {
    const char* name;
    Stop stop;
    // Copied to useTemporaryFile: true keeps the partial body under another name, false writes
    // under the final name from the start.
    bool temporary;
    bool remove_on_abort;
    bool partial_file_left;
  };
  const Case cases[] = {
      {"abort", Stop::Abort, true, false, false},
      {"dispose", Stop::Dispose, true, false, false},
      {"in place, removed on abort", Stop::Abort, false, true, false},
      // Writing in place without removal is the caller's explicit choice to keep partial data.
      {"in place, kept", Stop::Abort, false, false, true},
      {"engine stop", Stop::EngineStop, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = m_root / ("stopped" + std::to_string(&c - cases));
    fs::path target = dir / "bundle.ab";
    std::shared_ptr<DownloadHandlerFile> handler;
    auto request = Download("/big", target, &handler);
    handler->useTemporaryFile = c.temporary;
    handler->removeFileOnAbort = c.remove_on_abort;
    request->SendWebRequest();
    // The stop must hit a running transfer: bytes have arrived but the request is not done. If it
    // finished first, the case would prove nothing, hence the ASSERT.
    ASSERT_TRUE(RunUntil([&] { return request->downloadedBytes() > 0 || request->isDone(); }));
    ASSERT_FALSE(request->isDone());

    switch (c.stop) {
      case Stop::Abort: request->Abort(); break;
      case Stop::Dispose: request->Dispose(); break;
      // Stops the whole engine, so this case stands last in the table, where no later one needs
      // frames.
      case Stop::EngineStop: Engine::Stop(); break;
    }

    // No frame runs in between: the request has to be finished, and its file dealt with, when the
    // stopping call returns.
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->error(), "Request aborted");
    if (c.partial_file_left) {
      EXPECT_THAT(Entries(dir), ElementsAre("bundle.ab"));
      EXPECT_LT(fs::file_size(target), kBigSize);
    } else {
      EXPECT_THAT(Entries(dir), IsEmpty());
    }
  }
}

// Past its first block the body is digested on a thread of the handler's own; an abort then
// ends that thread (Abort returns only after it) and still leaves the earlier file alone.
TEST_F(DownloadHandlerFileTest, AnAbortWhileTheBodyIsDigestedBesideTheTransferKeepsTheEarlierFile) {
  const std::string body = BigBody();
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ASSERT_EQ(EVP_Digest(body.data(), body.size(), digest, &length, EVP_md5(), nullptr), 1);
  fs::path dir = m_root / "digested";
  fs::path target = dir / "bundle.ab";
  testing::WriteFile(target, "earlier complete file");

  std::shared_ptr<DownloadHandlerFile> handler;
  auto request = Download("/big", target, &handler);
  // Giving the handler a digest is what makes it check the body, so it is set before the send.
  handler->expectedMd5 = Encoding::HexLower({digest, length});
  request->SendWebRequest();
  // Beyond half of the body the first block is long past, so the digest thread has been started
  // when Abort comes.
  ASSERT_TRUE(RunUntil([&] { return handler->writtenBytes() > kBigSize / 2 || request->isDone(); }));
  ASSERT_FALSE(request->isDone());
  request->Abort();

  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "Request aborted");
  EXPECT_EQ(testing::ReadFile(target), "earlier complete file");
  EXPECT_THAT(Entries(dir), ElementsAre("bundle.ab"));

  // The same handler settings on a fresh request: the whole body passes its check.
  auto again = Download("/big", target, &handler);
  // Download has put a new handler into the pointer, so the digest must be set again.
  handler->expectedMd5 = Encoding::HexLower({digest, length});
  Fetch(again);
  ASSERT_EQ(again->result(), WebRequestResult::Success) << again->error();
  EXPECT_TRUE(testing::ReadFile(target) == body);
  EXPECT_THAT(Entries(dir), ElementsAre("bundle.ab"));
}

TEST_F(DownloadHandlerFileTest, UnwritableTargetFailsBeforeAnyTraffic) {
  // A regular file in the middle of the path, so no directory can be made for the first target.
  testing::WriteFile(m_root / "plain-file", "x");
  fs::create_directories(m_root / "a-directory");
  struct Case {
    fs::path target;
    const char* error;
  };
  const Case cases[] = {
      {m_root / "plain-file" / "bundle.ab", "Cannot create the directory"},
      {m_root / "a-directory", "is a directory"},
      {"", "no file path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.string());
    auto request = Download("/hello", c.target);
    auto operation = request->SendWebRequest();
    // The refusal happens inside SendWebRequest, so the request is done at once; its operation is
    // checked after a frame.
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
    EXPECT_THAT(request->error(), HasSubstr(c.error));
    RunFrame();
    EXPECT_TRUE(operation->isDone());
  }
  EXPECT_EQ(m_server.requests(), 0);
}

TEST_F(DownloadHandlerFileTest, BodyThatCannotBeStoredIsADataProcessingError) {
  // The final name is taken by a directory while the body streams: the move into place fails.
  fs::path target = m_root / "taken" / "bundle.ab";
  auto moved = Download("/big", target);
  auto operation = moved->SendWebRequest();
  ASSERT_TRUE(RunUntil([&] { return moved->downloadedBytes() > 0 || moved->isDone(); }));
  // Written after the first bytes came in, because a directory already there at the send is
  // refused up front. Holding a file, it cannot be replaced by the move either.
  testing::WriteFile(target / "occupant", "x");
  ASSERT_TRUE(RunUntil([&] { return operation->isDone(); }));
  EXPECT_EQ(moved->result(), WebRequestResult::DataProcessingError);
  EXPECT_THAT(moved->error(), HasSubstr("Cannot move the download into place"));
  EXPECT_THAT(Entries(target.parent_path()), ElementsAre("bundle.ab"));
  EXPECT_TRUE(fs::is_directory(target));

  // A write error ends the transfer at once.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::shared_ptr<DownloadHandlerFile> handler;
  auto full = Download("/big", "/dev/full", &handler);
  handler->useTemporaryFile = false;
  Fetch(full);
  EXPECT_EQ(full->result(), WebRequestResult::DataProcessingError);
  EXPECT_THAT(full->error(), HasSubstr("Cannot write to '/dev/full'"));
  EXPECT_LT(full->downloadedBytes(), kBigSize);
}

// Both requests accept the handler; the one sent first takes it, and the second fails without
// disturbing the text of the first.
TEST_F(DownloadHandlerFileTest, AHandlerServesOneRequest) {
  auto handler = std::make_shared<DownloadHandlerBuffer>();
  auto first = WebRequest::Create(m_server.Url("/hello"));
  auto second = WebRequest::Create(m_server.Url("/hello"));
  first->SetDownloadHandler(handler);
  second->SetDownloadHandler(handler);
  auto a = first->SendWebRequest();
  auto b = second->SendWebRequest();
  ASSERT_TRUE(RunUntil([&] { return a->isDone() && b->isDone(); }));

  EXPECT_EQ(first->result(), WebRequestResult::Success);
  EXPECT_EQ(handler->text(), "hello, sandtray");
  EXPECT_EQ(second->result(), WebRequestResult::DataProcessingError);
  EXPECT_THAT(second->error(), HasSubstr("already used"));
}

// Misbehaving servers: whatever they send, no more than the cap reaches the disk, a drip ends at
// the time limit, and a refused body leaves no file.
TEST_F(DownloadHandlerFileTest, MisbehavingServersAreCutOffAndLeaveNoFile) {
  // 262144 bytes, the figure the error texts below repeat; change both together.
  constexpr std::uint64_t kCap = 256 * 1024;
  m_server.ServeEndless("/endless");
  // 8 << 30 is 8589934592 bytes, a length that is refused before any of the body is stored, which
  // is what nothing_written demands.
  m_server.ServeDeclared("/declared-huge", std::size_t{8} << 30, 4096);
  m_server.ServeDrip("/drip", 2, std::chrono::milliseconds(100));
  struct Case {
    const char* route;
    int time_limit;  // seconds, 0: the default
    WebRequestResult result;
    const char* error;
    bool nothing_written;
  };
  const Case cases[] = {
      {"/endless", 0, WebRequestResult::DataProcessingError, "grew past the download limit of 262144 bytes", false},
      {"/declared-huge", 0, WebRequestResult::DataProcessingError,
       "announces 8589934592 bytes, more than the download limit of 262144 bytes", true},
      {"/drip", 1, WebRequestResult::ConnectionError, "Request timeout", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    fs::path dir = m_root / ("fault" + std::to_string(&c - cases));
    std::shared_ptr<DownloadHandlerFile> handler;
    auto request = Download(c.route, dir / "bundle.ab", &handler);
    request->SetMaxBytes(kCap);
    request->SetLowSpeedLimit(0, 0);  // only the time limit can end the drip
    // A limit of 0 keeps the default of 30 minutes, so the first two cases have to end through the
    // cap.
    if (c.time_limit > 0) request->SetTimeout(c.time_limit);
    Fetch(request);

    EXPECT_EQ(request->result(), c.result);
    EXPECT_THAT(request->error(), HasSubstr(c.error));
    EXPECT_LE(handler->writtenBytes(), kCap);
    EXPECT_LE(request->downloadedBytes(), kCap);
    if (c.nothing_written) {
      EXPECT_EQ(handler->writtenBytes(), 0u);
    }
    EXPECT_THAT(Entries(dir), IsEmpty());
  }
}

// The server announces 1000 bytes and sends 200000. The cap of 4096 lies between the two, so
// success shows that the bytes past the announced length are neither stored nor counted against
// the cap.
TEST_F(DownloadHandlerFileTest, ABodyLongerThanItsLengthIsTakenOnlyToThatLength) {
  m_server.ServeOverlong("/overlong", 1000, 200000);
  fs::path target = m_root / "overlong" / "bundle.ab";
  std::shared_ptr<DownloadHandlerFile> handler;
  auto request = Download("/overlong", target, &handler);
  request->SetMaxBytes(4096);
  Fetch(request);

  ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
  EXPECT_EQ(testing::ReadFile(target), std::string(1000, 'x'));
  EXPECT_THAT(Entries(target.parent_path()), ElementsAre("bundle.ab"));
}

TEST_F(DownloadHandlerFileTest, TheCapAndTheTimeLimitHaveSaneDefaults) {
  auto request = WebRequest::Create(m_server.Url("/hello"));
  EXPECT_EQ(request->maxBytes(), std::uint64_t{1} << 30);
  EXPECT_EQ(request->timeout(), 30 * 60);
  // A body exactly at the cap is whole.
  request->SetMaxBytes(15);  // "hello, sandtray"
  request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
  Fetch(request);
  // The body is 15 bytes, the same as the cap: a body has to grow beyond the cap to fail.
  EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
  EXPECT_EQ(request->downloadHandler()->text(), "hello, sandtray");
}

}  // namespace
}  // namespace sandtray
