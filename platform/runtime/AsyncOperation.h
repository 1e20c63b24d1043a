#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace sandtray {

// An engine operation that completes over frames (a scene load, a bundle load, a web request).
//
// The work may finish on any thread (Complete is thread-safe); the engine notices completion in
// the frame loop's "completed operations" step on the main thread, and only there runs the
// completion callbacks and resumes the routines that wait for it. Held by shared_ptr.
class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  AsyncOperation();
  virtual ~AsyncOperation();
  AsyncOperation(const AsyncOperation&) = delete;
  AsyncOperation& operator=(const AsyncOperation&) = delete;

  // True once the engine has seen completion (so callbacks have run or are running).
  bool isDone() const { return m_done_seen; }
  float progress() const { return m_progress.load(std::memory_order_relaxed); }
  int priority = 0;
  // Only scene loads read it: while false, a scene load stops at progress 0.9.
  bool allowSceneActivation = true;

  // Runs on the main thread when the operation completes; at once when it already has.
  void OnCompleted(std::function<void(AsyncOperation&)> callback);

  // Starts tracking by the engine: Advance runs every frame until completion. Operations call
  // it themselves when they begin.
  void Track();

  // Thread-safe: records the finished work; the engine reports it in its next operations step.
  void Complete();
  bool completed() const { return m_completed.load(std::memory_order_acquire); }

 protected:
  void SetProgress(float value) { m_progress.store(value, std::memory_order_relaxed); }
  // Main-thread work of a frame, called while the operation is tracked and not complete.
  virtual void Advance() {}

 private:
  friend class Engine;
  std::atomic<float> m_progress{0.0f};
  std::atomic<bool> m_completed{false};
  bool m_done_seen = false;
  std::vector<std::function<void(AsyncOperation&)>> m_callbacks;
};

}  // namespace sandtray
