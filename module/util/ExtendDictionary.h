#pragma once

#include <utility>

namespace sandtray {

// Chainable insertion helpers for std::map, std::unordered_map and maps with the same interface.
class ExtendDictionary {
 public:
  // Adds the pair only when `key` is absent; an existing value is kept. Returns `dict`.
  template <class Map, class K, class V>
  static Map& TryAdd(Map& dict, K&& key, V&& value) {
    dict.try_emplace(std::forward<K>(key), std::forward<V>(value));
    return dict;
  }

  // Adds the pair, or replaces the value of an existing `key`. Returns `dict`.
  template <class Map, class K, class V>
  static Map& AddOrReplace(Map& dict, K&& key, V&& value) {
    dict.insert_or_assign(std::forward<K>(key), std::forward<V>(value));
    return dict;
  }
};

}  // namespace sandtray
