/*
 * Carries one HTTP, file or package exchange from its settings to a final result, with curl doing
 * the transfer. A factory or the setters fill in the request; SendWebRequest locks the settings,
 * then Start checks the location, begins the download handler, has Configure fill a WebTransfer
 * and gives the request to the driver. The driver reports back through RefreshProgress and
 * OnTransferDone, and both use Sync to copy what the transfer recorded into the fields the queries
 * read. Failed starts, aborts and completed transfers all end in Finish, which acts once: it
 * releases the transfer, settles the download handler, sets m_done and completes the operation, in
 * that order.
 */
#include "platform/web/WebRequest.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <curl/curl.h>

#include "platform/runtime/Application.h"
#include "platform/web/DownloadHandler.h"
#include "platform/web/DownloadHandlerBuffer.h"
#include "platform/web/PackageLocation.h"
#include "platform/web/UploadHandlerRaw.h"
#include "platform/web/WebRequestAsyncOperation.h"
#include "platform/web/WebRequestDriver.h"
#include "platform/web/WebTransfer.h"

namespace sandtray {
namespace {

constexpr long kBufferSize = 256 * 1024;
constexpr const char* kAborted = "Request aborted";
constexpr const char* kNoConnection = "Cannot connect to destination host";

// The size test comes first because the three-iterator std::equal would read past the end of a
// shorter `b`. The casts matter because std::tolower is undefined for a negative char.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// RFC 9110 token: what a method or header name may consist of.
bool IsToken(std::string_view text) {
  // The loop below accepts a text with no characters, so the empty name has to be refused here.
  if (text.empty()) return false;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) continue;
    if (std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// A header value may hold tabs but no other control character (a line break would start a new
// header).
bool IsSafeHeaderValue(std::string_view text) {
  // Bytes from 0x80 up pass, so UTF-8 text is accepted: "é" is 0xC3 0xA9 and neither byte is
  // refused.
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) return false;
  }
  return true;
}

// Stricter than the header value check: a tab counts as a control character here too. Start
// applies it to the URL before any parser sees it.
bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The scheme of `url` in lower case, as curl's URL parser reads it; false with curl's reason
// when it reads none.
bool ParseScheme(const std::string& url, std::string& scheme, std::string& reason) {
  CURLU* parsed = curl_url();
  if (!parsed) {
    reason = "out of memory";
    return false;
  }
  char* part = nullptr;
  CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code == CURLUE_OK) code = curl_url_get(parsed, CURLUPART_SCHEME, &part, 0);
  if (code == CURLUE_OK) {
    scheme = part;
  } else {
    reason = curl_url_strerror(code);
  }
  // Reached on success and failure alike. `part` is still null when no scheme was read, which
  // curl_free accepts; on success `scheme` already holds its own copy.
  curl_free(part);
  curl_url_cleanup(parsed);
  return code == CURLUE_OK;
}

// Null for a code without an entry is what makes StatusText fall back to the server's phrase.
const char* StandardReason(long code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

// "HTTP/1.1 <code> <reason>": the standard reason where there is one, else the server's own
// phrase when it is short printable text.
std::string StatusText(long code, const std::string& server_reason) {
  // The table wins over the server: 404 with the phrase "Nope" gives "HTTP/1.1 404 Not Found". A
  // code outside it, such as 599 with "Busy", gives "HTTP/1.1 599 Busy"; with an empty phrase, one
  // of 65 characters or one with a non-ASCII byte it gives "HTTP/1.1 599 Unknown Status".
  std::string reason;
  if (const char* standard = StandardReason(code)) {
    reason = standard;
  } else if (!server_reason.empty() && server_reason.size() <= 64 &&
             std::all_of(server_reason.begin(), server_reason.end(),
                         [](char c) { return c >= 0x20 && c < 0x7f; })) {
    reason = server_reason;
  } else {
    reason = "Unknown Status";
  }
  return "HTTP/1.1 " + std::to_string(code) + " " + reason;
}

// Puts a fixed summary in front of curl's own detail, so the start of the message stays the same
// for one kind of failure: a time-out with detail "x" reads "Request timeout: x". Codes without a
// case use curl's general text as the summary.
std::string DescribeCurlError(CURLcode code, const char* detail_buffer) {
  const char* summary = nullptr;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: summary = "Cannot resolve destination host"; break;
    case CURLE_COULDNT_CONNECT: summary = kNoConnection; break;
    case CURLE_OPERATION_TIMEDOUT: summary = "Request timeout"; break;
    case CURLE_TOO_MANY_REDIRECTS: summary = "Redirect limit exceeded"; break;
    case CURLE_UNSUPPORTED_PROTOCOL: summary = "Unsupported protocol"; break;
    case CURLE_URL_MALFORMAT: summary = "Malformed URL"; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: summary = "Unable to complete SSL connection"; break;
    case CURLE_GOT_NOTHING: summary = "Received no data in response"; break;
    case CURLE_PARTIAL_FILE: summary = "Response ended before its announced length"; break;
    case CURLE_RECV_ERROR: summary = "Failed to receive data"; break;
    case CURLE_SEND_ERROR: summary = "Failed to send data"; break;
    case CURLE_FILE_COULDNT_READ_FILE: summary = "Cannot read file"; break;
    default: summary = curl_easy_strerror(code); break;
  }
  std::string detail = detail_buffer ? detail_buffer : "";
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  // For the default case the detail can equal curl's general text; without this test the message
  // would say the same thing twice.
  if (detail.empty() || detail == summary) return summary;
  return std::string(summary) + ": " + detail;
}

}  // namespace

