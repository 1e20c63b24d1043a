#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/assets/BundleArchive.h"
#include "platform/runtime/AsyncOperation.h"

namespace sandtray {

// How much of the machine a background job may take from the main thread. Low and BelowNormal
// lower the job thread's scheduling priority; Normal and High leave it at the process's.
enum class ThreadPriority { Low, BelowNormal, Normal, High };

// Converting a bundle file into the run-time form (AssetBundle::RecompressAssetBundleAsync).
//
// A background thread reads `input` (either form), checks its header, table and every asset's
// checksum while it streams the body, and writes the run-time form to a temporary file beside
// `output`, which it flushes to the disk and renames over `output` only when everything was
// intact. `input` and `output` may be the same file. On any failure (the input is not a bundle,
// is damaged or truncated or not the expected one, the output cannot be written, or the
// operation is destroyed first, e.g. at engine shutdown) `output` is left as it was, no
// temporary file remains, and the error is logged on the main thread when the engine sees the
// operation done.
//
// The worker reports progress (0..1) as it reads and completes the operation itself; result()
// and the texts are valid once the operation has completed (before that they read as not done).
class AssetBundleRecompressOperation final : public AsyncOperation {
 public:
  AssetBundleRecompressOperation(std::string input, std::string output, std::uint64_t expected_checksum,
                                 ThreadPriority priority);
  // Cancels a conversion still running and waits for its thread.
  ~AssetBundleRecompressOperation() override;

  // Starts the worker. Called once, by RecompressAssetBundleAsync, after Track.
  void Start();

  // Cancelled until complete.
  BundleResult result() const;
  bool success() const { return result() == BundleResult::Success; }
  // Empty on success; names the file and what was wrong otherwise.
  std::string error() const;
  const std::string& inputPath() const { return m_input; }
  const std::string& outputPath() const { return m_output; }

 private:
  void Run();

  const std::string m_input;
  const std::string m_output;
  const std::uint64_t m_expected_checksum;
  const ThreadPriority m_priority;
  std::atomic<bool> m_cancel{false};
  // Written by the worker before Complete(); read only after completed().
  BundleResult m_result = BundleResult::Cancelled;
  std::string m_error;
  std::thread m_worker;
};

}  // namespace sandtray
