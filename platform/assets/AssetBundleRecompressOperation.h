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

// What a conversion must find before it writes its output.
struct RecompressOptions {
  // When not 0, the contentChecksum the bundle must have.
  std::uint64_t expected_checksum = 0;
  ThreadPriority priority = ThreadPriority::Low;
  // The most contents (table and payload) the bundle may declare: the written file's size less
  // its header.
  std::uint64_t max_body_size = BundleArchive::kDefaultMaxBodySize;
  // When set, the bundle must hold this scene document (BundleArchive::HoldsScene).
  std::string required_scene;
};

// Converting a bundle file into the run-time form (AssetBundle::RecompressAssetBundleAsync).
//
// A background thread reads `input` (either form), checks its header, table and every asset's
// checksum while it streams the body, and writes the run-time form to a temporary file beside
// `output`, which it flushes to the disk and renames over `output` only when everything was
// intact (and, with the options, the expected one). `input` and `output` may be the same file.
// The body streams through: the worker holds the asset table and a few megabytes of it at a
// time, never the whole payload. A header that declares more than max_body_size bytes of
// contents is refused as TooLarge before anything is written; a bundle without the required
// scene or of another checksum as ChecksumMismatch. On any failure (the input is not a
// bundle, is damaged, truncated, too large or not the expected one, the output cannot be
// written, or the operation is destroyed first, e.g. at engine shutdown) `output` is left as it
// was, no temporary file remains (AtomicFile's, see there), and the error is logged on the main
// thread when the engine sees the operation done.
//
// The worker reports progress (0..1) as it reads and completes the operation itself; result()
// and the texts are valid once the operation has completed (before that they read as not done).
class AssetBundleRecompressOperation final : public AsyncOperation {
 public:
  AssetBundleRecompressOperation(std::string input, std::string output, RecompressOptions options);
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
  const RecompressOptions m_options;
  std::atomic<bool> m_cancel{false};
  // Written by the worker before Complete(); read only after completed().
  BundleResult m_result = BundleResult::Cancelled;
  std::string m_error;
  std::thread m_worker;
};

}  // namespace sandtray