// The switch has no default, so a compiler can warn when an enumerator is added without a name.
// The return after it only serves values outside the enumeration.
const char* WebRequestResultName(WebRequestResult result) {
  switch (result) {
    case WebRequestResult::InProgress: return "InProgress";
    case WebRequestResult::Success: return "Success";
    case WebRequestResult::ConnectionError: return "ConnectionError";
    case WebRequestResult::ProtocolError: return "ProtocolError";
    case WebRequestResult::DataProcessingError: return "DataProcessingError";
  }
  return "InProgress";
}

// --- construction --------------------------------------------------------------------------------

WebRequest::WebRequest(std::string url, std::string method) : m_url(std::move(url)) { SetMethod(std::move(method)); }

WebRequest::~WebRequest() {
  // Normally ended long before; this covers a request whose engine went away mid-transfer.
  ReleaseTransfer();
  // m_done is set only after Finish has settled the handler, so this reaches just a handler that
  // was begun and never completed or abandoned. It follows ReleaseTransfer because the transfer
  // thread must have let go of the handler first.
  if (m_download && m_handler_begun && !m_done) m_download->Abandon(true);
}

// Shared ownership from the start is what SendWebRequest needs: it locks weak_from_this and throws
// when that yields nothing.
std::shared_ptr<WebRequest> WebRequest::Create(std::string url, std::string method) {
  return std::make_shared<WebRequest>(std::move(url), std::move(method));
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  auto request = Create(std::move(url), "GET");
  request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
  return request;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, const FormFields& fields) {
  auto request = Create(std::move(url), "POST");
  request->SetUploadHandler(
      std::make_shared<UploadHandlerRaw>(WebForm::EncodeFields(fields), "application/x-www-form-urlencoded"));
  request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
  return request;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, const WebForm& form) {
  auto request = Create(std::move(url), "POST");
  if (form.isMultipart()) {
    // The body cannot be built yet, because BuildMime needs the curl handle that Configure creates
    // on sending. The request keeps its own copy of the form, so the caller's may change or go
    // away meanwhile.
    request->m_form = std::make_shared<const WebForm>(form);
  } else {
    request->SetUploadHandler(std::make_shared<UploadHandlerRaw>(form.data(), form.contentType()));
  }
  request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
  return request;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string_view body, std::string content_type) {
  auto request = Create(std::move(url), "POST");
  request->SetUploadHandler(std::make_shared<UploadHandlerRaw>(body, std::move(content_type)));
  request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
  return request;
}

std::shared_ptr<WebRequest> WebRequest::Put(std::string url, std::string_view body) {
  auto request = Create(std::move(url), "PUT");
  request->SetUploadHandler(std::make_shared<UploadHandlerRaw>(body, "application/octet-stream"));
  request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
  return request;
}


// --- settings ------------------------------------------------------------------------------------

void WebRequest::SetUrl(std::string url) {
  RequireModifiable("SetUrl");
  m_url = std::move(url);
}

