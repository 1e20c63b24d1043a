/*
 * Registers the batch type and its enums for scripts, and keeps a file list that is both ordered
 * and searchable by name. Entries sit in a vector in insertion order, a hash map gives each name's
 * position in it, and a counter holds the length of the finished run at the front. Add, SetState
 * and Clear keep these three in step. Entries are never removed singly, so an index stays valid
 * until Clear.
 */
#include "module/resources/DownloadSourceModel.h"

#include <algorithm>
#include <span>

#include "platform/scene/Value.h"

namespace sandtray {

SANDTRAY_REGISTER(DownloadSourceModel) {
  using P = DownloadPriority;
  using S = SourceDownloadState;
  t.Enum<P>("DownloadPriority",
            {{"Lower", P::Lower}, {"Low", P::Low}, {"Normal", P::Normal}, {"High", P::High}, {"Higher", P::Higher}});
  t.Enum<S>("SourceDownloadState", {{"None", S::None},
                                    {"Download", S::Download},
                                    {"Waiting", S::Waiting},
                                    {"Downloading", S::Downloading},
                                    {"Complete", S::Complete}});
  t.Constructor([] { return Object::New<DownloadSourceModel>(); });
  t.Constructor([](DownloadPriority priority) { return Object::New<DownloadSourceModel>(priority); });
  t.Field("priority", &DownloadSourceModel::priority);
  t.Field("state", &DownloadSourceModel::state);
  t.Field("progress", &DownloadSourceModel::progress);
  // Script functions: onComplete() and onUpdateProgress(progress).
  t.Property(
      "onComplete", [](const DownloadSourceModel& m) { return m.onComplete != nullptr; },
      [](DownloadSourceModel& m, ValueFunction f) {
        // An empty script function becomes a null callback, so the getter reports false again.
        // Otherwise the lambda keeps its own copy of `f` and calls it with no arguments.
        m.onComplete = f ? std::function<void()>([f] { f(std::span<const Value>()); }) : nullptr;
      });
  t.Property(
      "onUpdateProgress", [](const DownloadSourceModel& m) { return m.onUpdateProgress != nullptr; },
      [](DownloadSourceModel& m, ValueFunction f) {
        m.onUpdateProgress = f ? std::function<void(float)>([f](float progress) {
          // The span only points at this local value, so the argument is valid just for the length
          // of the call.
          const Value argument(static_cast<double>(progress));
          f(std::span<const Value>(&argument, 1));
        })
                               : nullptr;
      });
  t.Method("DownloadState", &DownloadSourceModel::DownloadState);
  t.Method("DownloadNames", &DownloadSourceModel::DownloadNames);
  t.Property("downloadCount", [](const DownloadSourceModel& m) { return static_cast<std::int64_t>(m.download.size()); });
}

bool DownloadSourceModel::FileMap::Add(const std::string& name, SourceDownloadState state) {
  // The index is the size before the push, so the map is filled first. A duplicate name changes
  // nothing, not even the stored state.
  if (!m_index.emplace(name, m_entries.size()).second) return false;
  m_entries.push_back(Entry{name, state});
  // Grows only if all earlier entries are Complete: with prefix 3 and a fourth entry added, 3 + 1
  // == 4 holds and the prefix becomes 4.
  if (state == SourceDownloadState::Complete && m_completePrefix + 1 == m_entries.size()) ++m_completePrefix;
  return true;
}

std::size_t DownloadSourceModel::FileMap::IndexOf(std::string_view name) const {
  auto found = m_index.find(std::string(name));
  return found == m_index.end() ? m_entries.size() : found->second;
}

const DownloadSourceModel::Entry* DownloadSourceModel::FileMap::Find(std::string_view name) const {
  const std::size_t index = IndexOf(name);
  return index < m_entries.size() ? &m_entries[index] : nullptr;
}

void DownloadSourceModel::FileMap::SetState(std::size_t index, SourceDownloadState state) {
  if (index >= m_entries.size()) return;
  m_entries[index].state = state;
  if (state != SourceDownloadState::Complete) {
    // Reopening index 1 pulls a prefix of 4 back to 1; an index at or past the prefix leaves it
    // alone.
    m_completePrefix = std::min(m_completePrefix, index);
    return;
  }
  // Finishing the file at the prefix can join it to later ones already done: for Complete,
  // Downloading, Complete, finishing index 1 moves the prefix from 1 to 3.
  while (m_completePrefix < m_entries.size() && m_entries[m_completePrefix].state == SourceDownloadState::Complete)
    ++m_completePrefix;
}

bool DownloadSourceModel::FileMap::SetState(std::string_view name, SourceDownloadState state) {
  const std::size_t index = IndexOf(name);
  if (index >= m_entries.size()) return false;
  SetState(index, state);
  return true;
}

void DownloadSourceModel::FileMap::Clear() {
  // All three are reset together, since a stale index or prefix would point past the emptied
  // vector.
  m_entries.clear();
  m_index.clear();
  m_completePrefix = 0;
}

SourceDownloadState DownloadSourceModel::DownloadState(const std::string& name) const {
  const Entry* entry = download.Find(name);
  return entry ? entry->state : SourceDownloadState::None;
}

std::vector<std::string> DownloadSourceModel::DownloadNames() const {
  std::vector<std::string> names;
  names.reserve(download.size());
  for (const Entry& entry : download.entries()) names.push_back(entry.name);
  return names;
}

}  // namespace sandtray
