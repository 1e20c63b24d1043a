/*
 * Keeps completion callbacks until the engine reports the operation done, and hands running
 * operations to the current engine.
 */
#include "platform/runtime/AsyncOperation.h"

#include "platform/runtime/Engine.h"

namespace sandtray {

AsyncOperation::AsyncOperation() = default;
AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
  if (m_done_seen) {
    callback(*this);
  } else {
    m_callbacks.push_back(std::move(callback));
  }
}

void AsyncOperation::Track() {
  // With no current engine the operation simply stays untracked.
  if (Engine* engine = Engine::TryCurrent()) engine->TrackOperation(shared_from_this());
}

void AsyncOperation::Complete() { m_completed.store(true, std::memory_order_release); }

}  // namespace sandtray
