#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>


namespace sandtray {

// Hash for maps keyed by string_view that are looked up with any string type: eight bytes a
// step, each folded in with a 64×64→128-bit multiply. Deliberately not noexcept: libstdc++ then
// keeps each node's hash code, so a lookup compares codes before it compares names (a key's
// characters live in another allocation) and growing the table does not hash every key again.
struct AssetBundleNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return Hash(s); }

  static std::size_t Hash(std::string_view s) noexcept {
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t h = 0x243F6A8885A308D3ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      h = Fold(h ^ word);
    }
    if (n > 0) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, n);
      h = Fold(h ^ word);
    }
    return static_cast<std::size_t>(Fold(h));
  }

 private:
  static std::uint64_t Fold(std::uint64_t x) noexcept {
    const unsigned __int128 product =
        static_cast<unsigned __int128>(x ^ 0xA0761D6478BD642Full) * 0xE7037ED1A0B428DBull;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  }
};

// Name → pointer, open addressing with linear probing over one array of slots that hold the
// hash code, the key's view and the value: a lookup touches one slot (rarely the next) and the
// key's characters only when the codes match. Keys are views: their characters must outlive the
// index. Values are non-null pointers; entries are never removed one by one.
template <typename T>
class AssetBundleDataNameIndex {
 public:
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

  // Room for `count` entries without growing.
  void reserve(std::size_t count) {
    const std::size_t wanted = std::bit_ceil(count + count / 2 + 16);
    if (wanted > m_slots.size()) Rehash(wanted);
  }

  void clear() {
    m_slots.clear();
    m_size = 0;
  }

  // The value under `key`, or null.
  T* find(std::string_view key) const {
    if (m_slots.empty()) return nullptr;
    const std::uint64_t hash = AssetBundleNameHash::Hash(key);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = m_slots[i];
      if (!slot.value) return nullptr;
      if (slot.hash == hash && slot.size == key.size() && std::string_view(slot.data, slot.size) == key)
        return slot.value;
    }
  }

  // Stores `value` under `key` unless the key is present; returns the value the key has now.
  T* try_emplace(std::string_view key, T* value) { return try_emplace(AssetBundleNameHash::Hash(key), key, value); }

  // As try_emplace(key, value) with `hash` = AssetBundleNameHash::Hash(key) computed by the caller.
  T* try_emplace(std::uint64_t hash, std::string_view key, T* value) {
    if ((m_size + 1) * 4 > m_slots.size() * 3) Rehash(m_slots.empty() ? 64 : m_slots.size() * 2);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = m_slots[i];
      if (!slot.value) {
        slot = Slot{hash, key.data(), key.size(), value};
        ++m_size;
        return value;
      }
      if (slot.hash == hash && slot.size == key.size() && std::string_view(slot.data, slot.size) == key)
        return slot.value;
    }
  }

  // Asks the processor for the slot `hash` starts at, ahead of a try_emplace or find with it.
  void Prefetch(std::uint64_t hash) const {
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
  }

  // Calls f(key, value) for every entry, in no particular order.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Slot& slot : m_slots)
      if (slot.value) f(std::string_view(slot.data, slot.size), slot.value);
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    const char* data = nullptr;
    std::size_t size = 0;
    T* value = nullptr;
  };

  void Rehash(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
      if (!slot.value) continue;
      std::size_t i = slot.hash & mask;
      while (m_slots[i].value) i = (i + 1) & mask;
      m_slots[i] = slot;
    }
  }

  std::vector<Slot> m_slots;
  std::size_t m_size = 0;
};

}  // namespace sandtray
