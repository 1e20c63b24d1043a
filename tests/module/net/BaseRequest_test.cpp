/*
 * Drives request components through real transfers against a test server, and in the last fixture
 * from a local file, then checks which handlers ran, in what order and frame, and what was sent,
 * logged and left behind. A test starts a request, pumps frames until its journal fills or its Ref
 * turns null, and reads the results from objects it owns itself, because the component is gone
 * once the request ends. The token, the network reachability and the loading overlay are static
 * state, so a test that changes them puts them back. Log lines pile up as well, and loops that
 * count them clear them for each case.
 */
#include "module/net/BaseRequest.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/ui/UILoading.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Time.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/web/DownloadHandlerBuffer.h"
#include "platform/web/WebForm.h"
#include "platform/web/WebRequest.h"
#include "tests/module/net/RequestFixture.h"
#include "tests/module/ui/UiFixture.h"

namespace sandtray {

// A request whose handlers write what ran, and in which frame, into a journal that outlives it.
class JournalRequest : public BaseRequest {
  SANDTRAY_TYPE(JournalRequest, BaseRequest)

 public:
  // The defaults are the opposite of what an ended request should leave behind, so a HandleEnd
  // that never ran cannot pass for one that did.
  struct Journal {
    std::vector<std::string> calls;
    std::vector<std::int64_t> frames;
    bool requesting_at_end = true;
    float progress_at_end = 0;
    bool throw_in_succ = false;
  };
  // Tests copy this pointer before the request ends. Reading it through the component afterwards
  // would touch a destroyed object.
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();

