#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/web/WebForm.h"

namespace sandtray {

class DownloadHandler;
class UploadHandlerRaw;
class WebRequestAsyncOperation;
class WebRequestDriver;
class WebTransfer;
struct WebTransferState;

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

const char* WebRequestResultName(WebRequestResult result);

// One exchange with a web server or a local file.
//
// Threads: main thread only, with a running engine. The transfer itself runs on the web layer's
// transfer thread (see WebRequestDriver), where the download handler receives the body; what a
// request shows (progress, response code, headers, the end) changes only in the frame loop's
// Operations phase, and the operation SendWebRequest returns is done in the frame the request
// ends, so callbacks and awaiting routines always run on the main thread.
//
// Ownership: always held by std::shared_ptr (the factories, or std::make_shared). While it runs
// the engine holds it too, so dropping every reference does not cut it short; Dispose does.
//
// Locations: http:// and https:// (certificate and host name verification always on), file://,
// and package://<path> inside the application package (see PackageLocation). Redirects are
// followed up to redirectLimit() times, to http and https only: a server cannot send a request
// to a local file. Any other scheme fails at once with ConnectionError. file and package
// locations answer GET and HEAD only and report response code 200 when read.
//
// Outcome (result() once isDone()):
//   Success             GET answered with 200; any other method answered with 2xx; a local file
//                       read completely.
//   ProtocolError       any other response code; error() is "HTTP/1.1 <code> <reason>". The
//                       body is still delivered to the download handler.
//   ConnectionError     no complete response: unreachable network, name or connection failure,
//                       time-out, stalled transfer, refused scheme, abort ("Request aborted").
//   DataProcessingError the download handler could not take or keep the body, or the body is
//                       larger than maxBytes() (announced or as it arrives): it is cut off and a
//                       file handler leaves no file.
// When Application::internetReachability() is NotReachable, an http or https request fails at
// once with ConnectionError "Cannot connect to destination host" without touching the network;
// local files are still read.
//
// Settings (URL, method, headers, time-outs, handlers) can be changed until the request is sent;
// afterwards, and after Dispose, changing them throws std::logic_error. Bad settings throw
// std::invalid_argument naming what was wrong (header values are never quoted in messages).
class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  static constexpr int kDefaultRedirectLimit = 10;
  static constexpr int kDefaultTimeout = 30 * 60;  // seconds
  static constexpr std::uint64_t kDefaultMaxBytes = std::uint64_t{1} << 30;
  static constexpr long kDefaultLowSpeedLimit = 1;  // bytes per second
  static constexpr int kDefaultLowSpeedTime = 30;   // seconds

  // A request with no handlers: the body is discarded unless a download handler is set.
  explicit WebRequest(std::string url = {}, std::string method = "GET");
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  static std::shared_ptr<WebRequest> Create(std::string url, std::string method = "GET");
  // GET into a DownloadHandlerBuffer.
  static std::shared_ptr<WebRequest> Get(std::string url);
  // POST of the fields as application/x-www-form-urlencoded, into a DownloadHandlerBuffer.
  static std::shared_ptr<WebRequest> Post(std::string url, const FormFields& fields);
  // POST of the form in its own encoding (see WebForm), into a DownloadHandlerBuffer.
  static std::shared_ptr<WebRequest> Post(std::string url, const WebForm& form);
  // POST of `body` as it is, sent with "Content-Type: <content_type>", into a DownloadHandlerBuffer.
  static std::shared_ptr<WebRequest> Post(std::string url, std::string_view body, std::string content_type);
  // PUT of `body` as application/octet-stream, into a DownloadHandlerBuffer.
  static std::shared_ptr<WebRequest> Put(std::string url, std::string_view body);

  // --- settings, before sending ------------------------------------------------------------
  void SetUrl(std::string url);
  // An HTTP method token ("GET", "POST", "PUT", "DELETE", "HEAD", ...).
  void SetMethod(std::string method);
  // Replaces any header of that name (names match without regard to case). The name must be an
  // HTTP token and the value must not hold line breaks or other control characters.
  void SetRequestHeader(const std::string& name, const std::string& value);
  // Whole seconds for the whole exchange, however fast data moves (default kDefaultTimeout, 30
  // minutes); zero or less means none. Past it the request ends with ConnectionError "Request
  // timeout".
  void SetTimeout(int seconds);
  // The most body bytes taken from the response (default kDefaultMaxBytes, 1 GiB); 0 means no
  // cap. A response announcing a longer body is refused before any of it is written, and a body
  // growing past the cap is cut off there; either way DataProcessingError.
  void SetMaxBytes(std::uint64_t bytes);
  // A transfer slower than `bytes_per_second` for `seconds` ends with ConnectionError (a stalled
  // server). The speed is curl's average over the last few seconds, so a burst just before a
  // stall delays the end a little. Either at zero or below switches the check off.
  void SetLowSpeedLimit(long bytes_per_second, int seconds);
  // A transfer that receives nothing (no header, no body byte) for `seconds` ends with
  // ConnectionError "Transfer stalled: nothing received for <seconds> s". Counted from the
  // last byte, not averaged, to about a second; zero or less (the default) switches it off.
  void SetStallTimeout(int seconds);
  // Redirects followed at most; 0 follows none (the redirect response is then the answer).
  void SetRedirectLimit(int limit);
  void SetDownloadHandler(std::shared_ptr<DownloadHandler> handler);
  void SetUploadHandler(std::shared_ptr<UploadHandlerRaw> handler);