// The constructor comes through here too, so a bad method name throws from there. Case is kept and
// matters: "get" is a valid token but is not "GET" to Start and Configure, so it would go out as a
// custom method and be refused for a local file.
void WebRequest::SetMethod(std::string method) {
  RequireModifiable("SetMethod");
  if (!IsToken(method)) throw std::invalid_argument("WebRequest: the method name is empty or not an HTTP token");
  m_method = std::move(method);
}

// Name and value are both checked before the list is touched, so a throw leaves the earlier
// headers as they were.
void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  RequireModifiable("SetRequestHeader");
  if (!IsToken(name))
    throw std::invalid_argument("WebRequest::SetRequestHeader: the header name is empty or not an HTTP token");
  if (!IsSafeHeaderValue(value))
    throw std::invalid_argument("WebRequest::SetRequestHeader: the value of header '" + name +
                                "' contains a line break or another control character");
  // A replaced header keeps its position and the spelling it was first given: setting "X-A" and
  // then "x-a" leaves one entry named "X-A" with the second value.
  for (auto& [existing, existing_value] : m_request_headers) {
    if (EqualsNoCase(existing, name)) {
      existing_value = value;
      return;
    }
  }
  m_request_headers.emplace_back(name, value);
}

void WebRequest::SetTimeout(int seconds) {
  RequireModifiable("SetTimeout");
  // Negative values become 0, which curl takes as no time limit.
  m_timeout = std::max(0, seconds);
}

void WebRequest::SetLowSpeedLimit(long bytes_per_second, int seconds) {
  RequireModifiable("SetLowSpeedLimit");
  m_low_speed_limit = std::max(0L, bytes_per_second);
  m_low_speed_time = std::max(0, seconds);
}

void WebRequest::SetStallTimeout(int seconds) {
  RequireModifiable("SetStallTimeout");
  m_stall_timeout = std::max(0, seconds);
}

void WebRequest::SetRedirectLimit(int limit) {
  RequireModifiable("SetRedirectLimit");
  m_redirect_limit = std::max(0, limit);
}

// Null is accepted and means no handler; Start then skips the handler steps.
void WebRequest::SetDownloadHandler(std::shared_ptr<DownloadHandler> handler) {
  RequireModifiable("SetDownloadHandler");
  m_download = std::move(handler);
}

void WebRequest::SetMaxBytes(std::uint64_t bytes) {
  RequireModifiable("SetMaxBytes");
  m_max_bytes = bytes;
}

// An upload handler takes precedence over a multipart form from Post, which Configure ignores
// while one is set.
void WebRequest::SetUploadHandler(std::shared_ptr<UploadHandlerRaw> handler) {
  RequireModifiable("SetUploadHandler");
  m_upload = std::move(handler);
}

// --- commands ------------------------------------------------------------------------------------

std::shared_ptr<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
  // Whatever can throw up to the driver lookup comes before m_sent is set, so a call that throws
  // there leaves the request unsent and its settings still changeable.
  RequireModifiable("SendWebRequest");
  auto self = weak_from_this().lock();
  if (!self) throw std::logic_error("WebRequest::SendWebRequest: the request must be held by std::shared_ptr");
  auto driver = WebRequestDriver::ForCurrentEngine();
  m_sent = true;
  auto operation = std::make_shared<WebRequestAsyncOperation>(self);
  // Stored before Start because a failed start goes straight to Finish, which completes the
  // operation through this weak pointer. The local `operation` keeps it alive until it is
  // returned.
  m_operation = operation;
  operation->Track();
  WebRequestResult failure = WebRequestResult::ConnectionError;
  std::string error;
  // A request that cannot start is not an exception: the caller gets an operation as usual and
  // finds the reason in result() and error().
  if (!Start(driver, failure, error)) Finish(failure, std::move(error), false);
  return operation;
}

void WebRequest::Abort() {
  if (!m_sent || m_done) return;
  Finish(WebRequestResult::ConnectionError, kAborted, true);
}

// On a request never sent, Abort does nothing and only the flag changes, after which the setters
// and SendWebRequest throw. On a finished one, result, error and headers are left alone.
void WebRequest::Dispose() {
  if (m_disposed) return;
  Abort();
  m_disposed = true;
  if (m_done) ReleaseTransfer();
}

// --- queries -------------------------------------------------------------------------------------

