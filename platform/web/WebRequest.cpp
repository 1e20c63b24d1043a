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

namespace sandtray {
namespace {

constexpr long kBufferSize = 256 * 1024;
constexpr const char* kAborted = "Request aborted";
constexpr const char* kNoConnection = "Cannot connect to destination host";

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// RFC 9110 token: what a method or header name may consist of.
bool IsToken(std::string_view text) {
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
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) return false;
  }
  return true;
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The scheme of `url` in lower case; false when it has none.
bool ParseScheme(std::string_view url, std::string& scheme) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 32) return false;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  scheme.clear();
  for (char c : url.substr(0, colon)) {
    auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return false;
    scheme += static_cast<char>(std::tolower(byte));
  }
  return true;
}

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
  if (detail.empty() || detail == summary) return summary;
  return std::string(summary) + ": " + detail;
}

}  // namespace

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

// --- transfer ----------------------------------------------------------------------------------

// The curl side of a running request. The callbacks run inside curl_multi_perform on the main
// thread and only record what arrives; they never end the request themselves.
struct WebRequest::Transfer {
  WebRequest* owner = nullptr;
  WebRequestDriver* driver = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::string curl_url;
  bool abort_requested = false;
  bool handler_failed = false;
  std::string handler_error;
  bool length_seen = false;
  std::string reason;  // reason phrase of the last status line

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    if (t->abort_requested || t->handler_failed) return bytes == 0 ? 1 : 0;  // any mismatch stops curl
    t->driver->CountMoved(bytes);
    WebRequest& request = *t->owner;
    if (!t->length_seen) {
      t->length_seen = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        request.m_download_total = static_cast<std::uint64_t>(length);
        if (request.m_download) request.m_download->ContentLength(static_cast<std::uint64_t>(length));
      }
    }
    if (request.m_download) {
      std::string error;
      if (!request.m_download->Receive(reinterpret_cast<const std::uint8_t*>(data), bytes, error)) {
        t->handler_failed = true;
        t->handler_error = error;
        return bytes == 0 ? 1 : 0;
      }
    }
    request.m_downloaded += bytes;
    return bytes;
  }

  static std::size_t Header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    t->driver->CountMoved(bytes);
    WebRequest& request = *t->owner;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new response (after a redirect or an interim 1xx): its headers replace the last ones.
      request.m_response_headers.clear();
      t->reason.clear();
      t->length_seen = false;
      auto first = line.find(' ');
      if (first != std::string_view::npos) {
        std::string_view rest = line.substr(first + 1);
        auto second = rest.find(' ');
        std::string code(rest.substr(0, second));
        request.m_response_code = std::strtol(code.c_str(), nullptr, 10);
        if (second != std::string_view::npos) t->reason = std::string(rest.substr(second + 1));
      }
      return bytes;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return bytes;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    request.m_response_headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return bytes;
  }

  static int Progress(void* user, curl_off_t download_total, curl_off_t, curl_off_t upload_total,
                      curl_off_t upload_now) {
    auto* t = static_cast<Transfer*>(user);
    WebRequest& request = *t->owner;
    if (download_total > 0) request.m_download_total = static_cast<std::uint64_t>(download_total);
    if (upload_total > 0) request.m_upload_total = static_cast<std::uint64_t>(upload_total);
    if (upload_now >= 0) request.m_uploaded = static_cast<std::uint64_t>(upload_now);
    return t->abort_requested ? 1 : 0;
  }
};

// --- construction --------------------------------------------------------------------------------

WebRequest::WebRequest(std::string url, std::string method) : m_url(std::move(url)) { SetMethod(std::move(method)); }

WebRequest::~WebRequest() {
  // Normally ended long before; this covers a request whose engine went away mid-transfer.
  ReleaseTransfer();
  if (m_download && m_handler_begun && !m_done) m_download->Abandon(true);
}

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
  request->SetUploadHandler(std::make_shared<UploadHandlerRaw>(form.data(), form.contentType()));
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

