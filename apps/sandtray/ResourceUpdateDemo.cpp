/*
 * Runs one update of the resource bundles and reports it line by line. Start hands the work along
 * a chain of callbacks: the bundle manager is ready, the update check ends, then OnChecked makes
 * two batches with Batch and queues them. The batches share m_pending, which goes up as each is
 * made and down as each completes; the one that brings it to zero sets finished. A failed check
 * sets finished and failed together, so a caller polling finished stops either way.
 */
#include "apps/sandtray/ResourceUpdateDemo.h"

#include <set>

#include <fmt/format.h>

#include "module/resources/AssetBundleDataReader.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/DownloadSourceModel.h"
#include "module/resources/UpdateAssetBundleManager.h"

namespace sandtray {

SANDTRAY_REGISTER(ResourceUpdateDemo) { t.Field("remoteDirectory", &ResourceUpdateDemo::remoteDirectory); }

void ResourceUpdateDemo::Say(const std::string& line) const {
  if (report) report("update: " + line);
}

void ResourceUpdateDemo::Start() {
  // The callbacks carry a Ref beside the raw pointer and test it first, since the component may be
  // gone by the time they run.
  AssetBundleManager::Instance()->Init([this, self = Ref<ResourceUpdateDemo>(this)] {
    if (!self) return;
    UpdateAssetBundleManager* update = UpdateAssetBundleManager::Instance();
    update->InitDepFileHelper(nullptr);
    update->DownloadDepAllUrl = remoteDirectory;
    Say(fmt::format("shipped version {}, cached version {}; asking {} for its version", update->InsideVersionAll,
                    update->CacheVersionAll, remoteDirectory));
    update->InitDepFile([this, self] { if (self) OnChecked(); },
                        [this, self](const std::string& error) {
                          if (!self) return;
                          Say("the update check failed: " + error);
                          failed = finished = true;
                        });
  });
}

void ResourceUpdateDemo::OnChecked() {
  UpdateAssetBundleManager* update = UpdateAssetBundleManager::Instance();
  Say(fmt::format("the server has version {}; the cache now holds version {} ({})", update->DownloadVersionAll,
                  update->CacheVersionAll,
                  update->IsDownloadABVersionHigher ? "newer than the shipped set" : "not newer than the shipped set"));
  // Both batches are made, and so counted, before either is queued. If they were made and queued
  // in turn, a first batch that completed inside BeginDownloadSource would take m_pending from 1
  // to 0 and set finished too early.
  DownloadSourceModel* toolbar = Batch("toolbar", static_cast<int>(DownloadPriority::High), "TrayToolbar.prefab");
  DownloadSourceModel* texts = Batch("texts", static_cast<int>(DownloadPriority::Normal), "Welcome.txt");
  update->BeginDownloadSource(texts);
  update->BeginDownloadSource(toolbar);
}

// Returns a filled batch that is counted in m_pending but not queued; the caller has to queue it,
// or the count does not get back to zero. Without a record for shortName the listing is skipped,
// but the batch is still made.
DownloadSourceModel* ResourceUpdateDemo::Batch(const char* label, int priority, const std::string& shortName) {
  UpdateAssetBundleManager* update = UpdateAssetBundleManager::Instance();
  auto* batch = Object::New<DownloadSourceModel>(static_cast<DownloadPriority>(priority));
  update->FillDownloadSourceData(batch, {shortName});
  // Every bundle the batch needs, and what the cache or the package already holds.
  if (const AssetBundleData* record = update->DownloadDepAll ? update->DownloadDepAll->GetAssetBundleInfoByShortName(shortName)
                                                             : nullptr) {
    BundleNameSet closure;
    update->GetAllABName(closure, *record);
    for (const std::string& name : closure.names()) {
      const AssetBundleData* r = update->DownloadDepAll->GetAssetBundleInfo(name);
      const std::string what = r ? r->debugName : name;
      Say(fmt::format("batch {}: {} {}", label, what,
                      batch->download.Contains(name) ? "to fetch (" + name + ")" : "is current"));
    }
  }
  ++m_pending;
  Ref<DownloadSourceModel> held(batch);
  std::string name = label;
  // Called every frame the batch is worked on: shown when it changed, with the files fetched.
  batch->onUpdateProgress = [this, name, held, last = -1.0f, shown = std::set<std::string>()](float progress) mutable {
    // Since last starts at -1, a first progress of 0 is shown too: 0, 0, 0.5 prints 0% and 50%.
    if (progress == last) return;
    last = progress;
    if (DownloadSourceModel* b = held.get())
      for (const DownloadSourceModel::Entry& entry : b->download.entries())
        if (entry.state == SourceDownloadState::Complete && shown.insert(entry.name).second)
          Say(fmt::format("batch {}: fetched {}", name, entry.name));
    Say(fmt::format("batch {}: {:.0f}%", name, progress * 100));
  };
  batch->onComplete = [this, self = Ref<ResourceUpdateDemo>(this), name, held] {
    if (!self) return;
    Say(fmt::format("batch {} complete", name));
    if (DownloadSourceModel* b = held.get()) Object::Destroy(b);
    if (--m_pending == 0) finished = true;
  };
  return batch;
}

}  // namespace sandtray