std::string WebRequest::GetRequestHeader(std::string_view name) const {
  for (auto& [existing, value] : m_request_headers)
    if (EqualsNoCase(existing, name)) return value;
  return {};
}

bool WebRequest::HasRequestHeader(std::string_view name) const {
  for (auto& [existing, value] : m_request_headers)
    if (EqualsNoCase(existing, name)) return true;
  return false;
}

// 512 bytes of an announced 2048 give 0.25. The clamp covers more bytes arriving than were
// announced, and a request that failed keeps the fraction it had reached instead of jumping to 1.
float WebRequest::downloadProgress() const {
  if (m_done && m_result == WebRequestResult::Success) return 1.0f;
  if (m_download_total == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(m_downloaded) / static_cast<double>(m_download_total)));
}

float WebRequest::uploadProgress() const {
  bool has_body = m_upload && !m_upload->data().empty();
  if (m_done && (m_result == WebRequestResult::Success || !has_body)) return 1.0f;
  // Until a total is known there is nothing to divide by, so progress reads 0.
  if (m_upload_total == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(m_uploaded) / static_cast<double>(m_upload_total)));
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
  std::string joined;
  // A separate flag is needed because `joined` may still be empty after a match: the values "" and
  // "b" give ", b", not "b".
  bool found = false;
  for (auto& [existing, value] : m_response_headers) {
    if (!EqualsNoCase(existing, name)) continue;
    if (found) joined += ", ";
    joined += value;
    found = true;
  }
  return joined;
}

// --- private -------------------------------------------------------------------------------------

void WebRequest::RequireModifiable(const char* what) const {
  // Tested first, so a request both sent and disposed reports the disposal.
  if (m_disposed) throw std::logic_error(std::string("WebRequest::") + what + ": the request was disposed");
  if (m_sent) throw std::logic_error(std::string("WebRequest::") + what + ": the request was already sent");
}

bool WebRequest::Start(const std::shared_ptr<WebRequestDriver>& driver, WebRequestResult& failure,
                       std::string& error) {
  // The refusals down to the driver check run before the download handler is touched. A refused
  // URL or missing network therefore leaves m_handler_begun false, and Finish does not call a
  // handler that never began.
  failure = WebRequestResult::ConnectionError;
  if (m_url.empty()) {
    error = "Malformed URL: the URL is empty";
    return false;
  }
  if (HasControlCharacter(m_url)) {
    error = "Malformed URL: it contains a control character";
    return false;
  }
  // Package locations are checked by their own rules (see PackageLocation), not as URLs.
  std::string scheme = PackageLocation::IsPackageUrl(m_url) ? std::string(PackageLocation::kScheme) : std::string();
  std::string reason;
  if (scheme.empty() && !ParseScheme(m_url, scheme, reason)) {
    error = "Malformed URL: " + reason + " (expected http://, https://, file:// or package://)";
    return false;
  }
  auto transfer = std::make_shared<WebTransfer>();
  if (scheme == "http" || scheme == "https") {
    m_local = false;
    transfer->curl_url = m_url;
  } else if (scheme == "file") {
    m_local = true;
    transfer->curl_url = m_url;
  } else if (scheme == PackageLocation::kScheme) {
    m_local = true;
    std::string path;
    // Resolve supplies the error text itself, and `failure` still holds ConnectionError from the
    // top.
    if (!PackageLocation::Resolve(m_url, path, error)) return false;
    transfer->curl_url = PackageLocation::FileUrl(path);
  } else {
    error = "Unsupported protocol '" + scheme + "': only http, https, file and package locations are allowed";
    return false;
  }
  if (m_local && m_method != "GET" && m_method != "HEAD") {
    error = "Cannot " + m_method + " a local file: file and package locations answer GET and HEAD only";
    return false;
  }
  if (!m_local && Application::internetReachability() == NetworkReachability::NotReachable) {
    error = kNoConnection;
    return false;
  }
  if (driver->closed()) {
    error = "The engine is stopping";
    return false;
  }
  if (m_download) {
    // A handler serves one request. m_handler_begun is still false at this point, so when this
    // request fails Finish leaves the handler alone and does not abandon it under the request that
    // is using it.
    if (!m_download->idle()) {
      failure = WebRequestResult::DataProcessingError;
      error = "The download handler was already used by another request";
      return false;
    }
    // Set before Begin, so a handler whose Begin fails partway is still told to abandon by Finish.
    m_handler_begun = true;
    if (!m_download->Begin(error)) {
      failure = WebRequestResult::DataProcessingError;
      return false;
    }
  }
  if (!Configure(*transfer, error)) {
    failure = WebRequestResult::DataProcessingError;
    return false;
  }
  // The request takes the transfer only once it is fully configured; after an earlier failure
  // m_transfer is null and ReleaseTransfer has nothing to do.
  m_transfer = std::move(transfer);
  // Stored before Add, because Finish calls Remove through it in ReleaseTransfer, including when
  // Add itself refuses the request.
  m_driver = driver;
  if (!driver->Add(shared_from_this(), error)) {
    failure = WebRequestResult::ConnectionError;
    return false;
  }
  return true;
}

