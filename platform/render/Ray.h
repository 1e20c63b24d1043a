#pragma once

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace sandtray {

// A half-line from `origin` along `direction` (kept normalised; a zero direction stays zero).
// Plain data, so that ray casts of any engine part can take it.
struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};

  Ray() = default;
  Ray(const glm::vec3& from, const glm::vec3& towards)
      : origin(from), direction(glm::dot(towards, towards) > 0.0f ? glm::normalize(towards) : towards) {}

  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// An axis-aligned box given by its centre and half size.
struct Bounds {
  glm::vec3 center{0.0f};
  glm::vec3 extents{0.0f};

  glm::vec3 size() const { return extents * 2.0f; }
  glm::vec3 min() const { return center - extents; }
  glm::vec3 max() const { return center + extents; }
  static Bounds FromMinMax(const glm::vec3& lo, const glm::vec3& hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
  bool Contains(const glm::vec3& p) const {
    const glm::vec3 lo = min(), hi = max();
    return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
  }
};

}  // namespace sandtray
