#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sandtray {

class WebRequest;
class WebTransfer;

// The transfers of the running engine: one curl multi handle, owned and driven by a transfer
// thread of the web layer, and the requests' main-thread side.
//
// The transfer thread adds and removes easy handles, runs curl_multi_perform and sleeps in
// curl_multi_poll until data moves, a timer of curl's is due, or the main thread wakes it
// (curl_multi_wakeup) with a new or stopped transfer. Download handlers receive the body there,
// so a file is written as fast as the network delivers it, however the frames are paced.
//
// On the main thread, in the engine's Operations phase (just before completed operations are
// reported), RunFrame copies each running request's progress, response code and headers, and
// ends the requests whose transfers finished, in the order they were sent: completion, the
// handler's OnComplete or OnAbandon and every callback and routine resume happen there.
//
// Made on first use for an engine and owned by that engine's hooks: at Stop every running
// request is aborted (downloads leave no partial files) and the transfer thread is joined; the
// driver goes with the engine. A request sent while the engine stops fails at once. Internal to
// WebRequest.
class WebRequestDriver {
 public:
  // The running engine's driver. Throws std::logic_error when no engine is running.
  static std::shared_ptr<WebRequestDriver> ForCurrentEngine();
  ~WebRequestDriver();
  WebRequestDriver(const WebRequestDriver&) = delete;
  WebRequestDriver& operator=(const WebRequestDriver&) = delete;

  // Hands the request's transfer to the transfer thread; false with `error` when the driver is
  // closed.
  bool Add(const std::shared_ptr<WebRequest>& request, std::string& error);
  // Forgets the request; its transfer, when still running, is taken out of the multi handle by
  // the transfer thread soon after. Call WebTransfer::RequestStop first.
  void Remove(WebRequest* request);

  bool closed() const { return m_closed; }
  std::size_t activeCount() const { return m_active.size(); }

 private:
  WebRequestDriver();
  void RunFrame();
  void Close();
  void StopThread();
  void ThreadMain();

  void* m_multi = nullptr;
  std::vector<std::shared_ptr<WebRequest>> m_active;  // main thread
  bool m_closed = false;

  // Handed from the main thread to the transfer thread.
  std::mutex m_mutex;
  std::vector<std::shared_ptr<WebTransfer>> m_to_add;
  std::vector<std::shared_ptr<WebTransfer>> m_to_remove;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace sandtray
