#pragma once

#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/ui/PointerEventData.h"
#include "platform/ui/RaycastResult.h"

namespace sandtray {

class Canvas;

// What may block user-interface ray casts besides graphics: nothing (the headless engine has
// no physics scene to consult).
enum class BlockingObjects { None = 0 };

// Lets the pointer hit the graphics of the canvas on its object. Graphics of a nested canvas
// are hit only when that canvas has a raycaster of its own.
//
// A graphic is seen from behind when its forward axis points away from the viewer (a turn of
// more than 90 degrees about x or y); such graphics are hit only when ignoreReversedGraphics is
// false.
class GraphicRaycaster final : public Behaviour {
  SANDTRAY_TYPE(GraphicRaycaster, Behaviour)

 public:
  GraphicRaycaster() = default;

  void OnEnable() override;
  void OnDisable() override;

  bool ignoreReversedGraphics() const { return m_ignore_reversed_graphics; }
  void SetIgnoreReversedGraphics(bool value) { m_ignore_reversed_graphics = value; }
  BlockingObjects blockingObjects() const { return m_blocking_objects; }

  // Appends the graphics of this raycaster's canvas under the pointer, front to back.
  void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) const;
  // The canvas on this object, or null.
  Canvas* canvas() const;

 private:
  bool m_ignore_reversed_graphics = true;
  BlockingObjects m_blocking_objects = BlockingObjects::None;
};

}  // namespace sandtray
