/*
 * Sends requests to a loopback server and checks the outcome a caller sees: result, response code,
 * error text, headers, body and progress. A test creates a request, changes its settings, sends it
 * and runs frames until its operation is done; Fetch wraps the last two steps. What the server got
 * comes back through received(), so encodings are checked on the receiving side as well. Settings
 * are closed once a request has been sent, and a request can be done before the frame in which its
 * operation completes.
 */
#include "platform/web/WebRequest.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/Application.h"
#include "platform/runtime/Time.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/web/DownloadHandlerBuffer.h"
#include "platform/web/UploadHandlerRaw.h"
#include "platform/web/WebForm.h"
#include "tests/platform/web/WebTest.h"

namespace sandtray {

// Hosts a routine that waits for a web request.
class WebWaiter : public Behaviour {
  SANDTRAY_TYPE(WebWaiter, Behaviour)

 public:
  // -1 until the routine resumes. The test polls this field and then reads the other two, which
  // are set in the same step without another wait.
  std::int64_t resumed_frame = -1;
  WebRequestResult seen = WebRequestResult::InProgress;
  std::string text;
};

SANDTRAY_REGISTER(WebWaiter) {}

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using WebRequestTest = testing::WebTest;

// <absent> keeps a missing header apart from one sent with an empty value. httplib compares header
// names without case.
std::string HeaderOf(const httplib::Headers& headers, const std::string& name) {
  auto found = headers.find(name);
  return found == headers.end() ? std::string("<absent>") : found->second;
}

TEST_F(WebRequestTest, GetReturnsBodyHeadersAndFullProgress) {
  auto request = WebRequest::Get(m_server.Url("/hello"));
  auto operation = Fetch(request);

  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->result(), WebRequestResult::Success);
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->downloadHandler()->text(), "hello, sandtray");
  EXPECT_EQ(request->GetResponseHeader("x-test"), "a");
  EXPECT_EQ(request->GetResponseHeader("X-MULTI"), "1, 2");
  EXPECT_EQ(request->GetResponseHeader("X-Absent"), "");
  EXPECT_EQ(request->downloadProgress(), 1.0f);
  EXPECT_EQ(request->uploadProgress(), 1.0f);
  EXPECT_EQ(operation->progress(), 1.0f);
  EXPECT_EQ(operation->webRequest(), request);
}

