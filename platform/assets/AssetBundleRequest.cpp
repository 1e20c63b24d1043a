/*
 * Carries out a bundle asset load in a single Advance call, which completes the request whether or
 * not the load worked; if the bundle is already gone it logs an error and the asset stays null.
 */
#include "platform/assets/AssetBundleRequest.h"

#include "platform/assets/AssetBundle.h"
#include "platform/runtime/Debug.h"

namespace sandtray {

AssetBundleRequest::AssetBundleRequest(AssetBundle* bundle, std::string name, const TypeInfo* type)
    : m_bundle(bundle), m_name(std::move(name)), m_type(type) {}

void AssetBundleRequest::Advance() {
  if (AssetBundle* bundle = m_bundle.get()) {
    m_asset = bundle->LoadForCaller(m_name, m_type);
  } else {
    Debug::LogError("AssetBundle.LoadAssetAsync: \"" + m_name + "\" was not loaded: its bundle was unloaded first");
  }
  SetProgress(1.0f);
  Complete();
}

}  // namespace sandtray
