#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sandtray {

// Which pairs of the 32 layers collide with each other (every pair at start); symmetric.
class LayerMatrix {
 public:
  LayerMatrix() { std::fill(std::begin(m_masks), std::end(m_masks), 0xFFFFFFFFu); }

  // Refused with std::out_of_range for a layer outside 0 … 31.
  void Set(int a, int b, bool collide) {
    if (a < 0 || a > 31 || b < 0 || b > 31)
      throw std::out_of_range("layers are 0 … 31, not " + std::to_string(a) + " and " + std::to_string(b));
    if (collide) {
      m_masks[a] |= 1u << b;
      m_masks[b] |= 1u << a;
    } else {
      m_masks[a] &= ~(1u << b);
      m_masks[b] &= ~(1u << a);
    }
  }
  // True for layers outside 0 … 31.
  bool Collide(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return true;
    return (m_masks[a] >> b) & 1u;
  }

 private:
  std::uint32_t m_masks[32];
};

}  // namespace sandtray