// In this table a plain GET succeeds on 200 alone, while POST also takes 201 and 204; from 400 up
// both fail. A failed answer still keeps its code and body, and the error text is the status line.
TEST_F(WebRequestTest, ResponseCodesDecideTheOutcomeByMethod) {
  struct Case {
    const char* method;
    int code;
    WebRequestResult result;
    const char* error;
  };
  const Case cases[] = {
      {"GET", 404, WebRequestResult::ProtocolError, "HTTP/1.1 404 Not Found"},
      {"GET", 500, WebRequestResult::ProtocolError, "HTTP/1.1 500 Internal Server Error"},
      // Only 200 answers a plain GET.
      {"GET", 201, WebRequestResult::ProtocolError, "HTTP/1.1 201 Created"},
      {"GET", 204, WebRequestResult::ProtocolError, "HTTP/1.1 204 No Content"},
      {"POST", 201, WebRequestResult::Success, ""},
      {"POST", 204, WebRequestResult::Success, ""},
      {"POST", 404, WebRequestResult::ProtocolError, "HTTP/1.1 404 Not Found"},
      {"POST", 503, WebRequestResult::ProtocolError, "HTTP/1.1 503 Service Unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.code));
    std::string url = m_server.Url("/status/" + std::to_string(c.code));
    auto request = std::string(c.method) == "GET" ? WebRequest::Get(url) : WebRequest::Post(url, "x", "text/plain");
    Fetch(request);
    EXPECT_EQ(request->result(), c.result);
    EXPECT_EQ(request->responseCode(), c.code);
    EXPECT_EQ(request->error(), c.error);
    // HTTP allows no body with 204, so there is no text to compare.
    if (c.code != 204) {
      EXPECT_EQ(request->downloadHandler()->text(), "status body " + std::to_string(c.code));
    }
  }
}

TEST_F(WebRequestTest, FormPostArrivesUrlEncoded) {
  auto request = WebRequest::Post(m_server.Url("/echo"), FormFields{{"name", "Sand Tray"}, {"sym", "a&b=c+d"}, {"utf", "沙"}});
  Fetch(request);

  ASSERT_EQ(request->result(), WebRequestResult::Success);
  auto got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  // In form encoding a space becomes + and a real + becomes %2B, while & and = inside a value are
  // escaped so that they do not split fields. 沙 is sent as its three UTF-8 bytes, E6 B2 99.
  EXPECT_EQ(got[0].body, "name=Sand+Tray&sym=a%26b%3Dc%2Bd&utf=%E6%B2%99");
  EXPECT_EQ(HeaderOf(got[0].headers, "Content-Type"), "application/x-www-form-urlencoded");
  auto param = [&](const char* key) {
    auto found = got[0].params.find(key);
    return found == got[0].params.end() ? std::string("<absent>") : found->second;
  };
  EXPECT_EQ(param("name"), "Sand Tray");
  EXPECT_EQ(param("sym"), "a&b=c+d");
  EXPECT_EQ(param("utf"), "沙");
}

TEST_F(WebRequestTest, MultipartFormCarriesFieldsAndFiles) {
  WebForm form;
  form.AddField("kind", "scene");
  // The bytes include a zero and a CR LF, which could cut or split the part if the body were
  // handled as text.
  form.AddBinaryData("upload", {0x00, 0x01, 0xfe, 0xff, '\r', '\n'}, "tray.bin", "application/x-tray");
  auto request = WebRequest::Post(m_server.Url("/echo"), form);
  Fetch(request);

  ASSERT_EQ(request->result(), WebRequestResult::Success);
  auto got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_THAT(HeaderOf(got[0].headers, "Content-Type"), StartsWith("multipart/form-data; boundary="));
  ASSERT_EQ(got[0].files.count("kind"), 1u);
  EXPECT_EQ(got[0].files.find("kind")->second.content, "scene");
  ASSERT_EQ(got[0].files.count("upload"), 1u);
  const auto& file = got[0].files.find("upload")->second;
  EXPECT_EQ(file.filename, "tray.bin");
  EXPECT_EQ(file.content_type, "application/x-tray");
  // The explicit length 6 is needed: the first byte is zero, and without it the expected string
  // would be empty.
  EXPECT_EQ(file.content, std::string("\x00\x01\xfe\xff\r\n", 6));
}

TEST_F(WebRequestTest, BodiesMethodsAndHeadersArriveAsSent) {
  struct Case {
    const char* method;
    const char* body;  // null: no upload handler
    const char* content_type;
    const char* expected_type;
  };
  const Case cases[] = {
      {"POST", R"({"tray":1})", "application/json", "application/json"},
      {"PUT", "raw \x01 bytes", "application/octet-stream", "application/octet-stream"},
      {"DELETE", nullptr, nullptr, "<absent>"},
      // Without a content type curl's form default must not be sent in its place.
      {"POST", "plain", "", "<absent>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto request = WebRequest::Create(m_server.Url("/echo"), c.method);
    // A null body leaves the request without an upload handler, as for DELETE here; the empty
    // content type of the last case has to leave the header out.
    if (c.body) request->SetUploadHandler(std::make_shared<UploadHandlerRaw>(std::string_view(c.body), c.content_type));
    request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
    request->SetRequestHeader("version", "1.8.1");
    request->SetRequestHeader("token", "first");
    request->SetRequestHeader("TOKEN", "abc");  // replaces, names match without case
    Fetch(request);

    ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
    auto got = received();
    ASSERT_FALSE(got.empty());
    // The server's record can hold the earlier cases as well, so the newest entry is the one to
    // check.
    const auto& last = got.back();
    EXPECT_EQ(last.method, c.method);
    EXPECT_EQ(last.body, c.body ? c.body : "");
    EXPECT_EQ(HeaderOf(last.headers, "Content-Type"), c.expected_type);
    EXPECT_EQ(HeaderOf(last.headers, "version"), "1.8.1");
    EXPECT_EQ(last.headers.count("token"), 1u);
    EXPECT_EQ(HeaderOf(last.headers, "token"), "abc");
    // curl adds Expect: 100-continue to some uploads by itself, which makes the client wait for an
    // interim answer; it must not appear.
    EXPECT_EQ(last.headers.count("Expect"), 0u);
    EXPECT_EQ(request->downloadHandler()->text(), c.body ? c.body : "");
  }
}

TEST_F(WebRequestTest, BadSettingsAreRefusedWithoutQuotingValues) {
  auto request = WebRequest::Get(m_server.Url("/hello"));
  struct Case {
    const char* name;
    std::string value;
  };
  // A CR LF in a value would end the header line and start another, and a zero byte could cut it
  // short. The explicit length 7 keeps the zero byte in the second value.
  const Case bad_headers[] = {
      {"token", "abc\r\nX-Injected: 1"},
      {"token", std::string("abc\0def", 7)},
      {"bad name", "v"},
      {"", "v"},
      {"X:Y", "v"},
  };
  for (const auto& c : bad_headers) {
    SCOPED_TRACE(c.name);
    try {
      request->SetRequestHeader(c.name, c.value);
      ADD_FAILURE() << "header accepted";
    } catch (const std::invalid_argument& error) {
      // A header value may be a credential, so the message must not repeat it. Both bad token
      // values begin with abc, which is what the check looks for.
      EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("abc")));
    }
  }
  // A refused setting leaves the request as it was: no token is stored, and the send below still
  // succeeds.
  EXPECT_EQ(request->GetRequestHeader("token"), "");
  EXPECT_THROW(request->SetMethod("GE T"), std::invalid_argument);
  EXPECT_THROW(request->SetMethod(""), std::invalid_argument);

  Fetch(request);
  EXPECT_EQ(request->result(), WebRequestResult::Success);
  // The values here are valid, so the throw comes from the call being too late: settings are
  // closed once the request is sent, and it cannot be sent twice.
  EXPECT_THROW(request->SetRequestHeader("late", "1"), std::logic_error);
  EXPECT_THROW(request->SetTimeout(5), std::logic_error);
  EXPECT_THROW(request->SendWebRequest(), std::logic_error);
}

