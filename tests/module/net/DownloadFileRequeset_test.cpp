/*
 * Runs DownloadFileRequeset against a loopback HTTP server and checks what reaches the disk, the
 * events and the log. A test sends a request, subscribes to its events, and pumps frames with
 * RunUntil until the end event or the request's disappearance shows that it is over. Most tests
 * collect the events in a shared Outcome, then compare it with the target file and its directory.
 * Failure cases put an older file at the target first, so that a failed transfer can be shown to
 * leave it alone. The last tests cover saving a finished response body and reaching the same
 * operations by name, as scripts do.
 */
#include "module/net/DownloadFileRequeset.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/net/ExtendDownloadhandler.h"
#include "module/util/MD5Utils.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/web/DownloadHandlerBuffer.h"
#include "platform/web/WebRequest.h"
#include "tests/module/net/RequestFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Fault = testing::LoopbackServer::Fault;

// What one download reported through its events.
struct Outcome {
  std::vector<std::string> succ;                                // saved paths
  std::vector<std::pair<std::string, std::string>> errors;      // path, error text
  int ended = 0;
};

// Start sends a request and hands back a record that fills up while frames run. A test must
// therefore wait for ended to leave zero before it reads succ or errors.
class DownloadFileRequesetTest : public testing::RequestTest {
 protected:
  // Written to a target before a download that may fail; finding it unchanged afterwards proves
  // that no partial body replaced it.
  static constexpr const char* kPrevious = "the previous complete file";

  // The fault routes all serve the intact body here. The faults are switched on later with
  // SetFault, which lets the same routes succeed again once the faults are cleared.
  void AddRoutes() override {
    for (const auto& [path, fault] : Faults()) m_server.ServeContent(path, BigBody());
  }

  // The one list of routes and faults, used both to register the routes and to set and clear the
  // faults, so a new fault added here is served as well. It also needs a row in the case table of
  // the fault test to be downloaded.
  static std::vector<std::pair<std::string, Fault>> Faults() {
    return {{"/cut", Fault::CutShort},         {"/reset", Fault::Reset},   {"/chunked-cut", Fault::ChunkedCut},
            {"/500", Fault::Status500},        {"/404", Fault::Status404}, {"/206", Fault::Partial206},
            {"/stall", Fault::Stall},          {"/endless", Fault::Endless}, {"/wrong", Fault::WrongBytes}};
  }

  // Starts a download of `route` into `path` and records its events.
  std::shared_ptr<Outcome> Start(const std::string& route, const fs::path& path, const std::string& md5 = "") {
    // The listeners capture this pointer by value, so the record outlives a test that returns
    // early on a failed ASSERT while the request can still report.
    auto outcome = std::make_shared<Outcome>();
    auto* request = NewRequest<DownloadFileRequeset>();
    // Empty text means that no digest is set at all, which is different from setting an empty one.
    // The digest has to be in place before Send.
    if (!md5.empty()) request->SetExpectedMd5(md5);
    request->Send(path.string(), m_server.Url(route));
    // Subscribing after Send relies on events being raised in a later frame, not inside Send. The
    // unwritable target test depends on this too, as its error must still reach these listeners.
    request->OnSuccEvent().AddListener([outcome](std::string saved) { outcome->succ.push_back(saved); });
    request->OnErrorEvent().AddListener(
        [outcome](std::string saved, std::string error) { outcome->errors.emplace_back(saved, error); });
    request->OnPostEnd().AddListener([outcome] { ++outcome->ended; });
    return outcome;
  }

  static std::string Md5(const std::string& text) { return MD5Utils::GetMD5FromContent(text); }
};

