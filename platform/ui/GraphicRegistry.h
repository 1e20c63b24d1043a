#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/ui/RaycastResult.h"

namespace sandtray {

class Canvas;
class Graphic;
class GraphicRaycaster;

// The toolkit's shared state: the enabled canvases, the graphics waiting for a mesh rebuild,
// and the hit list that ray casts scan.
//
// The hit list holds every graphic that can be hit (enabled, on an enabled canvas of a
// screen-space root that has a raycaster), front to back, with its rectangle on the screen. It
// is rebuilt only when something it depends on changed since it was built: a canvas, graphic,
// raycaster or canvas group enabled or disabled, a canvas's sorting changed, the sorting layers,
// the screen size, or any rectangle layout or hierarchy change (Transform::rectLayoutVersion).
// Flags that can change at any time without notice (a graphic's raycastTarget, a group's
// blocksRaycasts, a raycaster's ignoreReversedGraphics) are read live for the graphics under
// the pointer. So a ray cast in a frame where nothing moved is one scan of the rectangles.
//
// Objects under a canvas are expected to have RectTransforms; a plain Transform between a
// canvas and its graphics is laid out, but its own moves do not mark the hit list stale.
// Main thread only.
class GraphicRegistry {
 public:
  // Marks the hit list stale.
  static void MarkChanged();

  static void AddCanvas(Canvas* canvas);
  static void RemoveCanvas(Canvas* canvas);
  // Enabled canvases, in the order they were enabled.
  static const std::vector<Canvas*>& canvases();

  // Queues a graphic for the end-of-frame mesh rebuild.
  static void QueueRebuild(Graphic* graphic);
  static void RebuildDirtyMeshes();

  // Appends the graphics under `screen_position` to `results`, front to back: canvases by
  // sorting layer, then sorting order, then hierarchy order; within a canvas later in the
  // hierarchy in front. With `only`, just those hit through that raycaster.
  static void Raycast(const glm::vec2& screen_position, std::vector<RaycastResult>& results,
                      const GraphicRaycaster* only = nullptr);
  // Brings the hit list up to date (root canvases laid out first).
  static void Refresh();

  // What the hit list depends on that Refresh watches (registrations, layout, the screen): two
  // equal stamps mean a cast in between would have used the same list.
  struct Stamp {
    std::uint64_t version = 0, layout = 0, screen = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  static Stamp CurrentStamp();

  // Diagnostics: how many times the hit list was built, and how many graphics it holds.
  static std::uint64_t buildCount();
  static std::size_t targetCount();
};

}  // namespace sandtray