TEST_F(WebRequestTest, TimeoutEndsASlowResponseAndZeroMeansNone) {
  auto limited = WebRequest::Get(m_server.Url("/slow"));
  limited->SetTimeout(1);
  auto unlimited = WebRequest::Get(m_server.Url("/slow"));
  // A negative limit is stored as 0, which means no limit. Both requests run at the same time, so
  // the slow answer is waited for once.
  unlimited->SetTimeout(-3);
  EXPECT_EQ(unlimited->timeout(), 0);
  auto first = limited->SendWebRequest();
  auto second = unlimited->SendWebRequest();
  ASSERT_TRUE(RunUntil([&] { return first->isDone() && second->isDone(); }));

  EXPECT_EQ(limited->result(), WebRequestResult::ConnectionError);
  EXPECT_THAT(limited->error(), StartsWith("Request timeout"));
  EXPECT_EQ(unlimited->result(), WebRequestResult::Success) << unlimited->error();
  EXPECT_EQ(unlimited->downloadHandler()->text(), "late");
}

TEST_F(WebRequestTest, StalledTransferEnds) {
  auto request = WebRequest::Get(m_server.Url("/stall"));
  request->SetLowSpeedLimit(100, 1);
  Fetch(request);

  EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
  EXPECT_THAT(request->error(), StartsWith("Request timeout"));
  EXPECT_EQ(request->downloadHandler()->text(), "begin");
}