void WebRequest::SetFrameTransferBudget(double seconds) { WebRequestDriver::SetFrameBudget(seconds); }

// --- settings ------------------------------------------------------------------------------------

void WebRequest::SetUrl(std::string url) {
  RequireModifiable("SetUrl");
  m_url = std::move(url);
}

void WebRequest::SetMethod(std::string method) {
  RequireModifiable("SetMethod");
  if (!IsToken(method)) throw std::invalid_argument("WebRequest: the method name is empty or not an HTTP token");
  m_method = std::move(method);
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  RequireModifiable("SetRequestHeader");
  if (!IsToken(name))
    throw std::invalid_argument("WebRequest::SetRequestHeader: the header name is empty or not an HTTP token");
  if (!IsSafeHeaderValue(value))
    throw std::invalid_argument("WebRequest::SetRequestHeader: the value of header '" + name +
                                "' contains a line break or another control character");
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
  m_timeout = std::max(0, seconds);
}

void WebRequest::SetLowSpeedLimit(long bytes_per_second, int seconds) {
  RequireModifiable("SetLowSpeedLimit");
  m_low_speed_limit = std::max(0L, bytes_per_second);
  m_low_speed_time = std::max(0, seconds);
}

void WebRequest::SetRedirectLimit(int limit) {
  RequireModifiable("SetRedirectLimit");
  m_redirect_limit = std::max(0, limit);
}

void WebRequest::SetDownloadHandler(std::shared_ptr<DownloadHandler> handler) {
  RequireModifiable("SetDownloadHandler");
  m_download = std::move(handler);
}

void WebRequest::SetUploadHandler(std::shared_ptr<UploadHandlerRaw> handler) {
  RequireModifiable("SetUploadHandler");
  m_upload = std::move(handler);
}

// --- commands ------------------------------------------------------------------------------------

std::shared_ptr<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
  RequireModifiable("SendWebRequest");
  auto self = weak_from_this().lock();
  if (!self) throw std::logic_error("WebRequest::SendWebRequest: the request must be held by std::shared_ptr");
  auto driver = WebRequestDriver::ForCurrentEngine();
  m_sent = true;
  auto operation = std::make_shared<WebRequestAsyncOperation>(self);
  m_operation = operation;
  operation->Track();
  WebRequestResult failure = WebRequestResult::ConnectionError;
  std::string error;
  if (!Start(driver, failure, error)) Finish(failure, std::move(error), false);
  return operation;
}

void WebRequest::Abort() {
  if (!m_sent || m_done) return;
  if (m_transfer) {
    auto driver = m_driver.lock();
    if (driver && driver->performing()) {
      // Handles cannot leave the multi handle inside curl's callbacks; the driver ends the
      // request right after the current pass.
      m_transfer->abort_requested = true;
      return;
    }
  }
  Finish(WebRequestResult::ConnectionError, kAborted, true);
}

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

float WebRequest::downloadProgress() const {
  if (m_done && m_result == WebRequestResult::Success) return 1.0f;
  if (m_download_total == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(m_downloaded) / static_cast<double>(m_download_total)));
}

float WebRequest::uploadProgress() const {
  bool has_body = m_upload && !m_upload->data().empty();
  if (m_done && (m_result == WebRequestResult::Success || !has_body)) return 1.0f;
  if (m_upload_total == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(m_uploaded) / static_cast<double>(m_upload_total)));
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
  std::string joined;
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
  if (m_disposed) throw std::logic_error(std::string("WebRequest::") + what + ": the request was disposed");
  if (m_sent) throw std::logic_error(std::string("WebRequest::") + what + ": the request was already sent");
}

