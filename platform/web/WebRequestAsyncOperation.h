#pragma once

#include <memory>

#include "platform/runtime/AsyncOperation.h"

namespace sandtray {

class WebRequest;

// The operation WebRequest::SendWebRequest returns: done once the request has ended (success or
// not), with progress following the request's download progress and 1 at the end. Completion
// callbacks and awaiting routines run in the frame the request ended, after the transfer step.
// Holds the request, so a caller may keep only the operation.
class WebRequestAsyncOperation final : public AsyncOperation {
 public:
  explicit WebRequestAsyncOperation(std::shared_ptr<WebRequest> request);

  const std::shared_ptr<WebRequest>& webRequest() const { return m_request; }

 private:
  friend class WebRequest;
  void Report(float progress) { SetProgress(progress); }

  std::shared_ptr<WebRequest> m_request;
};

}  // namespace sandtray
