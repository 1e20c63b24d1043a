#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

namespace sandtray {

class DownloadHandler;
class UploadHandlerRaw;

// What the transfer thread of a running request has seen so far.
struct WebTransferState {
  std::uint64_t downloaded = 0;
  std::uint64_t download_total = 0;  // announced length, 0 when unknown
  std::uint64_t uploaded = 0;
  std::uint64_t upload_total = 0;
  long response_code = 0;
  std::string reason;  // reason phrase of the last status line
  std::vector<std::pair<std::string, std::string>> headers;
  std::uint64_t headers_serial = 0;  // changes whenever `headers` does
  bool handler_failed = false;
  std::string handler_error;
};

// The curl side of one running WebRequest, shared by the request on the main thread and the
// driver's transfer thread. Internal to the web layer.
//
// The request fills the settings and configures the easy handle before handing the transfer to
// the driver; from then on only the transfer thread drives the easy handle, until it marks the
// transfer finished (after taking it out of the multi handle), when it belongs to the main
// thread again. curl's callbacks run on the transfer thread: they feed the download handler and
// record what arrived under `m_state_mutex`; the main thread copies that out once per frame
// (TakeState), so a request's visible state changes only at frame boundaries.
class WebTransfer {
 public:
  using State = WebTransferState;

  WebTransfer() = default;
  ~WebTransfer();
  WebTransfer(const WebTransfer&) = delete;
  WebTransfer& operator=(const WebTransfer&) = delete;

  // --- set up by the request before the transfer starts ----------------------------------------
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::string curl_url;
  // Kept alive by the request and used here only until RequestStop returns or the transfer is
  // finished.
  DownloadHandler* download = nullptr;
  // Owned here too: curl reads the body straight from it, possibly until the transfer thread
  // lets go of the easy handle.
  std::shared_ptr<const UploadHandlerRaw> upload;
  std::uint64_t max_bytes = 0;  // 0: no cap
  int stall_seconds = 0;        // 0: no stall limit

  // Registers the callbacks below on `easy`; false with `error` when curl refuses one.
  bool InstallCallbacks(std::string& error);

  // --- main thread ----------------------------------------------------------------------------
  // Copies the recorded state out. The headers are copied only when they changed since
  // `headers_serial` (the caller's last copy).
  void TakeState(State& out) const;
  // Stops the download handler from being called again: when this returns no callback is inside
  // the handler and none will enter it. The transfer thread then ends the transfer on its own.
  void RequestStop();
  bool stopRequested() const { return m_stop.load(std::memory_order_acquire); }
  // True once the transfer thread has taken the easy handle out of the multi handle; the result
  // code is then readable and the easy handle belongs to the main thread.
  bool finished() const { return m_finished.load(std::memory_order_acquire); }
  CURLcode resultCode() const { return m_result; }
  bool tooLarge() const { return m_too_large.load(std::memory_order_acquire); }
  // True when the transfer was ended for receiving nothing for stall_seconds.
  bool stalled() const { return m_stalled.load(std::memory_order_acquire); }
  // Starts the stall clock; called once before the transfer is handed to the driver.
  void MarkActivity();

  // --- transfer thread -------------------------------------------------------------------------
  void MarkFinished(CURLcode result) {
    m_result = result;
    m_finished.store(true, std::memory_order_release);
  }

 private:
  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t Header(char* data, std::size_t size, std::size_t count, void* user);
  static int Progress(void* user, curl_off_t download_total, curl_off_t download_now, curl_off_t upload_total,
                      curl_off_t upload_now);
  // Records a failure of the body (the handler refused it, or it grew past the cap).
  void Fail(std::string error);

  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_too_large{false};
  std::atomic<bool> m_stalled{false};
  std::atomic<std::int64_t> m_last_activity{0};  // steady clock, nanoseconds: the last bytes received
  CURLcode m_result = CURLE_OK;
  bool m_length_seen = false;  // transfer thread only
  std::mutex m_handler_mutex;  // held while a handler hook runs on the transfer thread
  mutable std::mutex m_state_mutex;
  State m_state;
};

}  // namespace sandtray
