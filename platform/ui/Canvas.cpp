/*
 * Fits root canvases to the screen and works out which canvas decides the sorting of a nested one.
 * An enabled canvas is listed in GraphicRegistry, and setters that affect drawing or hit order
 * mark that registry changed. Parent, root and sorting canvases are not cached: each query walks
 * up the hierarchy, so enabling, disabling or moving a canvas takes effect at the next call.
 * ForceUpdateCanvases then applies the layout and rebuilds the meshes.
 */
#include "platform/ui/Canvas.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/GraphicRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SortingLayer.h"

namespace sandtray {

SANDTRAY_REGISTER(Canvas) {
  t.Field("renderMode", &Canvas::m_render_mode);
  t.Field("overrideSorting", &Canvas::m_override_sorting);
  // Goes through the setter, unlike the fields bound straight to members, so a loaded name is
  // checked against the sorting layers; scaleFactor below does the same to keep out values that
  // are not positive.
  t.Field<std::string>(
      "sortingLayerName", [](const Canvas& c) { return c.m_sorting_layer_name; },
      [](Canvas& c, const std::string& v) { c.SetSortingLayerName(v); });
  t.Field("sortingOrder", &Canvas::m_sorting_order);
  t.Field<float>(
      "scaleFactor", [](const Canvas& c) { return c.m_scale_factor; },
      [](Canvas& c, float v) { c.SetScaleFactor(v); });
  using R = RenderMode;
  t.Enum<R>("RenderMode", {{"ScreenSpaceOverlay", R::ScreenSpaceOverlay}, {"ScreenSpaceCamera", R::ScreenSpaceCamera},
                           {"WorldSpace", R::WorldSpace}});
  t.Property("renderMode", &Canvas::renderMode, &Canvas::SetRenderMode);
  t.Property("overrideSorting", &Canvas::overrideSorting, &Canvas::SetOverrideSorting);
  t.Property("sortingLayerName", &Canvas::sortingLayerName, &Canvas::SetSortingLayerName);
  t.Property("sortingOrder", &Canvas::sortingOrder, &Canvas::SetSortingOrder);
  t.Property("scaleFactor", &Canvas::scaleFactor, &Canvas::SetScaleFactor);
  t.Property("isRootCanvas", &Canvas::isRootCanvas);
  t.Property("rootCanvas", &Canvas::rootCanvas);
  t.StaticMethod("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases);
}

namespace {

std::string Where(const Canvas& canvas) {
  return "Canvas on '" + (canvas.gameObject() ? canvas.transform()->GetFullHierarchy() : std::string("?")) + "'";
}

// The tolerance is relative to b, with a floor: 0.001 for values up to 1, but 1.92 around 1920.
// Pass the wanted value as b.
bool Near(float a, float b) { return std::fabs(a - b) <= 1e-3f * std::max(1.0f, std::fabs(b)); }
bool Near(const glm::vec2& a, const glm::vec2& b) { return Near(a.x, b.x) && Near(a.y, b.y); }
bool Near(const glm::vec3& a, const glm::vec3& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }

}  // namespace

void Canvas::OnEnable() {
  GraphicRegistry::AddCanvas(this);
  if (m_render_mode == RenderMode::WorldSpace)
    Debug::LogWarning(Where(*this) + ": world-space canvases are not laid out or ray cast by the headless engine");
  ApplyRootLayout();
}

void Canvas::OnDisable() { GraphicRegistry::RemoveCanvas(this); }

void Canvas::SetRenderMode(RenderMode mode) {
  if (m_render_mode == mode) return;
  m_render_mode = mode;
  GraphicRegistry::MarkChanged();
}

void Canvas::SetOverrideSorting(bool value) {
  if (m_override_sorting == value) return;
  m_override_sorting = value;
  GraphicRegistry::MarkChanged();
}

void Canvas::SetSortingLayerName(const std::string& name) {
  if (!SortingLayer::Exists(name))
    Debug::LogError(Where(*this) + ": there is no sorting layer named '" + name + "'; it sorts as \"Default\"");
  m_sorting_layer_name = name;
  GraphicRegistry::MarkChanged();
}

void Canvas::SetSortingOrder(int order) {
  if (m_sorting_order == order) return;
  m_sorting_order = order;
  GraphicRegistry::MarkChanged();
}

// ApplyRootLayout divides by the factor, so zero, negative, infinite and NaN values are stopped
// here and the old factor stays.
void Canvas::SetScaleFactor(float factor) {
  if (!std::isfinite(factor) || factor <= 0.0f) {
    Debug::LogError(Where(*this) + ": scale factor " + std::to_string(factor) + " is not positive; it stays " +
                    std::to_string(m_scale_factor));
    return;
  }
  if (m_scale_factor == factor) return;
  m_scale_factor = factor;
  GraphicRegistry::MarkChanged();
  ApplyRootLayout();
}

// Starts at the parent transform, so another canvas on the same object does not count. Disabled
// canvases are passed over and the search goes on above them.
Canvas* Canvas::parentCanvas() const {
  if (!gameObject()) return nullptr;
  for (Transform* t = transform()->parent(); t; t = t->parent()) {
    GameObject* go = t->gameObject();
    for (Canvas* c : go->GetComponents<Canvas>())
      if (c->isActiveAndEnabled()) return c;
  }
  return nullptr;
}

// Climbs one enabled canvas at a time and gives this canvas itself when there is none above.
Canvas* Canvas::rootCanvas() const {
  const Canvas* c = this;
  while (Canvas* parent = c->parentCanvas()) c = parent;
  return const_cast<Canvas*>(c);
}

// With A above B above C and no overrides, C sorts as A; once B overrides its sorting, C sorts as
// B, whatever A is set to.
const Canvas* Canvas::sortingCanvas() const {
  const Canvas* c = this;
  while (!c->m_override_sorting) {
    Canvas* parent = c->parentCanvas();
    if (!parent) break;
    c = parent;
  }
  return c;
}

int Canvas::effectiveSortingLayerValue() const { return SortingLayer::ValueOf(sortingCanvas()->m_sorting_layer_name); }

RectTransform* Canvas::rectTransform() const { return gameObject() ? gameObject()->rectTransform() : nullptr; }

// With a 1920x1080 screen and scale factor 2, the size becomes 960x540, the world scale 2 and the
// centre (960, 540, 0), so one interface unit covers two pixels. Values already close enough are
// not written again.
void Canvas::ApplyRootLayout() {
  RectTransform* rt = rectTransform();
  if (!rt || m_render_mode == RenderMode::WorldSpace || !isActiveAndEnabled() || !isRootCanvas()) return;
  const glm::vec2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  const glm::vec2 size = screen / m_scale_factor;
  // Both anchors sit at one point, so the size written below does not depend on a parent's size.
  if (rt->anchorMin() != glm::vec2(0.0f)) rt->SetAnchorMin(glm::vec2(0.0f));
  if (rt->anchorMax() != glm::vec2(0.0f)) rt->SetAnchorMax(glm::vec2(0.0f));
  if (rt->pivot() != glm::vec2(0.5f)) rt->SetPivot(glm::vec2(0.5f));
  if (!Near(rt->sizeDelta(), size)) rt->SetSizeDelta(size);
  Transform* parent = rt->parent();
  glm::vec3 parent_scale = parent ? parent->lossyScale() : glm::vec3(1.0f);
  // Cancels the parent's scale: wanting 2 under a parent scaled by 0.5 gives a local scale of 4. A
  // parent scale of zero cannot be cancelled, so the wanted value is used as it is instead of
  // dividing by zero.
  auto ratio = [](float want, float have) { return have != 0.0f ? want / have : want; };
  glm::vec3 scale(ratio(m_scale_factor, parent_scale.x), ratio(m_scale_factor, parent_scale.y),
                  ratio(m_scale_factor, parent_scale.z));
  if (!Near(rt->localScale(), scale)) rt->SetLocalScale(scale);
  glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
  // The absolute value matters because a quaternion and its negative are the same rotation;
  // without it, a dot product of -1 would cause a needless write.
  if (std::fabs(glm::dot(rt->rotation(), identity)) < 1.0f - 1e-6f) rt->SetRotation(identity);
  glm::vec3 centre(screen * 0.5f, 0.0f);
  if (!Near(rt->position(), centre)) rt->SetPosition(centre);
}

void Canvas::ForceUpdateCanvases() {
  // Layout comes before the meshes, so that they are built from the sizes just written.
  for (Canvas* canvas : GraphicRegistry::canvases()) canvas->ApplyRootLayout();
  GraphicRegistry::RebuildDirtyMeshes();
}

}  // namespace sandtray
