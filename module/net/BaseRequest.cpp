/*
 * Runs one web request per component, from admission to the component's own destruction. The
 * Request overloads meet in the one taking a shared request, which checks admission, sets headers
 * and time-out, and starts a routine. That routine polls once per frame, calls the handlers and
 * finishes in StopRequest, which destroys the component. m_isRequesting marks the span in which a
 * second request is refused, and m_webRequest keeps the request being run. The token is shared by
 * all components; the other state belongs to one.
 */
#include "module/net/BaseRequest.h"

#include <stdexcept>
#include <utility>

#include "module/ui/UILoading.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/TypeBuilder.h"
#include "platform/scene/Value.h"
#include "platform/web/WebForm.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebRequestAsyncOperation.h"

namespace sandtray {

namespace {

// A function-local static is built on first use, so the token is ready even for a call made while
// other files' globals are being initialised.
std::string& SharedToken() {
  static std::string token;
  return token;
}

// The form fields of a script's list of [name, value] pairs.
FormFields FieldsOf(const ValueList& list) {
  FormFields fields;
  for (const Value& entry : list) {
    if (entry.kind() != Value::Kind::List || entry.AsList().size() != 2)
      throw ValueError("BaseRequest.Request: each form field must be a list of a name and a value, got " +
                       std::string(entry.kind_name()));
    fields.emplace_back(entry.AsList()[0].AsString(), entry.AsList()[1].AsString());
  }
  return fields;
}

}  // namespace

// Scripts call Request(url, body): a text body is sent as JSON, a list of [name, value] pairs as
// an HTML form.
SANDTRAY_REGISTER(BaseRequest) {
  t.Method("Request", [](BaseRequest& self, const std::string& url, const Value& body) {
    if (body.kind() == Value::Kind::String) return self.Request(url, body.AsString());
    if (body.kind() != Value::Kind::List) throw ValueError::Expected("a JSON text or a list of form fields", body);
    // Converted before the log line and the send, so a malformed entry throws with nothing logged
    // or sent.
    FormFields fields = FieldsOf(body.AsList());
    BaseRequest::LogSend(url);
    self.Request(sandtray::WebRequest::Post(url, fields));
  });
  t.Property("IsShowLoading", &BaseRequest::IsShowLoading, &BaseRequest::SetIsShowLoading);
  t.Property("TimeOut", [](BaseRequest& self) { return self.TimeOut(); }, &BaseRequest::SetTimeOut);
  t.Property("Progress", &BaseRequest::Progress);
  t.Property("IsRequesting", &BaseRequest::IsRequesting);
  t.StaticProperty(
      "Token", []() -> std::string { return BaseRequest::Token(); },
      [](const std::string& token) { BaseRequest::SetToken(token); });
  t.Event("OnPostEnd", [](BaseRequest& self) -> UIEvent<>& { return self.OnPostEnd(); });
}

BaseRequest::~BaseRequest() = default;

void BaseRequest::Awake() {
  UIBaseInit::Awake();
  m_onPostEnd.RemoveAllListeners();
  // Added right after the clearing, so it runs ahead of later subscribers. HandleEnd is virtual,
  // so a subclass's override is what gets called.
  m_onPostEnd.AddListener([this] { HandleEnd(); });
}

void BaseRequest::OnDestroy() {
  // Destroyed from outside while the request runs: the transfer goes with the component.
  if (m_isRequesting && m_webRequest) m_webRequest->Dispose();
  // On the normal path StopRequest has already cleared this flag before destroying the component,
  // so the Dispose above is not repeated.
  m_isRequesting = false;
  UIBaseInit::OnDestroy();
}

// --- sending ---------------------------------------------------------------------------------------

void BaseRequest::LogSend(const std::string& url) { Debug::Log("********Send Request URL Is :" + url); }

// The map hands its fields over sorted by name; the script form keeps the order of its list
// instead.
void BaseRequest::Request(const std::string& url, const std::map<std::string, std::string>& fields) {
  LogSend(url);
  Request(sandtray::WebRequest::Post(url, FormFields(fields.begin(), fields.end())));
}

void BaseRequest::Request(const std::string& url, const WebForm& form) {
  LogSend(url);
  Request(sandtray::WebRequest::Post(url, form));
}

void BaseRequest::Request(const std::string& url, const std::string& json) {
  Debug::Log("********Send Request URL Is :" + url + ">>>postData : " + json);
  auto request = sandtray::WebRequest::Post(url, json, "application/json");
  request->SetRequestHeader("Content-Type", "application/json");
  request->SetMethod("POST");
  Request(std::move(request));
}

// The check for a used request throws before any member changes, so a request already running is
// not disturbed by the mistake.
void BaseRequest::Request(std::shared_ptr<sandtray::WebRequest> request) {
  if (request && (request->isSent() || request->isDisposed()))
    throw std::logic_error("BaseRequest::Request: the request to '" + request->url() +
                           "' was already sent or disposed; every request needs a new one");
  // A busy component keeps the request it runs.
  if (!m_isRequesting) m_webRequest = request;
  // A null request turns into an empty URL, which is refused here, so the lines below can
  // dereference the pointer. A busy component is refused here too, before DoRequest could start a
  // second routine on the request it already runs.
  if (!CheckCanRequest(request ? request->url() : std::string())) return;
  request->SetRequestHeader("version", Application::version());
  if (!Token().empty()) request->SetRequestHeader("token", Token());
  request->SetTimeout(TimeOut());
  DoRequest();
}

// The network test comes before the busy test, so a second request made while offline ends the
// loading overlay even if the first is still running.
bool BaseRequest::CheckCanRequest(const std::string& url) {
  if (url.empty()) {
    Debug::Log("Url Is Null! Please Check!");
    return false;
  }
  if (Application::internetReachability() == NetworkReachability::NotReachable) {
    Debug::LogWarning("No Internet!! Please Check!");
    UILoading::End();
    return false;
  }
  if (m_isRequesting) {
    Debug::Log("The Url : " + url + " Is Requesting, Please Wait To End!!");
    return false;
  }
  return true;
}

void BaseRequest::DoRequest() {
  // YieldRequest waits at least one frame before it can reach StopRequest, so setting the flag
  // afterwards cannot touch a destroyed component, even if the routine runs up to its first wait
  // inside this call.
  StartRoutine("YieldRequest", YieldRequest(m_webRequest));
  m_isRequesting = true;
}

// The pointer is taken by value, so the coroutine frame holds its own reference and keeps the
// request alive until the routine ends.
Routine BaseRequest::YieldRequest(std::shared_ptr<sandtray::WebRequest> request) {
  auto operation = request->SendWebRequest();
  for (;;) {
    // A finished transfer still waits one frame, so Progress() reads 1 for that frame before the
    // handlers run, even when the request was done at the first look.
    if (operation->isDone()) {
      m_progress = 1.0f;
      co_await NextFrame{};
      break;
    }
    m_progress = operation->progress();
    co_await NextFrame{};
  }
  // A handler that throws is logged; the request still ends.
  Engine::Guard("BaseRequest.HandleRequest", this, [&] { HandleRequest(*request); });
  // Read after HandleRequest, so the outcome is judged on the request as that handler left it.
  const std::string error = request->error();
  if (!error.empty() || request->responseCode() != 200) {
    LogRequestError(*request, error);
    Engine::Guard("BaseRequest.HandleError", this, [&] { HandleError(*request); });
  } else {
    Engine::Guard("BaseRequest.HandleSucc", this, [&] { HandleSucc(*request); });
  }
  StopRequest(request);
  // This component is gone now.
}

// Called from inside YieldRequest, whose frame holds the pointer behind `request`. StopAllRoutines
// must therefore leave the running routine's frame alive until it returns.
void BaseRequest::StopRequest(const std::shared_ptr<sandtray::WebRequest>& request) {
  m_isRequesting = false;
  StopAllRoutines();
  // Fired before Dispose and destruction, so subscribers can still read the finished request
  // through webRequest(), and they already see IsRequesting() as false.
  m_onPostEnd.Invoke();
  m_onPostEnd.RemoveAllListeners();
  UILoading::Close();
  if (request) request->Dispose();
  // Must stay last, because no member may be touched once this returns.
  Object::DestroyImmediate(this);
}

void BaseRequest::LogRequestError(const sandtray::WebRequest& request, const std::string& error) {
  Debug::LogWarning("Response Url: " + request.url() + ", responseCode: " + std::to_string(request.responseCode()) +
                    ", error: " + error);
}

void BaseRequest::HandleRequest(sandtray::WebRequest&) {}
void BaseRequest::HandleSucc(sandtray::WebRequest&) {}
void BaseRequest::HandleError(sandtray::WebRequest&) {}
void BaseRequest::HandleEnd() {}

// --- state -----------------------------------------------------------------------------------------

const std::string& BaseRequest::Token() { return SharedToken(); }
// Applies to requests admitted from now on; one already running had its header set before it was
// sent.
void BaseRequest::SetToken(std::string token) { SharedToken() = std::move(token); }

// The read itself stores the default: after SetTimeOut(0) this returns 60, while -1 comes back
// unchanged.
int BaseRequest::TimeOut() {
  if (m_timeOut == 0) m_timeOut = kDefaultTimeOut;
  return m_timeOut;
}

}  // namespace sandtray