TEST_F(WebRequestTest, StallTimeoutEndsATransferThatReceivesNothing) {
  struct Case {
    const char* route;
    WebRequestResult result;
    const char* body;
  };
  const Case cases[] = {
      {"/stall", WebRequestResult::ConnectionError, "begin"},  // a body that stops
      {"/slow", WebRequestResult::ConnectionError, ""},        // no answer at all yet
      {"/hello", WebRequestResult::Success, "hello, sandtray"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    auto request = WebRequest::Get(m_server.Url(c.route));
    // Turns off the low-speed limit, which would end /stall with a different error, so the stall
    // timeout is what is tested.
    request->SetLowSpeedLimit(0, 0);
    // Counts time without any data, so /slow runs into it before its first byte, while /hello
    // finishes in time and is not affected.
    request->SetStallTimeout(1);
    EXPECT_EQ(request->stallTimeout(), 1);
    Fetch(request);
    EXPECT_EQ(request->result(), c.result);
    if (c.result != WebRequestResult::Success) {
      EXPECT_EQ(request->error(), "Transfer stalled: nothing received for 1 s");
    }
    EXPECT_EQ(request->downloadHandler()->text(), c.body);
  }
}

TEST_F(WebRequestTest, ProgressRisesToOne) {
  auto request = WebRequest::Get(m_server.Url("/big"));
  auto operation = request->SendWebRequest();
  std::vector<float> seen;
  ASSERT_TRUE(RunUntil([&] {
    seen.push_back(request->downloadProgress());
    EXPECT_EQ(operation->progress(), operation->isDone() ? 1.0f : request->downloadProgress());
    return operation->isDone();
  }));

  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Without a sample strictly between 0 and 1 the rising check would also pass for progress that
  // jumps from 0 to 1.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0.0f && p < 1.0f; }));
  EXPECT_EQ(request->downloadProgress(), 1.0f);
  EXPECT_EQ(request->downloadedBytes(), kBigSize);
  EXPECT_TRUE(request->downloadHandler()->text() == BigBody());

  auto upload = WebRequest::Put(m_server.Url("/echo"), BigBody());
  EXPECT_EQ(upload->uploadProgress(), 0.0f);
  Fetch(upload);
  EXPECT_EQ(upload->result(), WebRequestResult::Success);
  EXPECT_EQ(upload->uploadProgress(), 1.0f);
  EXPECT_EQ(upload->uploadedBytes(), kBigSize);
  EXPECT_EQ(received().back().body.size(), kBigSize);
}

TEST_F(WebRequestTest, AbortAndDisposeEndARunningRequest) {
  for (bool dispose : {false, true}) {
    SCOPED_TRACE(dispose ? "Dispose" : "Abort");
    auto request = WebRequest::Get(m_server.Url("/big"));
    auto operation = request->SendWebRequest();
    // Waits for the first bytes, so that the stop meets a transfer under way and the smaller byte
    // count below means something.
    ASSERT_TRUE(RunUntil([&] { return request->downloadedBytes() > 0 || request->isDone(); }));
    ASSERT_FALSE(request->isDone()) << "finished before it could be stopped";
    if (dispose) {
      request->Dispose();
      request->Dispose();  // safe twice
      EXPECT_TRUE(request->isDisposed());
    } else {
      request->Abort();
    }
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "Request aborted");
    EXPECT_LT(request->downloadedBytes(), kBigSize);
    EXPECT_LT(request->downloadProgress(), 1.0f);
    RunFrame();
    EXPECT_TRUE(operation->isDone());
    request->Abort();  // after the end: nothing changes
    EXPECT_EQ(request->error(), "Request aborted");
  }
}

TEST_F(WebRequestTest, UnreachableNetworkFailsAtOnceWithoutTraffic) {
  // Set before the send, which then fails at once. It closes the network and not the disk: the
  // package read further down still succeeds.
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  auto request = WebRequest::Get(m_server.Url("/hello"));
  auto operation = request->SendWebRequest();

  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(request->error(), "Cannot connect to destination host");
  // The request has already failed but the operation waits for the next frame, so its completion
  // is delivered from the frame loop and not from inside SendWebRequest.
  EXPECT_FALSE(operation->isDone());
  RunFrame();
  EXPECT_TRUE(operation->isDone());
  EXPECT_EQ(m_server.requests(), 0);

  testing::WriteFile(m_root / "package" / "offline.txt", "still here");
  auto local = WebRequest::Get("package://offline.txt");
  Fetch(local);
  EXPECT_EQ(local->result(), WebRequestResult::Success) << local->error();
  EXPECT_EQ(local->downloadHandler()->text(), "still here");
}