bool WebRequest::Start(const std::shared_ptr<WebRequestDriver>& driver, WebRequestResult& failure,
                       std::string& error) {
  failure = WebRequestResult::ConnectionError;
  if (m_url.empty()) {
    error = "Malformed URL: the URL is empty";
    return false;
  }
  if (HasControlCharacter(m_url)) {
    error = "Malformed URL: it contains a control character";
    return false;
  }
  std::string scheme;
  if (!ParseScheme(m_url, scheme)) {
    error = "Malformed URL: no scheme (expected http://, https://, file:// or package://)";
    return false;
  }
  auto transfer = std::make_unique<Transfer>();
  if (scheme == "http" || scheme == "https") {
    m_local = false;
    transfer->curl_url = m_url;
  } else if (scheme == "file") {
    m_local = true;
    transfer->curl_url = m_url;
  } else if (scheme == PackageLocation::kScheme) {
    m_local = true;
    std::string path;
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
    if (!m_download->idle()) {
      failure = WebRequestResult::DataProcessingError;
      error = "The download handler was already used by another request";
      return false;
    }
    m_handler_begun = true;
    if (!m_download->Begin(error)) {
      failure = WebRequestResult::DataProcessingError;
      return false;
    }
  }
  transfer->owner = this;
  transfer->driver = driver.get();
  if (!Configure(*transfer, error)) {
    failure = WebRequestResult::DataProcessingError;
    return false;
  }
  m_transfer = std::move(transfer);
  m_driver = driver;
  if (!driver->Add(shared_from_this(), error)) {
    failure = WebRequestResult::ConnectionError;
    return false;
  }
  return true;
}

bool WebRequest::Configure(Transfer& transfer, std::string& error) {
  transfer.easy = curl_easy_init();
  if (!transfer.easy) {
    error = "Cannot create a transfer (curl_easy_init failed)";
    return false;
  }
  CURL* easy = transfer.easy;
  bool ok = true;
  auto set = [&](CURLoption option, auto value, const char* name) {
    if (!ok) return;
    CURLcode code = curl_easy_setopt(easy, option, value);
    if (code != CURLE_OK) {
      ok = false;
      error = std::string("Cannot configure the transfer (") + name + "): " + curl_easy_strerror(code);
    }
  };
  set(CURLOPT_URL, transfer.curl_url.c_str(), "URL");
  set(CURLOPT_PRIVATE, static_cast<void*>(&transfer), "PRIVATE");
  set(CURLOPT_ERRORBUFFER, transfer.error_buffer, "ERRORBUFFER");
  set(CURLOPT_NOSIGNAL, 1L, "NOSIGNAL");
  set(CURLOPT_PROTOCOLS_STR, "http,https,file", "PROTOCOLS_STR");
  // A server must not be able to point the client at a local file.
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https", "REDIR_PROTOCOLS_STR");
  set(CURLOPT_FOLLOWLOCATION, m_redirect_limit > 0 ? 1L : 0L, "FOLLOWLOCATION");
  set(CURLOPT_MAXREDIRS, static_cast<long>(m_redirect_limit), "MAXREDIRS");
  set(CURLOPT_SSL_VERIFYPEER, 1L, "SSL_VERIFYPEER");
  set(CURLOPT_SSL_VERIFYHOST, 2L, "SSL_VERIFYHOST");
  set(CURLOPT_TIMEOUT, static_cast<long>(std::max(0, m_timeout)), "TIMEOUT");
  if (m_low_speed_limit > 0 && m_low_speed_time > 0) {
    set(CURLOPT_LOW_SPEED_LIMIT, m_low_speed_limit, "LOW_SPEED_LIMIT");
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_low_speed_time), "LOW_SPEED_TIME");
  }
  set(CURLOPT_BUFFERSIZE, kBufferSize, "BUFFERSIZE");
  set(CURLOPT_WRITEFUNCTION, &Transfer::Write, "WRITEFUNCTION");
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer), "WRITEDATA");
  set(CURLOPT_HEADERFUNCTION, &Transfer::Header, "HEADERFUNCTION");
  set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer), "HEADERDATA");
  set(CURLOPT_XFERINFOFUNCTION, &Transfer::Progress, "XFERINFOFUNCTION");
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer), "XFERINFODATA");
  set(CURLOPT_NOPROGRESS, 0L, "NOPROGRESS");

  // Method and body. A body is always given from memory (POSTFIELDS), so curl never falls back
  // to reading one from standard input.
  static const char kEmpty[] = "";
  bool has_body = m_upload != nullptr;
  bool empty_body_method = m_method == "POST" || m_method == "PUT" || m_method == "PATCH";
  if (has_body || empty_body_method) {
    const auto* bytes = has_body ? m_upload->data().data() : nullptr;
    auto size = has_body ? m_upload->data().size() : 0;
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size), "POSTFIELDSIZE_LARGE");
    set(CURLOPT_POSTFIELDS, size > 0 ? static_cast<const void*>(bytes) : static_cast<const void*>(kEmpty),
        "POSTFIELDS");
    if (m_method != "POST") set(CURLOPT_CUSTOMREQUEST, m_method.c_str(), "CUSTOMREQUEST");
    m_upload_total = size;
  } else if (m_method == "GET") {
    set(CURLOPT_HTTPGET, 1L, "HTTPGET");
  } else if (m_method == "HEAD") {
    set(CURLOPT_NOBODY, 1L, "NOBODY");
  } else {
    set(CURLOPT_CUSTOMREQUEST, m_method.c_str(), "CUSTOMREQUEST");
  }

  std::vector<std::string> lines;
  for (auto& [name, value] : m_request_headers) lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  if (has_body || empty_body_method) {
    if (GetRequestHeader("Content-Type").empty()) {
      std::string type = has_body ? m_upload->contentType() : std::string();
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
    curl_slist* next = curl_slist_append(transfer.headers, line.c_str());
    if (!next) {
      error = "Cannot configure the transfer: out of memory for the request headers";
      return false;
    }
    transfer.headers = next;
  }
  set(CURLOPT_HTTPHEADER, transfer.headers, "HTTPHEADER");
  return ok;
}

