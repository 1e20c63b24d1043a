#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "module/resources/AssetBundleData.h"
#include "module/resources/AssetBundleDataNameIndex.h"

namespace sandtray {

// Full name → record, as a map that is filled once and then looked up: the entries live in one
// vector in insertion order (iteration follows it), and an open-addressing table of 8-byte slots
// (32 bits of the hash code, the entry's index) finds them. Inserting costs no allocation of its
// own, and destroying the map walks one array. Entries are never removed one by one; an entry's
// index stays valid until clear(), its address only until the next insertion. Keys are views:
// their characters must outlive the map.
class AssetBundleDataRecordMap {
 public:
  using key_type = std::string_view;
  using mapped_type = std::shared_ptr<AssetBundleData>;
  using value_type = std::pair<const std::string_view, std::shared_ptr<AssetBundleData>>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;
  using size_type = std::size_t;

  size_type size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  iterator begin() { return m_entries.begin(); }
  iterator end() { return m_entries.end(); }
  const_iterator begin() const { return m_entries.begin(); }
  const_iterator end() const { return m_entries.end(); }
  const_iterator cbegin() const { return m_entries.cbegin(); }
  const_iterator cend() const { return m_entries.cend(); }

  iterator find(std::string_view key) {
    return m_entries.begin() + static_cast<std::ptrdiff_t>(FindIndex(AssetBundleNameHash::Hash(key), key));
  }
  const_iterator find(std::string_view key) const {
    return m_entries.begin() + static_cast<std::ptrdiff_t>(FindIndex(AssetBundleNameHash::Hash(key), key));
  }
  bool contains(std::string_view key) const { return find(key) != end(); }

  // Stores `value` under `key` unless the key is present; as std::unordered_map::try_emplace.
  std::pair<iterator, bool> try_emplace(std::string_view key, mapped_type value) {
    auto [index, inserted] = Emplace(AssetBundleNameHash::Hash(key), key, std::move(value));
    return {m_entries.begin() + static_cast<std::ptrdiff_t>(index), inserted};
  }

  // As try_emplace with `hash` = AssetBundleNameHash::Hash(key) computed by the caller; returns
  // the entry's index.
  std::pair<std::size_t, bool> Emplace(std::uint64_t hash, std::string_view key, mapped_type&& value) {
    if ((m_entries.size() + 1) * 2 > m_slots.size()) Rehash(std::max<std::size_t>(m_slots.size() * 2, 32));
    const std::size_t mask = m_slots.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = m_slots[i];
      if (slot.index == 0) {
        m_entries.emplace_back(key, std::move(value));
        slot = Slot{tag, static_cast<std::uint32_t>(m_entries.size())};
        return {m_entries.size() - 1, true};
      }
      if (slot.tag == tag && m_entries[slot.index - 1].first == key) return {slot.index - 1, false};
    }
  }

  // Asks the processor for the slot `hash` starts at, ahead of an Emplace or a find with it.
  void Prefetch(std::uint64_t hash) const {
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
  }

  value_type& entry(std::size_t index) { return m_entries[index]; }
  const value_type& entry(std::size_t index) const { return m_entries[index]; }

  // Room for `count` entries without growing.
  void reserve(std::size_t count) {
    m_entries.reserve(count);
    const std::size_t wanted = std::bit_ceil(count * 2 + 32);
    if (wanted > m_slots.size()) Rehash(wanted);
  }

  void clear() {
    m_entries.clear();
    m_slots.clear();
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    // The entry's index + 1; 0 marks an empty slot.
    std::uint32_t index = 0;
  };

  // The entry's index, or size() when absent.
  std::size_t FindIndex(std::uint64_t hash, std::string_view key) const {
    if (m_slots.empty()) return m_entries.size();
    const std::size_t mask = m_slots.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = m_slots[i];
      if (slot.index == 0) return m_entries.size();
      if (slot.tag == tag && m_entries[slot.index - 1].first == key) return slot.index - 1;
    }
  }

  void Rehash(std::size_t capacity) {
    std::vector<Slot> slots(capacity);
    const std::size_t mask = capacity - 1;
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
      const std::uint64_t hash = AssetBundleNameHash::Hash(m_entries[e].first);
      std::size_t i = hash & mask;
      while (slots[i].index) i = (i + 1) & mask;
      slots[i] = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(e + 1)};
    }
    m_slots.swap(slots);
  }

  std::vector<value_type> m_entries;
  std::vector<Slot> m_slots;
};

}  // namespace sandtray
