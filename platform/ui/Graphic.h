#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Color.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/VertexHelper.h"

namespace sandtray {

class Canvas;

// Something drawn on a canvas, and what the pointer hits.
//
// The mesh is built on request: marking the vertices dirty queues the graphic, and the mesh is
// rebuilt (OnPopulateMesh, then the helper fills it) at the end of the frame, or when mesh()
// is read while it is dirty or the rectangle changed size. The default mesh is the rectangle as
// one quad: corners bottom left, top left, top right, bottom right, texture coordinates 0..1,
// two triangles (0, 1, 2) and (2, 3, 0). An exception from OnPopulateMesh is logged and the
// previous mesh stays.
//
// A graphic belongs to the nearest enabled canvas at or above its object, and is hit by ray
// casts when it is a raycast target, that canvas has an enabled GraphicRaycaster, and the
// canvas groups above it block ray casts.
class Graphic : public Behaviour {
  SANDTRAY_TYPE(Graphic, Behaviour)

 public:
  Graphic() = default;

  void OnEnable() override;
  void OnDisable() override;

  const Color& color() const { return m_color; }
  void SetColor(const Color& color);
  // The colour's alpha (what alpha tweens drive).
  float alpha() const { return m_color.a; }
  void SetAlpha(float alpha);
  bool raycastTarget() const { return m_raycast_target; }
  void SetRaycastTarget(bool value) { m_raycast_target = value; }

  // Dirty marking.
  void SetVerticesDirty();
  void SetMaterialDirty() { m_material_dirty = true; }
  void SetLayoutDirty() { m_layout_dirty = true; }
  void SetAllDirty();
  bool verticesDirty() const { return m_vertices_dirty; }
  bool materialDirty() const { return m_material_dirty; }
  bool layoutDirty() const { return m_layout_dirty; }

  // The mesh, rebuilt first when it is out of date.
  const UIMesh& mesh();
  // Builds the mesh now and clears the dirty marks.
  void Rebuild();

  RectTransform* rectTransform() const { return gameObject() ? gameObject()->rectTransform() : nullptr; }
  // The nearest enabled canvas at or above this object, or null.
  Canvas* canvas() const;

 protected:
  // Fills `vh` with the graphic's vertices and triangles (local space, relative to the pivot).
  virtual void OnPopulateMesh(VertexHelper& vh);
  // The rectangle OnPopulateMesh draws in (local space); empty without a RectTransform.
  Rect GetPixelAdjustedRect() const;

 private:
  friend class GraphicRegistry;

  Color m_color = Color::White();
  bool m_raycast_target = true;
  bool m_vertices_dirty = true;
  bool m_material_dirty = true;
  bool m_layout_dirty = true;
  bool m_queued = false;  // in the end-of-frame rebuild queue
  UIMesh m_mesh;
  Rect m_built_rect;
};

}  // namespace sandtray
