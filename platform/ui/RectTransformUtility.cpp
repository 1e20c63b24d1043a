/*
 * Runs a line along z through a screen point to a rectangle's plane, then takes the hit into local
 * space and tests it against the rectangle. Each step builds on the one before, so a plane without
 * a usable hit makes all three return false, with the output left unwritten.
 */
#include "platform/ui/RectTransformUtility.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "platform/scene/RectTransform.h"

namespace sandtray {

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect, const glm::vec2& screen,
                                                              glm::vec3& world) {
  glm::mat4 m = rect.localToWorldMatrix();
  glm::vec3 origin(m[3]);
  glm::vec3 normal = glm::cross(glm::vec3(m[0]), glm::vec3(m[1]));
  float length = glm::length(normal);
  // The negated test also catches a NaN length, and scaling the limit by length makes it depend on
  // tilt, not size.
  if (!(length > 0.0f) || std::fabs(normal.z) < 1e-6f * length) return false;
  float z = origin.z - (normal.x * (screen.x - origin.x) + normal.y * (screen.y - origin.y)) / normal.z;
  world = {screen.x, screen.y, z};
  return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, const glm::vec2& screen,
                                                              glm::vec2& local) {
  glm::vec3 world;
  if (!ScreenPointToWorldPointInRectangle(rect, screen, world)) return false;
  glm::vec3 p = rect.InverseTransformPoint(world);
  local = {p.x, p.y};
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, const glm::vec2& screen) {
  glm::vec2 local;
  return ScreenPointToLocalPointInRectangle(rect, screen, local) && rect.rect().Contains(local);
}

}  // namespace sandtray