// None of the parent directories below the test root are created here, so the request has to make
// the whole chain itself.
TEST_F(DownloadFileRequesetTest, ADownloadCreatesTheDirectoryChainAndRunsWithoutTimeOut) {
  const fs::path target = m_root / "persistent" / "AssetBundles" / "deep" / "a.ab";
  auto* request = NewRequest<DownloadFileRequeset>();
  auto outcome = std::make_shared<Outcome>();
  request->Send(target.string(), m_server.Url("/big"));
  request->OnSuccEvent().AddListener([outcome](std::string saved) { outcome->succ.push_back(saved); });
  request->OnPostEnd().AddListener([outcome] { ++outcome->ended; });
  // The request expresses no time limit as -1, while the web request below expresses it as 0.
  EXPECT_EQ(request->TimeOut(), -1);
  ASSERT_TRUE(request->webRequest());
  EXPECT_EQ(request->webRequest()->timeout(), 0);  // none
  // 1048576 bytes is 1024 * 1024. A body that runs past the limit is what the /endless case
  // reports as an error.
  EXPECT_EQ(request->webRequest()->maxBytes(), 1048576u);
  // With no overall time limit, this one second without data is what ends a silent transfer, as in
  // the /stall case.
  EXPECT_EQ(request->webRequest()->stallTimeout(), 1);

  // Waits for the end event rather than for success, so a failed download ends the wait at once
  // and shows up in the checks below.
  ASSERT_TRUE(RunUntil([&] { return outcome->ended > 0; }));
  EXPECT_THAT(outcome->succ, ElementsAre(target.string()));
  EXPECT_EQ(outcome->ended, 1);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both large bodies, which EXPECT_EQ
  // would do.
  EXPECT_TRUE(testing::ReadFile(target) == BigBody());
  // The exact listing also proves that no temporary file stays beside the finished one.
  EXPECT_THAT(Entries(target.parent_path()), ElementsAre("a.ab"));
  EXPECT_EQ(CountLogged(LogType::Log, "DownloadFileRequeset Begin, Url : " + m_server.Url("/big")), 1);
  EXPECT_EQ(CountLogged(LogType::Log, "DownloadFileRequeset Succ, SavePath : " + target.string()), 1);
}

// The second Send must change nothing: neither the save path, nor the events, nor the disk.
TEST_F(DownloadFileRequesetTest, ASecondSendWhileRunningKeepsTheRunningDownload) {
  const fs::path first = m_root / "first.ab";
  const fs::path second = m_root / "second.ab";
  auto* request = NewRequest<DownloadFileRequeset>();
  auto outcome = std::make_shared<Outcome>();
  request->Send(first.string(), m_server.Url("/big"));
  request->OnSuccEvent().AddListener([outcome](std::string saved) { outcome->succ.push_back(saved); });
  request->OnPostEnd().AddListener([outcome] { ++outcome->ended; });
  // No frame runs between the two calls, so the first download is still in progress here. The log
  // line names the refused address, not the one being downloaded.
  request->Send(second.string(), m_server.Url("/paced"));
  EXPECT_EQ(CountLogged(LogType::Log, "The Url : " + m_server.Url("/paced") + " Is Requesting, Please Wait To End!!"), 1);
  EXPECT_EQ(request->saveFilePath(), first.string());
  ASSERT_TRUE(RunUntil([&] { return outcome->ended > 0; }));
  EXPECT_THAT(outcome->succ, ElementsAre(first.string()));
  EXPECT_FALSE(fs::exists(second));
}