void* WebRequest::easyHandle() const { return m_transfer ? static_cast<void*>(m_transfer->easy) : nullptr; }

bool WebRequest::abortRequested() const { return m_transfer && m_transfer->abort_requested; }

void WebRequest::OnTransferDone(int curl_code) {
  if (!m_transfer || m_done) return;
  Transfer& transfer = *m_transfer;
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  if (!m_local && status > 0) m_response_code = status;
  if (transfer.abort_requested) return Finish(WebRequestResult::ConnectionError, kAborted, true);
  if (transfer.handler_failed)
    return Finish(WebRequestResult::DataProcessingError, transfer.handler_error, false);
  auto code = static_cast<CURLcode>(curl_code);
  if (code != CURLE_OK)
    return Finish(WebRequestResult::ConnectionError, DescribeCurlError(code, transfer.error_buffer), false);
  if (m_local) {
    m_response_code = 200;
    return Finish(WebRequestResult::Success, {}, false);
  }
  bool success = m_method == "GET" ? status == 200 : (status >= 200 && status < 300);
  if (success) return Finish(WebRequestResult::Success, {}, false);
  Finish(WebRequestResult::ProtocolError, StatusText(status, transfer.reason), false);
}

void WebRequest::RefreshProgress() {
  if (auto operation = m_operation.lock()) operation->Report(downloadProgress());
}

void WebRequest::Finish(WebRequestResult result, std::string error, bool aborted) {
  if (m_done) return;
  // The driver may hold the last reference; keep this request alive until the end.
  auto keep = weak_from_this().lock();
  ReleaseTransfer();
  m_result = result;
  m_error = std::move(error);
  if (m_download && m_handler_begun) {
    if (m_result == WebRequestResult::Success) {
      std::string handler_error;
      if (!m_download->Complete(handler_error)) {
        m_result = WebRequestResult::DataProcessingError;
        m_error = std::move(handler_error);
      }
    } else {
      m_download->Abandon(aborted);
    }
  }
  m_done = true;
  if (auto operation = m_operation.lock()) {
    operation->Report(1.0f);
    operation->Complete();
  }
}

void WebRequest::ReleaseTransfer() {
  if (!m_transfer) return;
  if (auto driver = m_driver.lock()) driver->Remove(this);
  m_transfer.reset();
}

}  // namespace sandtray
