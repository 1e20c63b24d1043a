/*
 * Makes a canvas hittable: enabling or disabling the raycaster marks the shared hit list stale,
 * and its ray cast is the registry's, limited to targets that name this raycaster.
 */
#include "platform/ui/GraphicRaycaster.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRegistry.h"

namespace sandtray {

SANDTRAY_REGISTER(GraphicRaycaster) {
  t.Field("ignoreReversedGraphics", &GraphicRaycaster::m_ignore_reversed_graphics);
  t.Field("blockingObjects", &GraphicRaycaster::m_blocking_objects);
}

void GraphicRaycaster::OnEnable() { GraphicRegistry::MarkChanged(); }
void GraphicRaycaster::OnDisable() { GraphicRegistry::MarkChanged(); }

// Passing `this` leaves out the hits of other canvases' raycasters.
void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
  GraphicRegistry::Raycast(eventData.position, results, this);
}

Canvas* GraphicRaycaster::canvas() const { return gameObject() ? gameObject()->GetComponent<Canvas>() : nullptr; }

}  // namespace sandtray