// Each fault has to give one error event, one end event, no success event and an untouched older
// file.
TEST_F(DownloadFileRequesetTest, EveryServerFaultKeepsThePreviousFileAndReportsOneError) {
  struct Case {
    const char* route;
    const char* error;  // a part of the error text
    bool with_md5;
  };
  // The expected texts differ by kind of fault, so a case fails if the download is refused for
  // another reason. Only /wrong sets a digest, since its error is the one that comes from the MD5
  // check.
  const Case cases[] = {
      {"/cut", "announced length", false},     {"/reset", "receive", false},
      {"/chunked-cut", "Response ended before", false},             {"/500", "HTTP/1.1 500", false},
      {"/404", "HTTP/1.1 404", false},         {"/206", "HTTP/1.1 206", false},
      {"/stall", "Transfer stalled: nothing received for 1 s", false},                   {"/endless", "download limit", false},
      {"/wrong", "MD5", true},
  };
  for (const auto& [path, fault] : Faults()) m_server.SetFault(path, fault);
  struct Running {
    // Points into the cases array, which lives until the end of the test.
    const Case* c;
    fs::path target;
    std::shared_ptr<Outcome> outcome;
  };
  std::vector<Running> running;
  // Side by side, since the stall takes a second of real time; each started once the server
  // took the one before, so that no connection waits in the server's short listen queue.
  for (const auto& c : cases) {
    // Adding 1 skips the leading slash, so "/chunked-cut" is saved as "chunked-cut.ab" and no two
    // cases share a target.
    fs::path target = m_root / "cache" / (std::string(c.route + 1) + ".ab");
    testing::WriteFile(target, kPrevious);
    running.push_back({&c, target, Start(c.route, target, c.with_md5 ? Md5(BigBody()) : "")});
    ASSERT_TRUE(RunUntil([&] { return m_server.hits(c.route) > 0; }));
  }
  // Ends once the slowest download has ended; a single one still at zero keeps the frames running.
  ASSERT_TRUE(RunUntil([&] {
    for (auto& r : running)
      if (r.outcome->ended == 0) return false;
    return true;
  }));
  // A few more frames give a late or repeated event the chance to arrive, otherwise the counts of
  // one below would prove less.
  RunFrames(3);
  for (auto& r : running) {
    SCOPED_TRACE(r.c->route);
    EXPECT_THAT(r.outcome->succ, IsEmpty());
    // Has to be an ASSERT, because the next lines index the first error.
    ASSERT_EQ(r.outcome->errors.size(), 1u);
    EXPECT_EQ(r.outcome->errors[0].first, r.target.string());
    EXPECT_THAT(r.outcome->errors[0].second, HasSubstr(r.c->error));
    EXPECT_FALSE(r.outcome->errors[0].second.empty());
    EXPECT_EQ(r.outcome->ended, 1);
    EXPECT_EQ(testing::ReadFile(r.target), kPrevious);
  }
  std::vector<std::string> expected;
  for (auto& r : running) expected.push_back(r.target.filename().string());
  EXPECT_THAT(Entries(m_root / "cache"), ::testing::UnorderedElementsAreArray(expected));  // no temporary left

  // The same paths answer again once the faults are gone: the failure was the server's.
  for (const auto& [path, fault] : Faults()) m_server.SetFault(path, Fault::None);
  // The last case is /wrong, so back() is its target, which still holds the older content. With
  // the same digest as before, the download now succeeds and replaces the file.
  auto outcome = Start("/wrong", running.back().target, Md5(BigBody()));
  ASSERT_TRUE(RunUntil([&] { return outcome->ended > 0; }));
  EXPECT_EQ(outcome->succ.size(), 1u);
  EXPECT_TRUE(testing::ReadFile(running.back().target) == BigBody());
}

// The digest is compared without regard to letter case, and a text that cannot be a digest is
// reported with its own error rather than as a mismatch.
TEST_F(DownloadFileRequesetTest, TheExpectedMd5DecidesWhetherTheFileTakesItsName) {
  struct Case {
    const char* name;
    std::string md5;
    bool succeeds;
    const char* error;
  };
  std::string upper = Md5(BigBody());
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"matching", Md5(BigBody()), true, ""},
      {"matching, upper case", upper, true, ""},
      {"another file's", Md5("another file"), false, "MD5"},
      {"not a digest", "12345", false, "not 32 hex digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One directory per case keeps the listing below down to that case's own file.
    const fs::path dir = m_root / "md5" / c.name;
    const fs::path target = dir / "bundle.ab";
    testing::WriteFile(target, kPrevious);
    auto outcome = Start("/big", target, c.md5);
    ASSERT_TRUE(RunUntil([&] { return outcome->ended > 0; }));
    EXPECT_EQ(outcome->succ.size(), c.succeeds ? 1u : 0u);
    ASSERT_EQ(outcome->errors.size(), c.succeeds ? 0u : 1u);
    if (!c.succeeds) {
      EXPECT_THAT(outcome->errors[0].second, HasSubstr(c.error));
    }
    // One comparison serves both outcomes: the body must be there after a success and must not be
    // there after a failure.
    EXPECT_EQ(testing::ReadFile(target) == BigBody(), c.succeeds);
    EXPECT_THAT(Entries(dir), ElementsAre("bundle.ab"));
  }
}

