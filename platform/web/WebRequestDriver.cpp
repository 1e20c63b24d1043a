#include "platform/web/WebRequestDriver.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <curl/curl.h>

#include "platform/runtime/Engine.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebTransfer.h"

namespace sandtray {
namespace {

// The engine's hooks own the driver; this only finds it again while that engine runs.
std::weak_ptr<WebRequestDriver> g_driver;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Longest sleep of the transfer thread when nothing wakes it; curl shortens it for its timers.
constexpr int kPollMilliseconds = 1000;

}  // namespace

std::shared_ptr<WebRequestDriver> WebRequestDriver::ForCurrentEngine() {
  Engine& engine = Engine::Current();
  if (auto driver = g_driver.lock()) return driver;
  GlobalInit();
  std::shared_ptr<WebRequestDriver> driver(new WebRequestDriver());
  g_driver = driver;
  engine.AddFrameHook(FramePhase::Operations, [driver] { driver->RunFrame(); });
  engine.AddShutdownHook([driver] { driver->Close(); });
  return driver;
}

WebRequestDriver::WebRequestDriver() {
  m_multi = curl_multi_init();
  if (!m_multi) throw std::runtime_error("curl_multi_init failed");
  m_thread = std::thread([this] { ThreadMain(); });
}

WebRequestDriver::~WebRequestDriver() {
  // Close ran at engine stop; this covers a driver whose engine never stopped it.
  m_closed = true;
  auto active = std::move(m_active);
  for (auto& request : active) request->ReleaseTransfer();
  StopThread();
  if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

bool WebRequestDriver::Add(const std::shared_ptr<WebRequest>& request, std::string& error) {
  if (m_closed) {
    error = "The engine is stopping";
    return false;
  }
  {
    std::lock_guard lock(m_mutex);
    m_to_add.push_back(request->m_transfer);
  }
  m_active.push_back(request);
  curl_multi_wakeup(static_cast<CURLM*>(m_multi));
  return true;
}

void WebRequestDriver::Remove(WebRequest* request) {
  auto found = std::find_if(m_active.begin(), m_active.end(), [&](auto& r) { return r.get() == request; });
  if (found == m_active.end()) return;
  if (request->m_transfer && !request->m_transfer->finished()) {
    std::lock_guard lock(m_mutex);
    m_to_remove.push_back(request->m_transfer);
  }
  // The caller holds its own reference; erasing ours cannot end the request mid-call.
  m_active.erase(found);
  curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void WebRequestDriver::RunFrame() {
  if (m_active.empty()) return;
  // Completion runs callbacks that may send or abort requests; work on a copy.
  auto active = m_active;
  for (auto& request : active) {
    if (request->isDone()) continue;
    if (request->m_transfer && request->m_transfer->finished()) {
      request->OnTransferDone();
    } else {
      request->RefreshProgress();
    }
  }
}

void WebRequestDriver::Close() {
  m_closed = true;
  auto active = m_active;
  for (auto& request : active) request->Abort();
  StopThread();
}

void WebRequestDriver::StopThread() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  curl_multi_wakeup(static_cast<CURLM*>(m_multi));
  if (m_thread.joinable()) m_thread.join();
}

void WebRequestDriver::ThreadMain() {
  auto* multi = static_cast<CURLM*>(m_multi);
  std::vector<std::shared_ptr<WebTransfer>> running;  // in the multi handle
  auto take_out = [&](std::vector<std::shared_ptr<WebTransfer>>::iterator at, CURLcode result) {
    curl_multi_remove_handle(multi, (*at)->easy);
    (*at)->MarkFinished(result);
    running.erase(at);
  };
  for (;;) {
    std::vector<std::shared_ptr<WebTransfer>> adds, removes;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) break;
      adds.swap(m_to_add);
      removes.swap(m_to_remove);
    }
    for (auto& transfer : adds) {
      if (curl_multi_add_handle(multi, transfer->easy) == CURLM_OK) {
        running.push_back(transfer);
      } else {
        transfer->MarkFinished(CURLE_FAILED_INIT);
      }
    }
    for (auto& transfer : removes) {
      auto found = std::find(running.begin(), running.end(), transfer);
      if (found != running.end()) take_out(found, CURLE_ABORTED_BY_CALLBACK);
    }
    // The references of `removes` go here, possibly the last ones: a stopped transfer never
    // touches its request again.
    removes.clear();

    int still_running = 0;
    if (!running.empty()) {
      curl_multi_perform(multi, &still_running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto found = std::find_if(running.begin(), running.end(),
                                  [&](auto& t) { return t->easy == message->easy_handle; });
        if (found != running.end()) take_out(found, message->data.result);
      }
    }
    curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }
  for (auto& transfer : running) {
    curl_multi_remove_handle(multi, transfer->easy);
    transfer->MarkFinished(CURLE_ABORTED_BY_CALLBACK);
  }
}

}  // namespace sandtray
