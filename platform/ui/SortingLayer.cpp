/*
 * Keeps an ordered list of layer names in one function-local table, where a name's index is its
 * sorting value. Access goes through Table(), which first restores the default list if the engine
 * run has changed. Changes to the list are reported to GraphicRegistry.
 */
#include "platform/ui/SortingLayer.h"

#include <algorithm>
#include <cstdint>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/GraphicRegistry.h"

namespace sandtray {
namespace {

struct LayerTable {
  std::vector<std::string> names{SortingLayer::kDefault};
  std::uint64_t run = 0;  // the engine run the table was set in
};

// The table of the current engine run: the single Default layer again once an engine started
// or stopped.
std::vector<std::string>& Table() {
  static LayerTable table;
  const std::uint64_t run = Engine::runGeneration();
  // The reset is lazy: it happens at the first access in a new run, not at the moment the engine
  // starts or stops.
  if (table.run != run) {
    table.run = run;
    // A table that already holds just the default is left alone, so no change is reported for it.
    if (table.names != std::vector<std::string>{SortingLayer::kDefault}) {
      table.names = {SortingLayer::kDefault};
      GraphicRegistry::MarkChanged();
    }
  }
  return table.names;
}

}  // namespace

const std::vector<std::string>& SortingLayer::layers() { return Table(); }

bool SortingLayer::Exists(std::string_view name) {
  auto& t = Table();
  return std::find(t.begin(), t.end(), name) != t.end();
}

int SortingLayer::ValueOf(std::string_view name) {
  auto& t = Table();
  auto it = std::find(t.begin(), t.end(), name);
  // This second search succeeds because SetLayers insists on Default, Add only appends and Reset
  // restores it. Default need not be first: with {"Back", "Default"} an unknown name yields 1.
  if (it == t.end()) it = std::find(t.begin(), t.end(), kDefault);
  return static_cast<int>(it - t.begin());
}

bool SortingLayer::Add(const std::string& name) {
  if (name.empty()) {
    Debug::LogError("SortingLayer::Add: a sorting layer needs a name");
    return false;
  }
  if (Exists(name)) {
    Debug::LogError("SortingLayer::Add: there is already a sorting layer named '" + name + "'");
    return false;
  }
  // Appending leaves the values of the existing layers as they were.
  Table().push_back(name);
  GraphicRegistry::MarkChanged();
  return true;
}

bool SortingLayer::SetLayers(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) {
      Debug::LogError("SortingLayer::SetLayers: entry " + std::to_string(i) + " has no name");
      return false;
    }
    // Searches only the entries before i, so a hit means a repeat. For {"A", "Default", "A"}, i =
    // 2 finds index 0 and the list is refused.
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
        names.begin() + static_cast<std::ptrdiff_t>(i)) {
      Debug::LogError("SortingLayer::SetLayers: the name '" + names[i] + "' is listed twice");
      return false;
    }
  }
  if (std::find(names.begin(), names.end(), kDefault) == names.end()) {
    Debug::LogError("SortingLayer::SetLayers: the layers must include \"Default\"");
    return false;
  }
  // Assigned only after every check has passed, so a refused list leaves the table untouched.
  Table() = names;
  GraphicRegistry::MarkChanged();
  return true;
}

void SortingLayer::Reset() {
  Table() = {kDefault};
  GraphicRegistry::MarkChanged();
}

}  // namespace sandtray