// Problems with the path itself must travel the same way as network errors: one error event, then
// an end that a waiting caller can rely on.
TEST_F(DownloadFileRequesetTest, ATargetThatCannotBeWrittenReachesTheErrorEventAndTheEnd) {
  testing::WriteFile(m_root / "plain-file", "not a directory");
  fs::create_directories(m_root / "a-directory");
  struct Case {
    const char* name;
    fs::path target;
    const char* error;
  };
  // In the first case a regular file stands where a parent directory is needed, so the chain
  // cannot be created. In the second the parent exists but the target name is already taken by a
  // directory.
  const Case cases[] = {
      {"under a file", m_root / "plain-file" / "sub" / "x.ab", "Cannot create the directory"},
      {"a directory", m_root / "a-directory", "is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = Start("/big", c.target);
    ASSERT_TRUE(RunUntil([&] { return outcome->ended > 0; }));
    EXPECT_THAT(outcome->succ, IsEmpty());
    ASSERT_EQ(outcome->errors.size(), 1u);
    EXPECT_THAT(outcome->errors[0].second, HasSubstr(c.error));
    EXPECT_EQ(outcome->ended, 1);
  }
  EXPECT_EQ(testing::ReadFile(m_root / "plain-file"), "not a directory");
}

// Unlike the request class, SaveToFile raises no events: a failure shows up as one error line in
// the log and must not throw.
TEST_F(DownloadFileRequesetTest, SaveToFileWritesTheBodyOrLogsWhyNot) {
  auto request = WebRequest::Get(m_server.Url("/big"));
  request->SendWebRequest();
  // The body is complete only when the request is done, so the save has to wait for it.
  ASSERT_TRUE(RunUntil([&] { return request->isDone(); }));
  const fs::path saved = m_root / "saved.bin";
  testing::WriteFile(saved, kPrevious);
  ExtendDownloadhandler::SaveToFile(request->downloadHandler().get(), saved.string());
  EXPECT_TRUE(testing::ReadFile(saved) == BigBody());
  EXPECT_THAT(LinesOf(LogType::Error), IsEmpty());

  const std::string failed = "DownloadHandler SaveToFile Failed!!!! Error Info: ";
  struct Case {
    const char* name;
    const DownloadHandler* handler;
    fs::path path;
  };
  // The second case shows that SaveToFile does not create missing directories, which a download
  // does.
  const Case cases[] = {
      {"no handler", nullptr, saved},
      {"no directory", request->downloadHandler().get(), m_root / "missing" / "x.bin"},
      {"no path", request->downloadHandler().get(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case so that the count of one error line belongs to this case alone.
    logs.clear();
    EXPECT_NO_THROW(ExtendDownloadhandler::SaveToFile(c.handler, c.path.string()));
    ASSERT_EQ(LinesOf(LogType::Error).size(), 1u);
    EXPECT_THAT(LinesOf(LogType::Error)[0].message, HasSubstr(failed));
    // Being longer than the fixed prefix means that the line also carries some detail of the
    // failure.
    EXPECT_GT(LinesOf(LogType::Error)[0].message.size(), failed.size());
  }
  // The case without a handler named this very file, so its content also proves that a refused
  // save does not truncate it.
  EXPECT_TRUE(testing::ReadFile(saved) == BigBody());

  // Scripts pass the body text.
  const TypeInfo* type = TypeRegistry::Find("ExtendDownloadhandler");
  ASSERT_NE(type, nullptr);
  const Value arguments[] = {Value("from a script"), Value(saved.string())};
  // Invoked without an object, as the method is static. The first argument is plain text here
  // instead of a download handler, and it replaces the saved body.
  type->FindMethod("SaveToFile")->Invoke(nullptr, arguments);
  EXPECT_EQ(testing::ReadFile(saved), "from a script");
}

// Looks up methods and events by their text names, so renaming one without its registration breaks
// this test and the scripts alike.
TEST_F(DownloadFileRequesetTest, ScriptsSendAndSubscribeByName) {
  const TypeInfo* type = TypeRegistry::Find("DownloadFileRequeset");
  ASSERT_NE(type, nullptr);
  auto* request = NewRequest<DownloadFileRequeset>();
  const fs::path target = m_root / "script" / "a.ab";
  const Value md5[] = {Value(Md5(BigBody()))};
  type->FindMethod("SetExpectedMd5")->Invoke(request, md5);
  const Value arguments[] = {Value(target.string()), Value(m_server.Url("/big"))};
  type->FindMethod("Send")->Invoke(request, arguments);
  std::vector<std::string> saved;
  type->FindEvent("OnSuccEvent")->add(*request, [&](std::span<const Value> args) -> Value {
    saved.push_back(args[0].AsString());
    return {};
  });
  // The reference turns null once the request is gone, so this waits for the request to remove
  // itself after its end. The raw pointer must not be used after that.
  Ref<DownloadFileRequeset> ref(request);
  ASSERT_TRUE(RunUntil([&] { return ref.get() == nullptr; }));
  EXPECT_THAT(saved, ElementsAre(target.string()));
  EXPECT_NE(type->FindEvent("OnErrorEvent"), nullptr);
}

}  // namespace
}  // namespace sandtray