  // --- commands ------------------------------------------------------------------------------
  // Starts the request once. Failures found before any transfer (refused URL, unreachable
  // network, a handler that cannot begin) end the request at once; the operation still
  // completes in the next Operations phase. Throws std::logic_error when already sent, disposed,
  // not held by shared_ptr, or when no engine runs.
  std::shared_ptr<WebRequestAsyncOperation> SendWebRequest();
  // Ends a running request with ConnectionError "Request aborted"; nothing otherwise.
  void Abort();
  // Aborts a running request and releases its transfer; results stay readable. Safe to repeat.
  void Dispose();

  // --- queries -------------------------------------------------------------------------------
  const std::string& url() const { return m_url; }
  const std::string& method() const { return m_method; }
  // The value set for `name`, or empty.
  std::string GetRequestHeader(std::string_view name) const;
  // True when a header of that name was set (also to the empty value, which is sent empty).
  bool HasRequestHeader(std::string_view name) const;
  int timeout() const { return m_timeout; }
  int stallTimeout() const { return m_stall_timeout; }
  std::uint64_t maxBytes() const { return m_max_bytes; }
  int redirectLimit() const { return m_redirect_limit; }
  const std::shared_ptr<DownloadHandler>& downloadHandler() const { return m_download; }
  const std::shared_ptr<UploadHandlerRaw>& uploadHandler() const { return m_upload; }

  bool isSent() const { return m_sent; }
  bool isDone() const { return m_done; }
  bool isDisposed() const { return m_disposed; }
  WebRequestResult result() const { return m_result; }
  // Status of the last response received (0 before one arrives).
  long responseCode() const { return m_response_code; }
  // Empty on success.
  const std::string& error() const { return m_error; }
  // Body bytes received over the announced length (0 while the length is unknown); 1 once the
  // request succeeded.
  float downloadProgress() const;
  // Body bytes sent over the body length; 1 once the request succeeded, and for a request
  // without body once it ended.
  float uploadProgress() const;
  std::uint64_t downloadedBytes() const { return m_downloaded; }
  std::uint64_t uploadedBytes() const { return m_uploaded; }
  // The last response's header `name` (names match without regard to case; repeated headers
  // joined with ", "), or empty.
  std::string GetResponseHeader(std::string_view name) const;
  // The last response's headers in the order received.
  const std::vector<std::pair<std::string, std::string>>& responseHeaders() const { return m_response_headers; }

 private:
  friend class WebRequestDriver;

  void RequireModifiable(const char* what) const;
  // Builds the transfer and hands it to the driver; false with the failure when it cannot run.
  bool Start(const std::shared_ptr<WebRequestDriver>& driver, WebRequestResult& failure, std::string& error);
  bool Configure(WebTransfer& transfer, std::string& error);
  // Copies what the transfer thread recorded into the request's visible state; `state` gets all
  // of it.
  void Sync(WebTransferState& state);
  // Driver side, in the Operations phase.
  void OnTransferDone();
  void RefreshProgress();
  void Finish(WebRequestResult result, std::string error, bool aborted);
  void ReleaseTransfer();

  std::string m_url;
  std::string m_method;
  std::vector<std::pair<std::string, std::string>> m_request_headers;
  int m_timeout = kDefaultTimeout;
  std::uint64_t m_max_bytes = kDefaultMaxBytes;
  long m_low_speed_limit = kDefaultLowSpeedLimit;
  int m_low_speed_time = kDefaultLowSpeedTime;
  int m_stall_timeout = 0;
  int m_redirect_limit = kDefaultRedirectLimit;
  std::shared_ptr<DownloadHandler> m_download;
  std::shared_ptr<UploadHandlerRaw> m_upload;
  std::shared_ptr<const WebForm> m_form;  // a multipart form, sent when there is no upload handler

  bool m_sent = false;
  bool m_done = false;
  bool m_disposed = false;
  bool m_local = false;  // a file or package location
  bool m_handler_begun = false;
  WebRequestResult m_result = WebRequestResult::InProgress;
  long m_response_code = 0;
  std::string m_error;
  std::uint64_t m_downloaded = 0;
  std::uint64_t m_download_total = 0;  // announced length, 0 when unknown
  std::uint64_t m_uploaded = 0;
  std::uint64_t m_upload_total = 0;
  std::vector<std::pair<std::string, std::string>> m_response_headers;
  std::uint64_t m_headers_serial = 0;

  std::shared_ptr<WebTransfer> m_transfer;
  std::weak_ptr<WebRequestDriver> m_driver;
  std::weak_ptr<WebRequestAsyncOperation> m_operation;
};

}  // namespace sandtray
