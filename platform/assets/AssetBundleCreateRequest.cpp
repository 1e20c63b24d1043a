#include "platform/assets/AssetBundleCreateRequest.h"

#include "platform/assets/AssetBundle.h"

namespace sandtray {

AssetBundleCreateRequest::AssetBundleCreateRequest(std::string path) : m_path(std::move(path)) {}

AssetBundleCreateRequest::~AssetBundleCreateRequest() {
  m_cancel.store(true, std::memory_order_relaxed);
  if (m_worker.joinable()) m_worker.join();
}

void AssetBundleCreateRequest::Start() {
  if (m_worker.joinable() || m_read.load(std::memory_order_acquire)) return;
  m_worker = std::thread([this] {
    BundleArchive::Error error;
    auto archive = BundleArchive::OpenFile(m_path, error, [this](float done) {
      SetProgress(0.9f * done);
      return !m_cancel.load(std::memory_order_relaxed);
    });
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
    m_bundle = AssetBundle::Open(std::move(m_archive), m_error);
  } else {
    AssetBundle::LogOpenError(m_error);
  }
  SetProgress(1.0f);
  Complete();
}

}  // namespace sandtray