TEST_F(WebRequestTest, RefusedConnectionIsAConnectionError) {
  int closed_port = 0;
  {
    // Starting a server and destroying it at the end of this block yields a port that was just in
    // use and now has no listener, so the connection is refused.
    testing::LoopbackServer gone;
    gone.Start();
    closed_port = gone.port();
  }
  auto request = WebRequest::Get("http://127.0.0.1:" + std::to_string(closed_port) + "/hello");
  Fetch(request);
  EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
  EXPECT_THAT(request->error(), StartsWith("Cannot connect to destination host"));
  EXPECT_EQ(request->responseCode(), 0);
}

TEST_F(WebRequestTest, RedirectsAreFollowedButNeverToLocalFiles) {
  auto followed = WebRequest::Get(m_server.Url("/redirect"));
  Fetch(followed);
  EXPECT_EQ(followed->result(), WebRequestResult::Success);
  EXPECT_EQ(followed->downloadHandler()->text(), "hello, sandtray");

  auto looping = WebRequest::Get(m_server.Url("/loop"));
  Fetch(looping);
  EXPECT_EQ(looping->result(), WebRequestResult::ConnectionError);
  EXPECT_THAT(looping->error(), StartsWith("Redirect limit exceeded"));

  auto unfollowed = WebRequest::Get(m_server.Url("/redirect"));
  // With a limit of 0 the 302 itself is the answer, and since it is not 200 the GET ends as a
  // protocol error.
  unfollowed->SetRedirectLimit(0);
  Fetch(unfollowed);
  EXPECT_EQ(unfollowed->result(), WebRequestResult::ProtocolError);
  EXPECT_EQ(unfollowed->error(), "HTTP/1.1 302 Found");

  auto to_file = WebRequest::Get(m_server.Url("/to-file"));
  Fetch(to_file);
  EXPECT_NE(to_file->result(), WebRequestResult::Success);
  EXPECT_THAT(to_file->downloadHandler()->text(), ::testing::Not(HasSubstr("top secret")));
}

TEST_F(WebRequestTest, AwaitingRoutineResumesInTheFrameTheRequestEnds) {
  auto* waiter = GameObject::Create("Waiter")->AddComponent<WebWaiter>();
  auto request = WebRequest::Get(m_server.Url("/hello"));
  auto operation = request->SendWebRequest();
  std::int64_t completed_frame = -1;
  operation->OnCompleted([&](AsyncOperation&) { completed_frame = Time::frameCount(); });
  // The lambda captures nothing and takes its data as parameters. Parameters are copied into the
  // coroutine's frame, while captures would live in the lambda object, which is gone after this
  // statement although the routine resumes in a later frame.
  waiter->StartRoutine([](WebWaiter* self, std::shared_ptr<WebRequestAsyncOperation> op) -> Routine {
    co_await op;
    self->resumed_frame = Time::frameCount();
    self->seen = op->webRequest()->result();
    self->text = op->webRequest()->downloadHandler()->text();
  }(waiter, operation));

  // Waits for the routine itself; the last check then requires it to resume in the same frame as
  // the completion callback, not one later.
  ASSERT_TRUE(RunUntil([&] { return waiter->resumed_frame >= 0; }));
  EXPECT_EQ(waiter->seen, WebRequestResult::Success);
  EXPECT_EQ(waiter->text, "hello, sandtray");
  EXPECT_EQ(waiter->resumed_frame, completed_frame);
}

TEST_F(WebRequestTest, EngineStopAbortsRunningRequests) {
  auto request = WebRequest::Get(m_server.Url("/big"));
  auto operation = request->SendWebRequest();
  ASSERT_TRUE(RunUntil([&] { return request->downloadedBytes() > 0 || request->isDone(); }));
  ASSERT_FALSE(request->isDone());
  // No frame runs after the stop, so Engine::Stop has to abort the request itself before it
  // returns.
  Engine::Stop();

  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "Request aborted");
}

}  // namespace
}  // namespace sandtray
