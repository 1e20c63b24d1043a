#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/assets/BundleArchive.h"
#include "platform/runtime/AsyncOperation.h"
#include "platform/scene/Object.h"

namespace sandtray {

class AssetBundle;

// Opening a bundle file in the background (AssetBundle::LoadFromFileAsync).
//
// A background thread opens and checks the file (mapping the run-time form, decompressing the
// download form) and reports progress up to 0.9; the frame loop's operations step then makes the
// bundle object on the main thread and completes the request. A file that cannot be opened
// completes it with assetBundle() null and the error logged, as LoadFromFile does.
class AssetBundleCreateRequest final : public AsyncOperation {
 public:
  explicit AssetBundleCreateRequest(std::string path, bool verify_assets = false);
  // Cancels a read still running and waits for its thread.
  ~AssetBundleCreateRequest() override;

  // Starts the reader. Called once, by LoadFromFileAsync.
  void Start();

  // Null until done, and when opening failed (or the bundle was unloaded since).
  AssetBundle* assetBundle() const;
  const std::string& path() const { return m_path; }
  // Success until done; the reason opening failed otherwise.
  BundleResult result() const { return isDone() ? m_error.code : BundleResult::Success; }
  const std::string& error() const;

 private:
  void Advance() override;

  const std::string m_path;
  const bool m_verify_assets;
  std::thread m_worker;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_read{false};  // set by the worker once m_archive / m_error are written
  std::unique_ptr<BundleArchive> m_archive;
  BundleArchive::Error m_error;
  Ref<AssetBundle> m_bundle;
};

}  // namespace sandtray
