#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace sandtray {

class RectTransform;

// Screen and rectangle conversions for screen-space canvases, where world units are screen
// pixels (a root canvas is laid out that way) and the viewer looks along +z.
class RectTransformUtility {
 public:
  // Where the pointer's ray meets the rectangle's plane, in world space. False when the plane
  // is edge-on to the viewer.
  static bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, const glm::vec2& screen, glm::vec3& world);
  // The same point in the rectangle's local space (relative to its pivot).
  static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, const glm::vec2& screen, glm::vec2& local);
  // True when the screen point lies inside the rectangle (edges included).
  static bool RectangleContainsScreenPoint(const RectTransform& rect, const glm::vec2& screen);
  static glm::vec2 WorldToScreenPoint(const glm::vec3& world) { return {world.x, world.y}; }
};

}  // namespace sandtray
