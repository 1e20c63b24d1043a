/*
 * Reads a bundle on a worker thread and hands it over to the main thread. The worker fills
 * m_archive and m_error and then raises m_read; Advance waits for that flag, joins the thread, and
 * either opens the bundle or logs the error. The release store and acquire load of m_read make
 * those two plain members readable on the other side.
 */
#include "platform/assets/AssetBundleCreateRequest.h"

#include "platform/assets/AssetBundle.h"

namespace sandtray {

AssetBundleCreateRequest::AssetBundleCreateRequest(std::string path, bool verify_assets)
    : m_path(std::move(path)), m_verify_assets(verify_assets) {}

AssetBundleCreateRequest::~AssetBundleCreateRequest() {
  // The worker sees this at its next progress callback. It uses this object's members, so it must
  // be joined before they go.
  m_cancel.store(true, std::memory_order_relaxed);
  if (m_worker.joinable()) m_worker.join();
}

void AssetBundleCreateRequest::Start() {
  if (m_worker.joinable() || m_read.load(std::memory_order_acquire)) return;
  m_worker = std::thread([this] {
    BundleArchive::Error error;
    // Opening takes the first part of the progress, checking the assets (when asked) the rest.
    const float open_share = m_verify_assets ? 0.3f : 0.9f;
    auto archive = BundleArchive::OpenFile(m_path, error, [this, open_share](float done) {
      SetProgress(open_share * done);
      return !m_cancel.load(std::memory_order_relaxed);
    });
    if (archive && m_verify_assets) {
      const bool intact = archive->VerifyAll(error, [this, open_share](float done) {
        // With checking on, half of the assets verified gives 0.3 + 0.6 * 0.5 = 0.6.
        SetProgress(open_share + (0.9f - open_share) * done);
        return !m_cancel.load(std::memory_order_relaxed);
      });
      if (!intact) {
        error.message = BundleArchive::Describe(m_path, error.message);
        archive.reset();
      }
    }
    m_archive = std::move(archive);
    m_error = std::move(error);
    m_read.store(true, std::memory_order_release);
  });
}

AssetBundle* AssetBundleCreateRequest::assetBundle() const { return m_bundle.get(); }

const std::string& AssetBundleCreateRequest::error() const {
  static const std::string none;
  return isDone() ? m_error.message : none;
}

void AssetBundleCreateRequest::Advance() {
  if (!m_read.load(std::memory_order_acquire)) return;
  if (m_worker.joinable()) m_worker.join();
  if (m_archive) {
    // Can still fail for duplicate contents, in which case m_error is filled here and result()
    // reports it.
    m_bundle = AssetBundle::Open(std::move(m_archive), m_error);
  } else {
    AssetBundle::LogOpenError(m_error);
  }
  SetProgress(1.0f);
  Complete();
}

}  // namespace sandtray