// Translates the settings into curl options on the transfer's own handle. The curl handle, form
// and header list are stored in `transfer` as soon as they exist, so an early return leaves them
// with it and not in local variables.
bool WebRequest::Configure(WebTransfer& transfer, std::string& error) {
  transfer.easy = curl_easy_init();
  if (!transfer.easy) {
    error = "Cannot create a transfer (curl_easy_init failed)";
    return false;
  }
  CURL* easy = transfer.easy;
  bool ok = true;
  // The first failing option is remembered and turns the later calls into no-ops, so `error` names
  // the option that failed first. curl_easy_setopt is variadic and does not convert its argument,
  // which is why the numbers below are passed as long or curl_off_t and not as int.
  auto set = [&](CURLoption option, auto value, const char* name) {
    if (!ok) return;
    CURLcode code = curl_easy_setopt(easy, option, value);
    if (code != CURLE_OK) {
      ok = false;
      error = std::string("Cannot configure the transfer (") + name + "): " + curl_easy_strerror(code);
    }
  };
  if (!transfer.InstallCallbacks(error)) return false;
  // A plain pointer: this request keeps the handler alive through m_download, which cannot be
  // replaced after sending, and ReleaseTransfer stops the transfer before the request lets go.
  transfer.download = m_download.get();
  // Shared ownership is needed here: CURLOPT_POSTFIELDS stores only the address of the body, so
  // the bytes must outlive the curl transfer.
  transfer.upload = m_upload;
  transfer.max_bytes = m_max_bytes;
  transfer.stall_seconds = m_stall_timeout;
  transfer.MarkActivity();
  set(CURLOPT_URL, transfer.curl_url.c_str(), "URL");
  set(CURLOPT_NOSIGNAL, 1L, "NOSIGNAL");
  set(CURLOPT_PROTOCOLS_STR, "http,https,file", "PROTOCOLS_STR");
  // A server must not be able to point the client at a local file.
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https", "REDIR_PROTOCOLS_STR");
  set(CURLOPT_FOLLOWLOCATION, m_redirect_limit > 0 ? 1L : 0L, "FOLLOWLOCATION");
  set(CURLOPT_MAXREDIRS, static_cast<long>(m_redirect_limit), "MAXREDIRS");
  set(CURLOPT_SSL_VERIFYPEER, 1L, "SSL_VERIFYPEER");
  set(CURLOPT_SSL_VERIFYHOST, 2L, "SSL_VERIFYHOST");
  set(CURLOPT_TIMEOUT, static_cast<long>(std::max(0, m_timeout)), "TIMEOUT");
  // One value without the other defines no check, so a zero in either leaves both options at
  // curl's default, which is off.
  if (m_low_speed_limit > 0 && m_low_speed_time > 0) {
    set(CURLOPT_LOW_SPEED_LIMIT, m_low_speed_limit, "LOW_SPEED_LIMIT");
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_low_speed_time), "LOW_SPEED_TIME");
  }
  set(CURLOPT_BUFFERSIZE, kBufferSize, "BUFFERSIZE");

  // Method and body. A body is always given from memory (POSTFIELDS), so curl never falls back
  // to reading one from standard input.
  static const char kEmpty[] = "";
  // Order of choice: the upload handler, then the multipart form, then an empty body for POST, PUT
  // and PATCH. A DELETE without a handler or form matches none of these and is sent with no body
  // at all.
  bool has_body = m_upload != nullptr;
  bool has_form = !has_body && m_form != nullptr;
  bool empty_body_method = !has_form && (m_method == "POST" || m_method == "PUT" || m_method == "PATCH");
  if (has_form) {
    // A multipart form: curl builds the body and its Content-Type with the boundary.
    transfer.mime = m_form->BuildMime(easy, error);
    if (!transfer.mime) return false;
    set(CURLOPT_MIMEPOST, transfer.mime, "MIMEPOST");
    // CURLOPT_MIMEPOST makes the request a POST; CUSTOMREQUEST replaces only the method word and
    // leaves the body handling as it is.
    if (m_method != "POST") set(CURLOPT_CUSTOMREQUEST, m_method.c_str(), "CUSTOMREQUEST");
  } else if (has_body || empty_body_method) {
    const auto* bytes = has_body ? transfer.upload->data().data() : nullptr;
    auto size = has_body ? transfer.upload->data().size() : 0;
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size), "POSTFIELDSIZE_LARGE");
    set(CURLOPT_POSTFIELDS, size > 0 ? static_cast<const void*>(bytes) : static_cast<const void*>(kEmpty),
        "POSTFIELDS");
    // CURLOPT_POSTFIELDS implies POST in the same way, so a PUT is sent as a POST-style body under
    // the name PUT.
    if (m_method != "POST") set(CURLOPT_CUSTOMREQUEST, m_method.c_str(), "CUSTOMREQUEST");
    // Known before anything is sent, so uploadProgress has its divisor from the start. A multipart
    // form has no size here and gets its total through Sync.
    m_upload_total = size;
  } else if (m_method == "GET") {
    set(CURLOPT_HTTPGET, 1L, "HTTPGET");
  } else if (m_method == "HEAD") {
    set(CURLOPT_NOBODY, 1L, "NOBODY");
  } else {
    set(CURLOPT_CUSTOMREQUEST, m_method.c_str(), "CUSTOMREQUEST");
  }

  std::vector<std::string> lines;
  // curl's header list has its own notation: "X-A: 1" sends the value, "X-A;" sends X-A with an
  // empty value, and "X-A:" would suppress the header. An empty value must therefore be written
  // with the semicolon or it would not be sent.
  for (auto& [name, value] : m_request_headers) lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  // A multipart form is left out because curl writes its Content-Type, and a line added here would
  // lack the boundary that separates the parts.
  if (has_body || empty_body_method) {
    if (GetRequestHeader("Content-Type").empty()) {
      std::string type = has_body ? m_upload->contentType() : std::string();
      // This type comes from the upload handler and has not passed SetRequestHeader's check, so it
      // is checked before it becomes a header line.
      if (!IsSafeHeaderValue(type)) {
        error = "The upload handler's content type contains a line break or another control character";
        return false;
      }
      // "Content-Type:" with no value stops curl from adding its form default.
      lines.push_back(type.empty() ? "Content-Type:" : "Content-Type: " + type);
    }
  }
  // No "Expect: 100-continue" round trip before a large body.
  if (GetRequestHeader("Expect").empty()) lines.push_back("Expect:");
  for (auto& line : lines) {
    // curl_slist_append copies the string, so `lines` may go away afterwards. On failure it
    // returns null and leaves the old list intact; assigning that straight to transfer.headers
    // would lose the list.
    curl_slist* next = curl_slist_append(transfer.headers, line.c_str());
    if (!next) {
      error = "Cannot configure the transfer: out of memory for the request headers";
      return false;
    }
    transfer.headers = next;
  }
  set(CURLOPT_HTTPHEADER, transfer.headers, "HTTPHEADER");
  // Failures inside `set` do not return at once, so this is where they reach the caller.
  return ok;
}

