#include "platform/web/WebRequestDriver.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>

#include <curl/curl.h>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/web/WebRequest.h"

namespace sandtray {
namespace {

// The engine's hooks own the driver; this only finds it again while that engine runs.
std::weak_ptr<WebRequestDriver> g_driver;
double g_frame_budget = 0.004;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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
}

WebRequestDriver::~WebRequestDriver() {
  // Close ran at engine stop; anything left was added afterwards and never ran.
  for (auto& request : m_active) request->ReleaseTransfer();
  m_active.clear();
  if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

void WebRequestDriver::SetFrameBudget(double seconds) { g_frame_budget = std::max(0.0, seconds); }
double WebRequestDriver::frameBudget() { return g_frame_budget; }

bool WebRequestDriver::Add(const std::shared_ptr<WebRequest>& request, std::string& error) {
  CURLMcode code = curl_multi_add_handle(static_cast<CURLM*>(m_multi), static_cast<CURL*>(request->easyHandle()));
  if (code != CURLM_OK) {
    error = std::string("Cannot start the transfer: ") + curl_multi_strerror(code);
    return false;
  }
  m_active.push_back(request);
  return true;
}

void WebRequestDriver::Remove(WebRequest* request) {
  auto found = std::find_if(m_active.begin(), m_active.end(), [&](auto& r) { return r.get() == request; });
  if (found == m_active.end()) return;
  curl_multi_remove_handle(static_cast<CURLM*>(m_multi), static_cast<CURL*>(request->easyHandle()));
  // The caller holds its own reference; erasing ours cannot end the request mid-call.
  m_active.erase(found);
}

void WebRequestDriver::RunFrame() {
  if (m_active.empty()) return;
  auto* multi = static_cast<CURLM*>(m_multi);
  auto start = std::chrono::steady_clock::now();
  auto budget = std::chrono::duration<double>(g_frame_budget);
  int running = 0;
  m_performing = true;
  for (;;) {
    m_moved = 0;
    CURLMcode code = curl_multi_perform(multi, &running);
    if (code != CURLM_OK) {
      Debug::LogError(std::string("Web transfers: curl_multi_perform failed: ") + curl_multi_strerror(code));
      break;
    }
    if (running == 0 || m_moved == 0 || std::chrono::steady_clock::now() - start >= budget) break;
  }
  m_performing = false;

  std::vector<std::pair<std::shared_ptr<WebRequest>, int>> finished;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    auto found = std::find_if(m_active.begin(), m_active.end(),
                              [&](auto& r) { return r->easyHandle() == static_cast<void*>(message->easy_handle); });
    if (found != m_active.end()) finished.emplace_back(*found, static_cast<int>(message->data.result));
  }
  for (auto& [request, result] : finished) request->OnTransferDone(result);

  auto active = m_active;
  for (auto& request : active) {
    if (request->abortRequested()) {
      request->Abort();
    } else {
      request->RefreshProgress();
    }
  }
}

void WebRequestDriver::Close() {
  m_closed = true;
  auto active = m_active;
  for (auto& request : active) request->Abort();
}

}  // namespace sandtray
