#pragma once

#include <map>
#include <memory>
#include <string>

#include "module/ui/UIBaseInit.h"
#include "platform/runtime/Routine.h"
#include "platform/ui/UIEvent.h"

namespace sandtray {

class WebForm;
class WebRequest;

// A one-shot web request component: attached to an object, it sends exactly one request,
// watches it once per frame, hands the outcome to the handlers below, announces the end through
// OnPostEnd and destroys itself, all in the frame after the response arrived. Subclasses fill in
// the handlers (all four are empty here). Callers attach a new component for each request.
//
// Sending (the Request forms): the request is kept in webRequest(), then admitted or refused.
// Refused, in this order of checks: an empty URL (information "Url Is Null! Please Check!"), an
// unreachable network (warning "No Internet!! Please Check!", and the loading overlay is ended
// even when forced), a component already requesting (information "The Url : <url> Is
// Requesting, Please Wait To End!!"). A refused request is not sent, no handler runs, OnPostEnd
// does not fire, and the component stays attached; a refused second request leaves the running
// one (and webRequest()) as it was. An admitted request carries the header "version" (the
// application's version) and, while Token() is not empty, "token"; its time-out is TimeOut().
//
// Outcome: an error when the request's error text is not empty or its response code is not 200
// (201, 204 and 304 are errors too): LogRequestError, then HandleError; otherwise HandleSucc.
// HandleRequest runs before either, always.
//
// End of life, in this order: IsRequesting() turns false, every routine of this component
// stops, OnPostEnd fires (HandleEnd first, wired when the component awakes; then the
// subscribers in the order they were added) and loses its subscribers, the loading overlay is
// closed unless forced, the request is disposed, and the component is destroyed at once. A
// handler or subscriber must not use the component after the end. A component destroyed while
// its request runs (its object went) aborts the request; no handler runs then.
//
// Scripts reach Request(url, body) (a text body is sent as JSON, a list of [name, value] lists
// as an HTML form), the properties IsShowLoading, TimeOut, Progress and IsRequesting, the static
// property Token and the event OnPostEnd by those names.
//
// Main thread only; the request's transfer runs on the web layer's thread.
class BaseRequest : public UIBaseInit {
  SANDTRAY_TYPE(BaseRequest, UIBaseInit)

 public:
  BaseRequest() = default;
  ~BaseRequest() override;

  // Wires OnPostEnd to HandleEnd, dropping earlier subscribers. A subclass that overrides it
  // calls this first.
  void Awake() override;
  void OnDestroy() override;

  // --- sending -------------------------------------------------------------------------------
  // Logs "********Send Request URL Is :<url>" and posts `fields` HTML-form encoded.
  void Request(const std::string& url, const std::map<std::string, std::string>& fields);
  // Logs the same line and posts `form` in its own encoding.
  void Request(const std::string& url, const WebForm& form);
  // Logs "********Send Request URL Is :<url>>>>postData : <json>" and posts the UTF-8 bytes of
  // `json` as "application/json".
  void Request(const std::string& url, const std::string& json);
  // The common path: admission, headers, time-out, then polling. `request` must not have been
  // sent; a null request is refused like an empty URL.
  void Request(std::shared_ptr<sandtray::WebRequest> request);

  // --- state ---------------------------------------------------------------------------------
  // The value of the "token" header of every request; empty sends none. Shared by all requests.
  static const std::string& Token();
  static void SetToken(std::string token);

  // Kept for the scripts; the request machinery does not read it. Default true.
  bool IsShowLoading() const { return m_isShowLoading; }
  void SetIsShowLoading(bool show) { m_isShowLoading = show; }
  // Seconds for the whole exchange; 0 (unset) reads as 60 and stays 60 from then on; below 0
  // means none.
  int TimeOut();
  void SetTimeOut(int seconds) { m_timeOut = seconds; }
  // Transfer progress 0..1, updated once per frame while requesting, 1 once done.
  float Progress() const { return m_progress; }
  bool IsRequesting() const { return m_isRequesting; }
  // Fired once when an admitted request ends, success or failure.
  UIEvent<>& OnPostEnd() { return m_onPostEnd; }
  // The request being run (or refused and kept); owned by this component until it ends.
  const std::shared_ptr<sandtray::WebRequest>& webRequest() const { return m_webRequest; }

 protected:
  // Admission test; false (with its log line) when the request must not be sent.
  bool CheckCanRequest(const std::string& url);
  // Starts the routine "YieldRequest" with webRequest(), then marks the component requesting.
  void DoRequest();
  // Sends `request`, steps once per frame until it is done, then handles it and ends the
  // component (see the class comment).
  Routine YieldRequest(std::shared_ptr<sandtray::WebRequest> request);
  // The end of life; destroys this component, which must not be used afterwards.
  void StopRequest(const std::shared_ptr<sandtray::WebRequest>& request);
  // Warning "Response Url: <url>, responseCode: <code>, error: <error>".
  void LogRequestError(const sandtray::WebRequest& request, const std::string& error);

  virtual void HandleRequest(sandtray::WebRequest& request);
  virtual void HandleSucc(sandtray::WebRequest& request);
  virtual void HandleError(sandtray::WebRequest& request);
  virtual void HandleEnd();

  static constexpr int kDefaultTimeOut = 60;

 private:
  // Logs the "Send Request" line for the form forms.
  static void LogSend(const std::string& url);

  bool m_isShowLoading = true;
  int m_timeOut = 0;
  float m_progress = 0.0f;
  bool m_isRequesting = false;
  UIEvent<> m_onPostEnd;
  std::shared_ptr<sandtray::WebRequest> m_webRequest;
};

}  // namespace sandtray