void WebRequest::Sync(WebTransferState& state) {
  // Once the transfer is released, the values copied last stay readable.
  if (!m_transfer) return;
  // Passes in the serial of the headers already held. A different serial afterwards marks a new
  // set, which replaces the old one as a whole, so headers of two responses are not mixed.
  state.headers_serial = m_headers_serial;
  m_transfer->TakeState(state);
  m_downloaded = state.downloaded;
  m_download_total = state.download_total;
  m_uploaded = state.uploaded;
  // The larger value is kept so that a transfer still reporting 0 does not erase the size
  // Configure recorded.
  m_upload_total = std::max(m_upload_total, state.upload_total);
  // Zero means no status yet and must not overwrite one: ReleaseTransfer syncs once more after
  // OnTransferDone has set 200 for a local file.
  if (state.response_code > 0) m_response_code = state.response_code;
  if (state.headers_serial != m_headers_serial) {
    m_response_headers = std::move(state.headers);
    m_headers_serial = state.headers_serial;
  }
}

void WebRequest::OnTransferDone() {
  if (!m_transfer || m_done) return;
  WebTransferState state;
  Sync(state);
  // Finish drops the transfer, so this reference is dead after any call to it. The messages below
  // are built as arguments, before Finish runs, and each call is the last step on its path.
  WebTransfer& transfer = *m_transfer;
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  if (!m_local && status > 0) m_response_code = status;
  // The specific causes are tested before curl's result code, because curl reports an error of its
  // own when a callback stops a transfer, and that would hide the real reason.
  if (state.handler_failed) return Finish(WebRequestResult::DataProcessingError, state.handler_error, false);
  if (transfer.stalled())
    return Finish(WebRequestResult::ConnectionError,
                  "Transfer stalled: nothing received for " + std::to_string(m_stall_timeout) + " s", false);
  const CURLcode code = transfer.resultCode();
  if (code != CURLE_OK)
    return Finish(WebRequestResult::ConnectionError, DescribeCurlError(code, transfer.error_buffer), false);
  if (m_local) {
    // A file transfer has no HTTP status, so a complete read is given one.
    m_response_code = 200;
    return Finish(WebRequestResult::Success, {}, false);
  }
  // GET accepts 200 alone: a 206 ends as ProtocolError "HTTP/1.1 206 Partial Content", while a
  // POST answered with 206 succeeds. With a redirect limit of 0, a 302 also lands in
  // ProtocolError.
  bool success = m_method == "GET" ? status == 200 : (status >= 200 && status < 300);
  if (success) return Finish(WebRequestResult::Success, {}, false);
  Finish(WebRequestResult::ProtocolError, StatusText(status, state.reason), false);
}

