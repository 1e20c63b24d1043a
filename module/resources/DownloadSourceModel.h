#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Queue order of a download batch: higher first.
enum class DownloadPriority : std::int32_t { Lower = 0, Low = 1, Normal = 2, High = 3, Higher = 4 };

// State of a download batch, and of each file of it.
//   batch: None (filled, files to fetch) or Complete (nothing to fetch) -> Waiting (queued) ->
//          Downloading (at the head of the queue) -> Complete (leaves the queue next frame)
//   file:  Download (to fetch) -> Downloading (request in flight) -> Complete, or back to
//          Download when the request failed
enum class SourceDownloadState : std::int32_t { None = 0, Download = 1, Waiting = 2, Downloading = 3, Complete = 4 };

// One batch of bundles to fetch, made by scripts (or native code with Object::New) and filled by
// UpdateAssetBundleManager::FillDownloadSourceData; the queue holds it weakly from
// BeginDownloadSource until it completes (a batch destroyed meanwhile simply leaves the queue).
//
// `download` keeps its files in insertion order: every frame the queue walks it in that order,
// from the first file not yet done. Change file states through FileMap::SetState.
// Main thread only.
class DownloadSourceModel final : public Object {
  SANDTRAY_TYPE(DownloadSourceModel, Object)

 public:
  // A file of the batch: its full name and state.
  struct Entry {
    std::string name;
    SourceDownloadState state = SourceDownloadState::Download;
  };

  // The batch's files in insertion order, with lookup by full name. It knows how many leading
  // files are Complete, so that a walk in order may start after them.
  class FileMap {
   public:
    // Adds `name` with `state` unless present; true when added.
    bool Add(const std::string& name, SourceDownloadState state);
    bool Contains(std::string_view name) const { return m_index.find(std::string(name)) != m_index.end(); }
    // The entry of `name`; null when absent.
    const Entry* Find(std::string_view name) const;
    // The index of `name`, or size() when absent.
    std::size_t IndexOf(std::string_view name) const;
    void SetState(std::size_t index, SourceDownloadState state);
    // False when the batch has no such file.
    bool SetState(std::string_view name, SourceDownloadState state);
    void Clear();

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry>& entries() const { return m_entries; }
    // The number of leading entries that are Complete.
    std::size_t completePrefix() const { return m_completePrefix; }

   private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
    std::size_t m_completePrefix = 0;
  };

  DownloadSourceModel() = default;
  explicit DownloadSourceModel(DownloadPriority p) : priority(p) {}

  // The state of file `name`; None when the batch has no such file.
  SourceDownloadState DownloadState(const std::string& name) const;
  // The files' full names in insertion order.
  std::vector<std::string> DownloadNames() const;

  DownloadPriority priority = DownloadPriority::Normal;
  SourceDownloadState state = SourceDownloadState::None;
  // Called once, when the finished batch leaves the queue.
  std::function<void()> onComplete;
  // Fraction of files done, 0 to 1.
  float progress = 0.0f;
  // Called with `progress` on every frame the batch is worked on.
  std::function<void(float)> onUpdateProgress;
  FileMap download;
};

}  // namespace sandtray
