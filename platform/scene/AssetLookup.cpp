/*
 * Keeps one process-wide list of asset lookups and asks them newest first until one returns an
 * object.
 */
#include "platform/scene/AssetLookup.h"

#include <vector>

namespace sandtray {
namespace {

struct Entry {
  int token;
  AssetLookup lookup;
};

// Built on first use, so adding a lookup during static initialisation finds a constructed list.
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}
int g_next_token = 1;

}  // namespace

int AssetLookups::Add(AssetLookup lookup) {
  int token = g_next_token++;
  Entries().push_back({token, std::move(lookup)});
  return token;
}

// A token that is not in the list removes nothing.
void AssetLookups::Remove(int token) {
  std::erase_if(Entries(), [token](const Entry& e) { return e.token == token; });
}

Object* AssetLookups::Find(std::string_view name, const TypeInfo& wanted) {
  auto entries = Entries();  // a lookup may add or remove lookups
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (Object* found = it->lookup(name, wanted)) return found;
  return nullptr;
}

}  // namespace sandtray
