#pragma once

#include <string>

#include <glm/vec2.hpp>

#include "platform/scene/Behaviour.h"

namespace sandtray {

class RectTransform;

// How a canvas is placed. The headless engine lays out screen-space canvases (overlay and
// camera) over the whole screen; world-space canvases are neither laid out nor ray cast.
enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// The area user-interface graphics are laid out, drawn and hit in.
//
// A root canvas (one with no enabled canvas above it) drives its RectTransform to cover the
// screen: its size is the screen size divided by the scale factor (the screen in interface
// units), its pivot the centre, placed so that world units are screen pixels. A nested canvas
// is laid out by its RectTransform like any other object, and draws with its parent's sorting
// unless it overrides it. Canvases sort by sorting layer, then sorting order, then hierarchy
// order (later in front). Main thread only.
class Canvas final : public Behaviour {
  SANDTRAY_TYPE(Canvas, Behaviour)

 public:
  Canvas() = default;

  void OnEnable() override;
  void OnDisable() override;

  RenderMode renderMode() const { return m_render_mode; }
  void SetRenderMode(RenderMode mode);
  bool overrideSorting() const { return m_override_sorting; }
  void SetOverrideSorting(bool value);
  // The name as set; a name that is not a sorting layer logs an error and sorts as "Default".
  const std::string& sortingLayerName() const { return m_sorting_layer_name; }
  void SetSortingLayerName(const std::string& name);
  int sortingOrder() const { return m_sorting_order; }
  void SetSortingOrder(int order);
  // Screen pixels per interface unit on a root canvas. Positive; other values are refused
  // with an error.
  float scaleFactor() const { return m_scale_factor; }
  void SetScaleFactor(float factor);

  // Hierarchy.
  bool isRootCanvas() const { return parentCanvas() == nullptr; }
  // The nearest enabled canvas above this one, or null.
  Canvas* parentCanvas() const;
  Canvas* rootCanvas() const;
  // The canvas whose sorting this one draws with: itself when it is a root or overrides its
  // sorting, else its parent's.
  const Canvas* sortingCanvas() const;
  int effectiveSortingOrder() const { return sortingCanvas()->m_sorting_order; }
  int effectiveSortingLayerValue() const;

  RectTransform* rectTransform() const;

  // Drives every enabled root canvas's RectTransform to the screen and builds the meshes of
  // graphics marked dirty. Runs every frame at the end of the frame; call it to see the result
  // of changes made since.
  static void ForceUpdateCanvases();
  // Drives this canvas's RectTransform to the screen when it is a root canvas (only the values
  // that differ are written).
  void ApplyRootLayout();

 private:
  RenderMode m_render_mode = RenderMode::ScreenSpaceOverlay;
  bool m_override_sorting = false;
  std::string m_sorting_layer_name = "Default";
  int m_sorting_order = 0;
  float m_scale_factor = 1.0f;
};

}  // namespace sandtray
