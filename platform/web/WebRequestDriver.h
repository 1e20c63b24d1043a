#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace sandtray {

class WebRequest;

// The transfers of the running engine: one curl multi handle, advanced in the engine's
// Operations phase on the main thread, just before completed operations are reported.
//
// Each frame it runs curl_multi_perform, and again while data keeps arriving and the frame's
// transfer budget lasts, then ends the transfers curl reports finished (curl_multi_info_read)
// and refreshes the progress of the others. No threads of its own (curl resolves names on its
// resolver thread).
//
// Made on first use for an engine and owned by that engine's hooks: at Stop every running
// request is aborted (downloads leave no partial files), and the driver goes with the engine.
// A request sent while the engine stops fails at once. Internal to WebRequest.
class WebRequestDriver {
 public:
  // The running engine's driver. Throws std::logic_error when no engine is running.
  static std::shared_ptr<WebRequestDriver> ForCurrentEngine();
  ~WebRequestDriver();
  WebRequestDriver(const WebRequestDriver&) = delete;
  WebRequestDriver& operator=(const WebRequestDriver&) = delete;

  // Wall-clock time a frame may spend moving data, in seconds (at least one pass always runs).
  static void SetFrameBudget(double seconds);
  static double frameBudget();

  // Adds the request's easy handle to the multi handle; false with `error` when curl refuses.
  bool Add(const std::shared_ptr<WebRequest>& request, std::string& error);
  // Takes the request's easy handle out of the multi handle. Never while performing.
  void Remove(WebRequest* request);
  // Called from curl's data callbacks: bytes moved in the current pass.
  void CountMoved(std::size_t bytes) { m_moved += bytes; }

  // True inside curl_multi_perform, where handles must not be removed.
  bool performing() const { return m_performing; }
  bool closed() const { return m_closed; }
  std::size_t activeCount() const { return m_active.size(); }

 private:
  WebRequestDriver();
  void RunFrame();
  void Close();

  void* m_multi = nullptr;
  std::vector<std::shared_ptr<WebRequest>> m_active;
  bool m_performing = false;
  bool m_closed = false;
  std::size_t m_moved = 0;
};

}  // namespace sandtray
