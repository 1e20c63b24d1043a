/*
 * Keeps a graphic's mesh in step with its colour and rectangle while building it as rarely as
 * possible. Changes only mark it dirty and queue it once; the registry's end-of-frame pass or a
 * read of the mesh does the building and clears the marks. Enabling and disabling also make the
 * registry's hit list stale.
 */
#include "platform/ui/Graphic.h"

#include <cmath>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRegistry.h"

namespace sandtray {

SANDTRAY_REGISTER(Graphic) {
  t.Field("color", &Graphic::m_color);
  t.Field("raycastTarget", &Graphic::m_raycast_target);
  // Scripts go through the setters, which mark the graphic for rebuilding.
  t.Property("color", &Graphic::color, &Graphic::SetColor);
  t.Property("raycastTarget", &Graphic::raycastTarget, &Graphic::SetRaycastTarget);
  t.Property("rectTransform", &Graphic::rectTransform);
  t.Property("canvas", &Graphic::canvas);
}

void Graphic::OnEnable() {
  GraphicRegistry::MarkChanged();
  SetAllDirty();
}

void Graphic::OnDisable() { GraphicRegistry::MarkChanged(); }

void Graphic::SetColor(const Color& color) {
  if (m_color == color) return;
  m_color = color;
  SetVerticesDirty();
}

void Graphic::SetAlpha(float alpha) {
  if (std::isnan(alpha)) {
    Debug::LogError("Graphic on '" + (gameObject() ? gameObject()->name() : std::string("?")) +
                    "': alpha is not a number; it stays " + std::to_string(m_color.a));
    return;
  }
  Color c = m_color;
  c.a = alpha;
  SetColor(c);
}

// m_queued keeps the graphic to one queue entry however often it changes in a frame. A disabled
// graphic only keeps its mark; OnEnable marks it again and can then queue it.
void Graphic::SetVerticesDirty() {
  m_vertices_dirty = true;
  if (!m_queued && isActiveAndEnabled()) {
    m_queued = true;
    GraphicRegistry::QueueRebuild(this);
  }
}

void Graphic::SetAllDirty() {
  SetLayoutDirty();
  SetMaterialDirty();
  SetVerticesDirty();
}

const UIMesh& Graphic::mesh() {
  RectTransform* rt = rectTransform();
  if (m_vertices_dirty || (rt && rt->rect() != m_built_rect)) Rebuild();
  return m_mesh;
}

void Graphic::Rebuild() {
  VertexHelper vh;
  UIMesh built;
  bool ok = Engine::Guard("OnPopulateMesh", this, [&] {
    OnPopulateMesh(vh);
    vh.FillMesh(built);
  });
  // The helper fills a local mesh, so an exception halfway leaves m_mesh whole. The marks are
  // cleared even then, so a failing graphic is not retried until it is marked again or its
  // rectangle changes.
  if (ok) m_mesh = std::move(built);
  RectTransform* rt = rectTransform();
  m_built_rect = rt ? rt->rect() : Rect{};
  m_vertices_dirty = false;
  m_material_dirty = false;
  m_layout_dirty = false;
}

Rect Graphic::GetPixelAdjustedRect() const {
  RectTransform* rt = rectTransform();
  return rt ? rt->rect() : Rect{};
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  Rect r = GetPixelAdjustedRect();
  vh.AddQuad(r, m_color);
}

Canvas* Graphic::canvas() const {
  if (!gameObject()) return nullptr;
  for (Transform* t = transform(); t; t = t->parent())
    for (Canvas* c : t->gameObject()->GetComponents<Canvas>())
      if (c->isActiveAndEnabled()) return c;
  return nullptr;
}

}  // namespace sandtray