 protected:
  // Both lists grow together, so the same index in calls and frames belongs to the same call.
  void Note(const char* call) {
    journal->calls.push_back(call);
    journal->frames.push_back(Time::frameCount());
  }
  void HandleRequest(WebRequest&) override { Note("HandleRequest"); }
  void HandleSucc(WebRequest&) override {
    // Noted before the throw, so the journal shows the call even when the handler fails.
    Note("HandleSucc");
    if (journal->throw_in_succ) throw std::runtime_error("handler failed");
  }
  void HandleError(WebRequest&) override { Note("HandleError"); }
  void HandleEnd() override {
    Note("HandleEnd");
    // Sampled inside the handler because this is the last moment at which the component can be
    // asked from its own code.
    journal->requesting_at_end = IsRequesting();
    journal->progress_at_end = Progress();
  }
};

SANDTRAY_REGISTER(JournalRequest) {}

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class BaseRequestTest : public testing::RequestTest {
 protected:
  // The token is static, so one left behind would be sent with the requests of the next test.
  void TearDown() override {
    BaseRequest::SetToken("");
    testing::RequestTest::TearDown();
  }

  // A request component whose OnPostEnd subscriber adds "subscriber" to its journal.
  JournalRequest* NewJournalRequest() {
    auto* request = NewRequest<JournalRequest>();
    // The listener captures this copy by value, so it shares ownership of the journal and never
    // reaches through the request.
    auto journal = request->journal;
    request->OnPostEnd().AddListener([journal] {
      journal->calls.push_back("subscriber");
      journal->frames.push_back(Time::frameCount());
    });
    return request;
  }

  // The "(absent)" marker lets a comparison tell a header that was not sent from one sent with an
  // empty value.
  std::string Header(const testing::RequestTest::Received& received, const std::string& name) {
    auto found = received.headers.find(name);
    return found == received.headers.end() ? std::string("(absent)") : found->second;
  }
};

TEST_F(BaseRequestTest, TheOutcomeIsAnErrorUnlessTheCodeIs200AndTheErrorTextEmpty) {
  struct Case {
    const char* name;
    const char* route;
    std::uint64_t max_bytes;  // 0: the web layer's default
    const char* handler;
    long code;
  };
  // Codes next to 200 are included on purpose: 201 and 204 are successes in HTTP but still have to
  // reach HandleError.
  const Case cases[] = {
      {"200", "/status/200", 0, "HandleSucc", 200},
      {"201", "/status/201", 0, "HandleError", 201},
      {"204 without body", "/status/204", 0, "HandleError", 204},
      {"304", "/status/304", 0, "HandleError", 304},
      {"404", "/status/404", 0, "HandleError", 404},
      {"500", "/status/500", 0, "HandleError", 500},
      // The body is larger than the request takes: 200 with an error text.
      {"200 with an error text", "/big", 16, "HandleError", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    auto* component = NewJournalRequest();
    auto journal = component->journal;
    // The Ref reads as null once the component is destroyed, so the end can be observed without
    // using the raw pointer.
    Ref<JournalRequest> ref(component);
    // The test's own shared pointer keeps the request readable after the component has disposed of
    // it, which the checks on code and error text below need.
    auto request = WebRequest::Get(m_server.Url(c.route));
    if (c.max_bytes) request->SetMaxBytes(c.max_bytes);
    component->Request(request);
    ASSERT_TRUE(component->IsRequesting());

    // Waiting for the first entry is enough: the whole sequence is expected in that same frame, so
    // the journal is complete when the wait returns.
    ASSERT_TRUE(RunUntil([&] { return !journal->calls.empty(); }));
    // Everything ran in one frame, and the component is gone in that same frame.
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_THAT(journal->calls, ElementsAre("HandleRequest", c.handler, "HandleEnd", "subscriber"));
    // Compares with four copies of the first frame number: if HandleRequest ran in frame 7, the
    // list must be 7, 7, 7, 7.
    EXPECT_THAT(journal->frames, ElementsAreArray(std::vector<std::int64_t>(4, journal->frames[0])));
    // By the time HandleEnd runs, the request no longer counts as running and progress reads 1,
    // for failed outcomes too.
    EXPECT_FALSE(journal->requesting_at_end);
    EXPECT_EQ(journal->progress_at_end, 1.0f);
    EXPECT_TRUE(request->isDisposed());
    EXPECT_EQ(request->responseCode(), c.code);

    // The error part is taken from the request itself, so the expected line fits whatever text the
    // web layer gave. It must appear once for an error and not at all for a success.
    const std::string warning = "Response Url: " + m_server.Url(c.route) + ", responseCode: " + std::to_string(c.code) +
                                ", error: " + request->error();
    EXPECT_EQ(CountLogged(LogType::Warning, warning), std::string(c.handler) == "HandleError" ? 1 : 0);
    if (c.max_bytes) {
      EXPECT_THAT(request->error(), HasSubstr("download limit"));
    }

    RunFrames(3);  // nothing runs again
    EXPECT_EQ(journal->calls.size(), 4u);
  }
}

// Samples progress on each poll of the wait, then checks the shape of the series rather than exact
// values, which depend on timing.
TEST_F(BaseRequestTest, ProgressFollowsTheTransferFrameByFrameAndEndsAtOne) {
  auto* component = NewJournalRequest();
  auto journal = component->journal;
  Ref<JournalRequest> ref(component);
  component->Request(WebRequest::Get(m_server.Url("/paced")));
  std::vector<float> seen;
  ASSERT_TRUE(RunUntil([&] {
    // On the last poll the component is already gone, so the final sample was taken before any
    // handler ran. Progress must therefore reach 1 while the component is still attached.
    if (ref.get()) seen.push_back(ref->Progress());
    return !journal->calls.empty();
  }));
  // Equal neighbours count as sorted, so frames in which no data arrived are fine.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Without a value strictly between the ends, a jump straight from 0 to 1 would pass the other
  // checks.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0.0f && p < 1.0f; }));
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_EQ(journal->progress_at_end, 1.0f);
}

TEST_F(BaseRequestTest, AThrowingHandlerIsLoggedAndTheRequestStillEnds) {
  auto* component = NewJournalRequest();
  auto journal = component->journal;
  journal->throw_in_succ = true;
  Ref<JournalRequest> ref(component);
  component->Request(WebRequest::Get(m_server.Url("/status/200")));
  ASSERT_TRUE(RunUntil([&] { return !journal->calls.empty(); }));
  // The exception neither turns the outcome into HandleError nor keeps HandleEnd and the
  // subscriber from running.
  EXPECT_THAT(journal->calls, ElementsAre("HandleRequest", "HandleSucc", "HandleEnd", "subscriber"));
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_TRUE(Logged(LogType::Exception, "handler failed"));
}

TEST_F(BaseRequestTest, TheTimeOutIsSixtyWhenUnsetAndStaysStored) {
  struct Case {
    int set;
    int sent;  // the request's time-out: 0 is none
    int read_after;
  };
  // An unset 0 is sent and read back as 60, 5 passes through unchanged, and -1 is sent as 0 while
  // the property still reads -1.
  const Case cases[] = {{0, 60, 60}, {5, 5, 5}, {-1, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    auto* component = NewRequest<BaseRequest>();
    component->SetTimeOut(c.set);
    component->Request(WebRequest::Get(m_server.Url("/status/200")));
    // Checked before any frame runs, while the component still holds the request.
    ASSERT_TRUE(component->webRequest());
    EXPECT_EQ(component->webRequest()->timeout(), c.sent);
    EXPECT_EQ(component->TimeOut(), c.read_after);
    Ref<BaseRequest> ref(component);
    ASSERT_TRUE(RunUntil([&] { return ref.get() == nullptr; }));
  }
  // Read before any request: the unset time-out stores 60.
  auto* fresh = NewRequest<BaseRequest>();
  EXPECT_EQ(fresh->TimeOut(), 60);
  // Storing 0 makes the time-out unset again, so the next read gives 60 once more.
  fresh->SetTimeOut(0);
  EXPECT_EQ(fresh->TimeOut(), 60);
}

TEST_F(BaseRequestTest, ARefusedRequestSendsNothingAndRunsNoHandler) {
  struct Case {
    const char* name;
    std::string url;
    bool reachable;
    LogType level;
    std::string line;
  };
  // Each case breaks one condition only: the empty URL has a network, and the case without a
  // network has a valid URL.
  const Case cases[] = {
      {"empty url", "", true, LogType::Log, "Url Is Null! Please Check!"},
      {"no network", m_server.Url("/echo"), false, LogType::Warning, "No Internet!! Please Check!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    Application::SetInternetReachability(c.reachable ? NetworkReachability::ReachableViaLocalAreaNetwork
                                                     : NetworkReachability::NotReachable);
    auto* component = NewJournalRequest();
    auto journal = component->journal;
    Ref<JournalRequest> ref(component);
    auto request = WebRequest::Get(c.url);
    component->Request(request);
    // Spare frames in which a late send or a late handler would show up.
    RunFrames(5);
    EXPECT_EQ(CountLogged(c.level, c.line), 1);
    EXPECT_FALSE(request->isSent());
    EXPECT_THAT(journal->calls, IsEmpty());
    ASSERT_NE(ref.get(), nullptr);  // stays attached, holding the unsent request
    EXPECT_EQ(component->webRequest(), request);
    EXPECT_FALSE(component->IsRequesting());
  }
  // Put back before the checks that follow, so the missing request below is refused for its URL
  // and not for the network.
  Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  // Covers both cases at once: the server saw no request from either.
  EXPECT_THAT(received(), IsEmpty());

  // A missing request counts as an empty URL.
  logs.clear();
  // The explicit pointer type selects the overload that takes a web request.
  NewRequest<BaseRequest>()->Request(std::shared_ptr<WebRequest>());
  EXPECT_EQ(CountLogged(LogType::Log, "Url Is Null! Please Check!"), 1);
}

TEST_F(BaseRequestTest, ASecondRequestWhileRunningIsRefusedAndChangesNothing) {
  auto* component = NewJournalRequest();
  auto journal = component->journal;
  auto first = WebRequest::Get(m_server.Url("/echo"));
  auto second = WebRequest::Get(m_server.Url("/status/500"));
  component->Request(first);
  // No frame has run since the first call, so the first request is still in progress.
  component->Request(second);
  // The message names the URL of the refused request, not of the running one.
  EXPECT_EQ(CountLogged(LogType::Log, "The Url : " + m_server.Url("/status/500") +
                                          " Is Requesting, Please Wait To End!!"),
            1);
  EXPECT_EQ(component->webRequest(), first);
  EXPECT_TRUE(component->IsRequesting());
  ASSERT_TRUE(RunUntil([&] { return !journal->calls.empty(); }));
  // HandleSucc shows that the first request decided the outcome, since status 500 would have led
  // to HandleError.
  EXPECT_THAT(journal->calls, ElementsAre("HandleRequest", "HandleSucc", "HandleEnd", "subscriber"));
  EXPECT_FALSE(second->isSent());
  EXPECT_EQ(received().size(), 1u);
  EXPECT_THROW(NewRequest<BaseRequest>()->Request(first), std::logic_error);  // a request is sent once
}

// Sends through each overload of Request and checks the headers first on the request object, then
// as the server received them.
TEST_F(BaseRequestTest, EveryFormCarriesTheVersionAndTheTokenOnlyWhenSet) {
  const std::string url = m_server.Url("/echo");
  WebForm form;
  form.AddField("b", "two words");
  struct Case {
    const char* name;
    std::string token;
    std::function<void(BaseRequest&)> send;
    std::string method;
    std::string content_type;
    std::string body;
    std::string log_line;
  };
  const std::string sent_line = "********Send Request URL Is :" + url;
  // In the field body the ampersand inside "1&2" is escaped, giving a=1%262, while the plain one
  // separates the fields; in the form body the space becomes a plus. Only the JSON form adds its
  // body to the log line. An empty log_line means that no line is checked.
  const Case cases[] = {
      {"get without token", "", [&](BaseRequest& r) { r.Request(WebRequest::Get(url)); }, "GET", "(absent)", "", ""},
      {"json with token", "t0k3n", [&](BaseRequest& r) { r.Request(url, std::string(R"({"a":1})")); }, "POST",
       "application/json", R"({"a":1})", sent_line + R"(>>>postData : {"a":1})"},
      {"fields", "", [&](BaseRequest& r) { r.Request(url, std::map<std::string, std::string>{{"a", "1&2"}, {"b", "x"}}); },
       "POST", "application/x-www-form-urlencoded", "a=1%262&b=x", sent_line},
      {"form", "t0k3n", [&](BaseRequest& r) { r.Request(url, form); }, "POST", "application/x-www-form-urlencoded",
       "b=two+words", sent_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    BaseRequest::SetToken(c.token);
    // The server's list keeps growing over the cases, so each one is measured against the count
    // before it.
    const std::size_t before = received().size();
    Ref<BaseRequest> ref(NewRequest<BaseRequest>());
    c.send(*ref);
    ASSERT_TRUE(ref->webRequest());
    EXPECT_EQ(ref->webRequest()->HasRequestHeader("token"), !c.token.empty());  // absent, not empty
    EXPECT_TRUE(ref->webRequest()->HasRequestHeader("version"));
    ASSERT_TRUE(RunUntil([&] { return ref.get() == nullptr; }));
    ASSERT_EQ(received().size(), before + 1);
    const auto got = received().back();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(Header(got, "version"), kVersion);
    EXPECT_EQ(Header(got, "token"), c.token.empty() ? "(absent)" : c.token);
    EXPECT_EQ(Header(got, "Content-Type"), c.content_type);
    EXPECT_EQ(got.body, c.body);
    if (!c.log_line.empty()) {
      EXPECT_EQ(CountLogged(LogType::Log, c.log_line), 1);
    }
  }
}

TEST_F(BaseRequestTest, DestroyedWhileRequestingAbortsWithoutHandlers) {
  auto* component = NewJournalRequest();
  auto journal = component->journal;
  auto request = WebRequest::Get(m_server.Url("/echo"));
  component->Request(request);
  // Destroyed before any frame has run, so the transfer cannot have ended by itself. The component
  // pointer is dead from here on, and only the journal and the request may be used.
  Object::DestroyImmediate(component->gameObject());
  RunFrames(5);
  EXPECT_TRUE(request->isDisposed());
  // Not even HandleEnd or the subscriber runs, so code that waits for the end event hears nothing
  // when the object is destroyed.
  EXPECT_THAT(journal->calls, IsEmpty());
}

// Goes through the type registry instead of the C++ members, so the names and value conversions
// are tested along with the behaviour.
TEST_F(BaseRequestTest, ScriptsReachTheMembersByName) {
  const TypeInfo* type = TypeRegistry::Find("BaseRequest");
  ASSERT_NE(type, nullptr);
  auto* component = NewRequest<BaseRequest>();
  EXPECT_EQ(type->FindProperty("TimeOut")->get(component), Value(60));
  type->FindProperty("IsShowLoading")->set(component, Value(false));
  EXPECT_FALSE(component->IsShowLoading());
  // The token belongs to the class, so the setter is given no instance.
  type->FindProperty("Token")->set(nullptr, Value("from script"));
  EXPECT_EQ(BaseRequest::Token(), "from script");
  EXPECT_EQ(type->FindProperty("Progress")->get(component), Value(0.0));
  EXPECT_EQ(type->FindProperty("IsRequesting")->get(component), Value(false));

  int ended = 0;
  // The listener writes to a local by reference, which holds because the test waits for the
  // component to go before returning.
  type->FindEvent("OnPostEnd")->add(*component, [&](std::span<const Value>) -> Value {
    ++ended;
    return {};
  });
  // Fields are passed as a list of name and value pairs; this single pair arrives as
  // name=sand+tray.
  const Value body(ValueList{Value(ValueList{Value("name"), Value("sand tray")})});
  const Value arguments[] = {Value(m_server.Url("/echo")), body};
  type->FindMethod("Request")->Invoke(component, arguments);
  // Taking the Ref after the call is still in time, because the component cannot finish before a
  // frame runs.
  Ref<BaseRequest> ref(component);
  ASSERT_TRUE(RunUntil([&] { return ref.get() == nullptr; }));
  EXPECT_EQ(ended, 1);
  ASSERT_EQ(received().size(), 1u);
  EXPECT_EQ(received()[0].body, "name=sand+tray");
  EXPECT_EQ(Header(received()[0], "token"), "from script");

  // A number is not accepted as a body, and the call throws instead of sending something
  // converted.
  const Value bad[] = {Value(m_server.Url("/echo")), Value(3)};
  EXPECT_THROW(type->FindMethod("Request")->Invoke(NewRequest<BaseRequest>(), bad), std::invalid_argument);
}

// The loading overlay needs the UI root and its template; local files need no server.
class RequestLoadingTest : public testing::UiTest {};

TEST_F(RequestLoadingTest, TheEndClosesTheOverlayUnlessForcedAndNoNetworkEndsEvenAForcedOne) {
  const std::filesystem::path file = m_root / "answer.txt";
  testing::WriteFile(file, "local answer");
  struct Case {
    const char* name;
    bool forced;
    bool reachable;
    bool shown_after;
  };
  // A forced overlay survives a normal end, but a request refused for lack of network closes it
  // and clears the force flag as well.
  const Case cases[] = {
      {"shown, request ends", false, true, false},
      {"forced, request ends", true, true, true},
      {"forced, no network", true, false, false},
  };
  MainScene();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the overlay between cases, as the second one leaves it forced and visible.
    UILoading::End();
    if (c.forced) {
      UILoading::Begin();
    } else {
      UILoading::Show();
    }
    Application::SetInternetReachability(c.reachable ? NetworkReachability::ReachableViaLocalAreaNetwork
                                                     : NetworkReachability::NotReachable);
    auto* component = GameObject::Create("request")->AddComponent<BaseRequest>();
    Ref<BaseRequest> ref(component);
    // An http location: the network check applies to it (a refused request sends nothing).
    component->Request(WebRequest::Get(c.reachable ? "file://" + file.string() : "http://127.0.0.1:9/"));
    // Ends when the component is gone, or at once for the refused request, which never starts
    // requesting. The short sleep gives the file transfer time, and ten frames is the upper limit.
    for (int frame = 0; frame < 10 && ref.get() && ref->IsRequesting(); ++frame) {
      RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Only the finished request removes its component; a refused one stays attached.
    if (c.reachable) {
      EXPECT_EQ(ref.get(), nullptr);
    }
    ASSERT_NE(UILoading::instance(), nullptr);
    EXPECT_EQ(UILoading::instance()->gameObject()->activeSelf(), c.shown_after);
    // Force remains set in the second case only: the first never forced the overlay, and in the
    // third the missing network cleared it.
    EXPECT_EQ(UILoading::force(), c.forced && c.reachable);
  }
  // Both settings are static and would carry over into later tests.
  Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  UILoading::End();
}

}  // namespace
}  // namespace sandtray