void WebRequest::RefreshProgress() {
  WebTransferState state;
  Sync(state);
  // The operation is held weakly, so a caller that dropped it simply gets no reports. Only
  // download progress is passed on; upload progress has to be read from the request.
  if (auto operation = m_operation.lock()) operation->Report(downloadProgress());
}

void WebRequest::Finish(WebRequestResult result, std::string error, bool aborted) {
  if (m_done) return;
  // The driver may hold the last reference; keep this request alive until the end.
  auto keep = weak_from_this().lock();
  // Done before the handler is settled, so the transfer thread is no longer writing to it when
  // Complete or Abandon runs here. It also brings in the last counters and headers.
  ReleaseTransfer();
  m_result = result;
  m_error = std::move(error);
  if (m_download && m_handler_begun) {
    if (m_result == WebRequestResult::Success) {
      std::string handler_error;
      // A transfer that succeeded can still fail here, when the handler cannot finish with the
      // body; the result then changes to DataProcessingError with the handler's reason.
      if (!m_download->Complete(handler_error)) {
        m_result = WebRequestResult::DataProcessingError;
        m_error = std::move(handler_error);
      }
    } else {
      m_download->Abandon(aborted);
    }
  }
  // Set once result and error are final and before the operation completes, so whoever waits on
  // the operation finds isDone() true and the outcome in place.
  m_done = true;
  if (auto operation = m_operation.lock()) {
    // The operation goes to 1 after a failure too, unlike downloadProgress().
    operation->Report(1.0f);
    operation->Complete();
  }
}

// Does nothing on a second call, so Finish, Dispose and the destructor can all use it. The order
// is fixed: stop the transfer, copy its last state, leave the driver, then drop the reference.
void WebRequest::ReleaseTransfer() {
  if (!m_transfer) return;
  // From here on the transfer thread leaves the download handler alone.
  m_transfer->RequestStop();
  WebTransferState state;
  Sync(state);  // what arrived before the stop
  // The driver may be gone already when the engine went first; there is then no list to leave.
  if (auto driver = m_driver.lock()) driver->Remove(this);
  m_transfer.reset();
}

}  // namespace sandtray
