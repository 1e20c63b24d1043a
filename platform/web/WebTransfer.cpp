#include "platform/web/WebTransfer.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/web/DownloadHandler.h"

namespace sandtray {
namespace {

std::int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WebTransfer::~WebTransfer() {
  if (easy) curl_easy_cleanup(easy);
  if (mime) curl_mime_free(mime);
  if (headers) curl_slist_free_all(headers);
}

bool WebTransfer::InstallCallbacks(std::string& error) {
  CURLcode code = CURLE_OK;
  const char* failed = nullptr;
  auto set = [&](CURLoption option, auto value, const char* name) {
    if (failed) return;
    code = curl_easy_setopt(easy, option, value);
    if (code != CURLE_OK) failed = name;
  };
  set(CURLOPT_PRIVATE, static_cast<void*>(this), "PRIVATE");
  set(CURLOPT_ERRORBUFFER, error_buffer, "ERRORBUFFER");
  set(CURLOPT_WRITEFUNCTION, &WebTransfer::Write, "WRITEFUNCTION");
  set(CURLOPT_WRITEDATA, static_cast<void*>(this), "WRITEDATA");
  set(CURLOPT_HEADERFUNCTION, &WebTransfer::Header, "HEADERFUNCTION");
  set(CURLOPT_HEADERDATA, static_cast<void*>(this), "HEADERDATA");
  set(CURLOPT_XFERINFOFUNCTION, &WebTransfer::Progress, "XFERINFOFUNCTION");
  set(CURLOPT_XFERINFODATA, static_cast<void*>(this), "XFERINFODATA");
  set(CURLOPT_NOPROGRESS, 0L, "NOPROGRESS");
  if (failed) error = std::string("Cannot configure the transfer (") + failed + "): " + curl_easy_strerror(code);
  return failed == nullptr;
}

void WebTransfer::MarkActivity() { m_last_activity.store(SteadyNow(), std::memory_order_relaxed); }

void WebTransfer::TakeState(State& out) const {
  std::lock_guard lock(m_state_mutex);
  out.downloaded = m_state.downloaded;
  out.download_total = m_state.download_total;
  out.uploaded = m_state.uploaded;
  out.upload_total = m_state.upload_total;
  out.response_code = m_state.response_code;
  out.reason = m_state.reason;
  out.handler_failed = m_state.handler_failed;
  out.handler_error = m_state.handler_error;
  if (out.headers_serial != m_state.headers_serial) {
    out.headers = m_state.headers;
    out.headers_serial = m_state.headers_serial;
  }
}

void WebTransfer::RequestStop() {
  m_stop.store(true, std::memory_order_release);
  // A hook running now finishes first; every later callback sees the flag before the handler.
  std::lock_guard hold(m_handler_mutex);
}

void WebTransfer::Fail(std::string error) {
  std::lock_guard lock(m_state_mutex);
  m_state.handler_failed = true;
  m_state.handler_error = std::move(error);
}

std::size_t WebTransfer::Write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<WebTransfer*>(user);
  const std::size_t bytes = size * count;
  const std::size_t refuse = bytes == 0 ? 1 : 0;  // any count other than `bytes` stops curl
  t->MarkActivity();
  if (t->stopRequested()) return refuse;

  std::uint64_t received = 0;
  bool announced = false;
  std::uint64_t length = 0;
  {
    std::lock_guard lock(t->m_state_mutex);
    if (t->m_state.handler_failed) return refuse;
    received = t->m_state.downloaded;
    if (!t->m_length_seen) {
      t->m_length_seen = true;
      curl_off_t declared = -1;
      if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared >= 0) {
        announced = true;
        length = static_cast<std::uint64_t>(declared);
        t->m_state.download_total = length;
      }
    }
  }
  // The cap is checked before anything reaches the handler: a body announced beyond it is never
  // written, and one that grows past it stops at the cap.
  if (t->max_bytes > 0 && announced && length > t->max_bytes) {
    t->m_too_large.store(true, std::memory_order_release);
    t->Fail("The response announces " + std::to_string(length) + " bytes, more than the download limit of " +
            std::to_string(t->max_bytes) + " bytes");
    return refuse;
  }
  if (t->max_bytes > 0 && received + bytes > t->max_bytes) {
    t->m_too_large.store(true, std::memory_order_release);
    t->Fail("The response body grew past the download limit of " + std::to_string(t->max_bytes) + " bytes");
    return refuse;
  }
  {
    std::lock_guard hold(t->m_handler_mutex);
    if (t->stopRequested()) return refuse;
    if (t->download) {
      if (announced) t->download->ContentLength(length);
      std::string error;
      if (!t->download->Receive(reinterpret_cast<const std::uint8_t*>(data), bytes, error)) {
        t->Fail(std::move(error));
        return refuse;
      }
    }
  }
  std::lock_guard lock(t->m_state_mutex);
  t->m_state.downloaded = received + bytes;
  return bytes;
}

std::size_t WebTransfer::Header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<WebTransfer*>(user);
  const std::size_t bytes = size * count;
  t->MarkActivity();
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::lock_guard lock(t->m_state_mutex);
  State& state = t->m_state;
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or an interim 1xx): its headers replace the last ones.
    state.headers.clear();
    ++state.headers_serial;
    state.reason.clear();
    t->m_length_seen = false;
    auto first = line.find(' ');
    if (first != std::string_view::npos) {
      std::string_view rest = line.substr(first + 1);
      auto second = rest.find(' ');
      std::string code(rest.substr(0, second));
      state.response_code = std::strtol(code.c_str(), nullptr, 10);
      if (second != std::string_view::npos) state.reason = std::string(rest.substr(second + 1));
    }
    return bytes;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return bytes;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  state.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  ++state.headers_serial;
  return bytes;
}

int WebTransfer::Progress(void* user, curl_off_t download_total, curl_off_t, curl_off_t upload_total,
                          curl_off_t upload_now) {
  auto* t = static_cast<WebTransfer*>(user);
  {
    std::lock_guard lock(t->m_state_mutex);
    if (download_total > 0) t->m_state.download_total = static_cast<std::uint64_t>(download_total);
    if (upload_total > 0) t->m_state.upload_total = static_cast<std::uint64_t>(upload_total);
    if (upload_now >= 0) t->m_state.uploaded = static_cast<std::uint64_t>(upload_now);
  }
  // curl calls this at least once a second while the transfer runs, data or not.
  if (t->stall_seconds > 0 &&
      SteadyNow() - t->m_last_activity.load(std::memory_order_relaxed) >
          static_cast<std::int64_t>(t->stall_seconds) * 1'000'000'000) {
    t->m_stalled.store(true, std::memory_order_release);
    return 1;
  }
  return t->stopRequested() ? 1 : 0;
}

}  // namespace sandtray
