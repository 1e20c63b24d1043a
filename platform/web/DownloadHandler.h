#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sandtray {

// Where the body of a response goes. One handler serves one request.
//
// A request drives its handler in this order: OnBegin once when the request is sent (before any
// network use), OnContentLength at most once before the first data when the response announces
// its length, OnReceiveData for each block of the body, then exactly one of OnComplete (the
// request succeeded) or OnAbandon (it failed, was aborted, or OnBegin failed).
//
// Threads: OnBegin, OnComplete and OnAbandon run on the main thread; OnContentLength and
// OnReceiveData run on the web layer's transfer thread, so that the body is stored as fast as it
// arrives. The hooks of one handler never overlap, and each starts after the previous one ended
// (the request hands over in between). While its request runs, nothing else may read or change
// the handler's body (data(), or a handler's own state); a hook must not call into the request.
// A hook that returns false with `error` set, or throws, fails the request with
// WebRequestResult::DataProcessingError and that text.
//
// The body of a response that is not a success (a 404 page, for instance) is delivered too; the
// request then ends with OnAbandon.
class DownloadHandler {
 public:
  virtual ~DownloadHandler();
  DownloadHandler(const DownloadHandler&) = delete;
  DownloadHandler& operator=(const DownloadHandler&) = delete;

  // The body kept in memory; empty for handlers that pass it elsewhere (a file).
  virtual std::span<const std::uint8_t> data() const;
  // data() as text (the bytes as received, no decoding).
  std::string text() const;
  // True once the request ended and the handler ran OnComplete or OnAbandon.
  bool isDone() const { return m_state == State::Done; }
  // Why the handler failed; empty while it did not.
  const std::string& error() const { return m_error; }

 protected:
  DownloadHandler();

  virtual bool OnBegin(std::string& error);
  virtual void OnContentLength(std::uint64_t length);
  virtual bool OnReceiveData(const std::uint8_t* data, std::size_t size, std::string& error) = 0;
  virtual bool OnComplete(std::string& error);
  virtual void OnAbandon(bool aborted);

 private:
  friend class WebRequest;
  friend class WebTransfer;
  enum class State { Idle, Running, Done };

  bool idle() const { return m_state == State::Idle; }
  // Called by WebRequest. Each catches what the hook throws and records the failure.
  bool Begin(std::string& error);
  void ContentLength(std::uint64_t length);
  bool Receive(const std::uint8_t* data, std::size_t size, std::string& error);
  bool Complete(std::string& error);
  void Abandon(bool aborted);

  State m_state = State::Idle;
  std::string m_error;
};

}  // namespace sandtray
