/*
 * Finds the graphics under a screen point from a flat list of targets sorted front to back. A cast
 * first refreshes that list: when the component, layout or screen version has moved since the last
 * build, the canvases are sorted, their hierarchies walked, and a screen box and a hit record
 * stored per hittable graphic. The cast then scans the boxes and runs the fuller test only where
 * the point is inside. The same unlocked, process-wide state holds the registered canvases and the
 * queue of meshes to rebuild.
 */
#include "platform/ui/GraphicRegistry.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SortingLayer.h"

namespace sandtray {
namespace {

// Screen-space bounds of one target: the hot data of the scan.
struct Box {
  float x0, y0, x1, y1;
};

// One hittable graphic. Raw pointers are safe: anything that could free them (disabling or
// destroying a graphic, canvas, raycaster or group) marks the list stale, and the list is
// rebuilt before it is read again.
struct Target {
  Graphic* graphic;
  GraphicRaycaster* raycaster;
  int chain;           // first node of its canvas-group chain in State::chain, -1 for none
  int depth;
  int layer;
  int order;
  bool exact;          // the box is the graphic's exact outline (no skew or turn in the plane)
  float facing;        // z of the graphic's forward axis; > 0 when seen from the front
  glm::vec3 origin;    // world position of the rectangle's bottom-left corner
  glm::vec3 axis_x;    // world vector along the rectangle's width
  glm::vec3 axis_y;    // world vector along its height
  float inv[4];        // inverse of the screen-plane matrix [axis_x.xy axis_y.xy]
};

// A linked list by index, ended by -1. Chains share tails: under a group A at node 0, children
// with groups B and C become nodes {B, 0} and {C, 0}, so A is stored once.
struct ChainNode {
  CanvasGroup* group;
  int next;
};

struct State {
  std::vector<Canvas*> canvases;
  std::vector<Ref<Graphic>> rebuild_queue;
  std::vector<Box> boxes;       // front to back
  std::vector<Target> targets;  // parallel to boxes
  std::vector<ChainNode> chain;
  std::uint64_t version = 1;
  std::uint64_t built_version = 0;
  std::uint64_t built_layout = 0;
  std::uint64_t built_screen = 0;
  std::uint64_t builds = 0;
  bool installed = false;
};

State& S() {
  static State state;
  return state;
}

// Without a current engine nothing is installed, and the next AddCanvas or QueueRebuild tries
// again.
void Install() {
  State& s = S();
  if (s.installed) return;
  Engine* engine = Engine::TryCurrent();
  if (!engine) return;
  s.installed = true;
  engine->AddFrameHook(FramePhase::EndOfFrame, [] { Canvas::ForceUpdateCanvases(); });
  engine->AddShutdownHook([] {
    // The targets hold raw pointers, so the list is dropped with the engine. The registered
    // canvases stay, the raised version forces a new build, and clearing `installed` lets the next
    // engine get its own hooks.
    State& st = S();
    st.installed = false;
    st.rebuild_queue.clear();
    st.boxes.clear();
    st.targets.clear();
    st.chain.clear();
    ++st.version;
  });
}

// ---- building the hit list ----

struct Layout {
  glm::mat4 world;
  glm::quat rotation;
  Rect rect;
  bool has_rect;
};

// The child's layout under its parent's, as RectTransform lays it out.
Layout ChildLayout(const Layout& parent, const Transform& child) {
  Layout out;
  glm::vec3 position;
  if (&child.GetType() == &RectTransform::StaticType()) {
    const auto& rt = static_cast<const RectTransform&>(child);
    // Anchors stretch the size with the parent: a sizeDelta of -20 under a centred parent 200
    // wide, with anchors 0 and 1, gives 180. With pivot 0.5 the reference is -100 + 200 * 0.5 = 0,
    // the parent's middle, and the child's rectangle starts at -90.
    glm::vec2 size = rt.sizeDelta();
    glm::vec2 reference(0.0f);
    if (parent.has_rect) {
      glm::vec2 span = rt.anchorMax() - rt.anchorMin();
      size += parent.rect.size() * span;
      reference = parent.rect.min() + parent.rect.size() * (rt.anchorMin() + span * rt.pivot());
    }
    out.rect = {-rt.pivot().x * size.x, -rt.pivot().y * size.y, size.x, size.y};
    out.has_rect = true;
    glm::vec2 xy = reference + rt.anchoredPosition();
    position = {xy.x, xy.y, rt.localPositionZ()};
  } else {
    out.rect = {};
    out.has_rect = false;
    position = child.localPosition();
  }
  // translate * rotate * scale, built directly.
  const glm::quat& q = child.localRotation();
  const glm::vec3& s = child.localScale();
  glm::mat4 local = glm::mat4_cast(q);
  local[0] *= s.x;
  local[1] *= s.y;
  local[2] *= s.z;
  local[3] = glm::vec4(position, 1.0f);
  out.world = parent.world * local;
  // Kept apart from the matrix so that scale, even a negative one, does not affect which way the
  // graphic faces.
  out.rotation = parent.rotation * q;
  return out;
}

// Maps canvas units to pixels with (0, 0) at the screen's bottom left. On a 1920 by 1080 screen at
// scale 2 the canvas is 960 by 540, and its corner (-480, -270) goes to -480 * 2 + 960 = 0 and
// -270 * 2 + 540 = 0.
Layout RootLayout(const Canvas& root) {
  const glm::vec2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  const float f = root.scaleFactor();
  const glm::vec2 size = screen / f;
  Layout out;
  out.world = glm::translate(glm::mat4(1.0f), glm::vec3(screen * 0.5f, 0.0f)) * glm::scale(glm::mat4(1.0f), glm::vec3(f));
  out.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  out.rect = {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
  out.has_rect = true;
  return out;
}

// The layout of a nested canvas's object, from its root canvas down.
Layout LayoutOf(const Canvas& canvas, const Canvas& root) {
  std::vector<const Transform*> chain;
  for (const Transform* t = canvas.transform(); t && t != root.transform(); t = t->parent()) chain.push_back(t);
  Layout layout = RootLayout(root);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) layout = ChildLayout(layout, **it);
  return layout;
}

int SceneIndex(const GameObject* go) {
  auto scenes = SceneManager::LoadedScenes();
  for (std::size_t i = 0; i < scenes.size(); ++i)
    if (scenes[i] == go->scene()) return static_cast<int>(i);
  return static_cast<int>(scenes.size());
}

// The scene's place, then sibling indices from the scene's root down: ordering canvases by
// these orders them by hierarchy.
std::vector<int> HierarchyPath(const Transform* t) {
  // Paths are compared element by element, so {0, 2} comes before {0, 2, 1}: a parent canvas sorts
  // behind a canvas nested in it when layer and order are equal.
  std::vector<int> path;
  const GameObject* go = t->gameObject();
  for (; t; t = t->parent()) path.push_back(t->GetSiblingIndex());
  path.push_back(SceneIndex(go));
  std::reverse(path.begin(), path.end());
  return path;
}

bool IsEnabledCanvas(const Canvas* c) { return c && !c->destroying() && c->isActiveAndEnabled(); }

struct Group {
  Canvas* canvas;
  Canvas* root;
  int layer;
  int order;
  std::vector<int> path;
};

class Builder {
 public:
  explicit Builder(State& s) : m_s(s) {}

  void Build() {
    m_s.boxes.clear();
    m_s.targets.clear();
    m_s.chain.clear();
    std::vector<Group> groups;
    for (Canvas* c : m_s.canvases) {
      if (!IsEnabledCanvas(c)) continue;
      Canvas* parent = c->parentCanvas();
      // A nested canvas that does not override sorting is reached by Visit from its parent and
      // shares that group's order and depth count.
      if (parent && !c->overrideSorting()) continue;
      Canvas* root = c->rootCanvas();
      // Targets are laid out in screen pixels, so canvases under a world-space root get none.
      if (root->renderMode() == RenderMode::WorldSpace) continue;
      groups.push_back(
          {c, root, SortingLayer::ValueOf(c->sortingLayerName()), c->sortingOrder(), HierarchyPath(c->transform())});
    }
    // Back to front; the list is reversed at the end.
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
      if (a.layer != b.layer) return a.layer < b.layer;
      if (a.order != b.order) return a.order < b.order;
      return a.path < b.path;
    });
    for (const Group& g : groups) {
      m_group = &g;
      m_depth = 0;
      Layout layout = g.canvas == g.root ? RootLayout(*g.root) : LayoutOf(*g.canvas, *g.root);
      Visit(*g.canvas->transform(), layout, g.canvas, -1, true);
    }
    std::reverse(m_s.boxes.begin(), m_s.boxes.end());
    std::reverse(m_s.targets.begin(), m_s.targets.end());
  }

 private:
  GraphicRaycaster* RaycasterOf(Canvas* canvas) {
    for (auto& [c, r] : m_raycasters)
      if (c == canvas) return r;
    GraphicRaycaster* found = nullptr;
    for (GraphicRaycaster* r : canvas->gameObject()->GetComponents<GraphicRaycaster>())
      if (r->isActiveAndEnabled()) {
        found = r;
        break;
      }
    m_raycasters.emplace_back(canvas, found);
    return found;
  }

  // Walks depth first, an object's graphics before its children's, which gives the order from back
  // to front. `owner` is the nearest enabled canvas so far and `chain` the inherited group chain;
  // both go down by value, so one branch does not affect its siblings. `group_root` is true only
  // for the canvas Build starts from, which must not be skipped as a group of its own.
  void Visit(const Transform& node, const Layout& layout, Canvas* owner, int chain, bool group_root) {
    GameObject* go = node.gameObject();
    if (!go->activeInHierarchy()) return;
    const TypeInfo& canvas_type = Canvas::StaticType();
    const TypeInfo& group_type = CanvasGroup::StaticType();
    const TypeInfo& graphic_type = Graphic::StaticType();
    // Sort this object's components: canvases and groups first decide the chain and the owner.
    Graphic* graphics[8];
    std::size_t graphic_count = 0;
    std::vector<Graphic*> more_graphics;
    CanvasGroup* groups[4];
    std::size_t group_count = 0;
    std::vector<CanvasGroup*> more_groups;
    bool cut = false;
    for (std::size_t i = 0; i < go->componentCount(); ++i) {
      Component* c = go->componentAt(i);
      if (c->destroying()) continue;
      const TypeInfo& type = c->GetType();
      if (&type == &canvas_type) {
        auto* canvas = static_cast<Canvas*>(c);
        if (canvas->overrideSorting()) cut = true;
        if (!IsEnabledCanvas(canvas) || canvas == owner) continue;
        if (!group_root && canvas->overrideSorting()) return;  // drawn as a group of its own
        owner = canvas;
      } else if (&type == &group_type) {
        auto* group = static_cast<CanvasGroup*>(c);
        if (!group->isActiveAndEnabled()) continue;
        // Drops the chain from above for this object and its descendants; the enabled groups on
        // this object still apply.
        if (group->ignoreParentGroups()) cut = true;
        if (group_count < std::size(groups)) {
          groups[group_count++] = group;
        } else {
          more_groups.push_back(group);
        }
      } else if (type.IsA(graphic_type)) {
        auto* graphic = static_cast<Graphic*>(c);
        if (!graphic->isActiveAndEnabled()) continue;
        if (graphic_count < std::size(graphics)) {
          graphics[graphic_count++] = graphic;
        } else {
          more_graphics.push_back(graphic);
        }
      }
    }
    // This object's groups, nearest (first) at the head, in front of the chain it inherits.
    int head = cut ? -1 : chain;
    for (std::size_t i = more_groups.size(); i-- > 0;) PushGroup(more_groups[i], head);
    for (std::size_t i = group_count; i-- > 0;) PushGroup(groups[i], head);
    for (std::size_t i = 0; i < graphic_count + more_graphics.size(); ++i) {
      Graphic* graphic = i < graphic_count ? graphics[i] : more_graphics[i - graphic_count];
      // Counted before the checks below, so a graphic that cannot be hit still takes its place in
      // the depth order.
      int depth = m_depth++;
      if (!layout.has_rect) continue;
      GraphicRaycaster* raycaster = RaycasterOf(owner);
      if (!raycaster) continue;
      Add(graphic, raycaster, head, depth, layout);
    }
    for (const Transform* child : node.children()) Visit(*child, ChildLayout(layout, *child), owner, head, false);
  }

  void PushGroup(CanvasGroup* group, int& head) {
    m_s.chain.push_back({group, head});
    head = static_cast<int>(m_s.chain.size()) - 1;
  }

  void Add(Graphic* graphic, GraphicRaycaster* raycaster, int chain, int depth, const Layout& layout) {
    const Rect& r = layout.rect;
    Target t;
    t.graphic = graphic;
    t.raycaster = raycaster;
    t.chain = chain;
    t.depth = depth;
    t.layer = m_group->layer;
    t.order = m_group->order;
    t.origin = glm::vec3(layout.world * glm::vec4(r.x, r.y, 0.0f, 1.0f));
    t.axis_x = glm::vec3(layout.world * glm::vec4(r.width, 0.0f, 0.0f, 0.0f));
    t.axis_y = glm::vec3(layout.world * glm::vec4(0.0f, r.height, 0.0f, 0.0f));
    t.facing = (layout.rotation * glm::vec3(0.0f, 0.0f, 1.0f)).z;
    // An upright rectangle of 100 by 50 has det 5000 and scale 150, well above the limit 1e-6 *
    // 150 * 150 = 0.0225. Comparing with the squared size makes the test independent of scale, and
    // its negated form also rejects NaN.
    float det = t.axis_x.x * t.axis_y.y - t.axis_y.x * t.axis_x.y;
    float scale = std::fabs(t.axis_x.x) + std::fabs(t.axis_x.y) + std::fabs(t.axis_y.x) + std::fabs(t.axis_y.y);
    // Edge-on or empty on the screen: the pointer's ray never meets it.
    if (!(std::fabs(det) > 1e-6f * scale * scale)) return;
    // Inverse of a 2 by 2 matrix. For the 100 by 50 rectangle it is 0.01, 0, 0, 0.02, which turns
    // pixel offsets from the origin into fractions of width and height.
    t.inv[0] = t.axis_y.y / det;
    t.inv[1] = -t.axis_y.x / det;
    t.inv[2] = -t.axis_x.y / det;
    t.inv[3] = t.axis_x.x / det;
    const float eps = 1e-5f * scale;
    // An upright rectangle and one turned by 90 degrees both fill their box, so either pair of
    // components may be near zero.
    t.exact = (std::fabs(t.axis_x.y) <= eps && std::fabs(t.axis_y.x) <= eps) ||
              (std::fabs(t.axis_x.x) <= eps && std::fabs(t.axis_y.y) <= eps);
    float xs[4] = {t.origin.x, t.origin.x + t.axis_x.x, t.origin.x + t.axis_y.x, t.origin.x + t.axis_x.x + t.axis_y.x};
    float ys[4] = {t.origin.y, t.origin.y + t.axis_x.y, t.origin.y + t.axis_y.y, t.origin.y + t.axis_x.y + t.axis_y.y};
    Box b{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
          *std::max_element(ys, ys + 4)};
    m_s.boxes.push_back(b);
    m_s.targets.push_back(t);
  }

  State& m_s;
  const Group* m_group = nullptr;
  int m_depth = 0;
  std::vector<std::pair<Canvas*, GraphicRaycaster*>> m_raycasters;
};

// ---- hit tests of one target under the pointer ----

bool Hits(const State& s, const Target& t, const glm::vec2& p, const GraphicRaycaster* only, glm::vec2& uv) {
  if (only && t.raycaster != only) return false;
  // The raycast target flag, the reversed setting and the groups' blocking are read at cast time,
  // not stored at build time, so changing them needs no rebuild.
  if (!t.graphic->raycastTarget()) return false;
  if (t.raycaster->ignoreReversedGraphics() && !(t.facing > 0.0f)) return false;
  // Only x and y count for the hit. An origin of (10, 20) and a point of (35, 45) give d = (25,
  // 25), and uv = (0.25, 0.5) for the upright 100 by 50 rectangle.
  glm::vec2 d(p.x - t.origin.x, p.y - t.origin.y);
  uv = {t.inv[0] * d.x + t.inv[1] * d.y, t.inv[2] * d.x + t.inv[3] * d.y};
  // An exact target has already passed the box test, so rounding in uv is not allowed to reject it
  // at an edge.
  if (!t.exact && (uv.x < 0.0f || uv.x > 1.0f || uv.y < 0.0f || uv.y > 1.0f)) return false;
  for (int i = t.chain; i >= 0; i = s.chain[static_cast<std::size_t>(i)].next)
    if (!s.chain[static_cast<std::size_t>(i)].group->blocksRaycasts()) return false;
  return true;
}

}  // namespace

void GraphicRegistry::MarkChanged() { ++S().version; }

void GraphicRegistry::AddCanvas(Canvas* canvas) {
  Install();
  State& s = S();
  if (std::find(s.canvases.begin(), s.canvases.end(), canvas) == s.canvases.end()) s.canvases.push_back(canvas);
  ++s.version;
}

void GraphicRegistry::RemoveCanvas(Canvas* canvas) {
  State& s = S();
  std::erase(s.canvases, canvas);
  ++s.version;
}

const std::vector<Canvas*>& GraphicRegistry::canvases() { return S().canvases; }

// Adds without looking for duplicates; Graphic::m_queued guards against those. The Ref reads null
// if the graphic is destroyed before the queue is worked through.
void GraphicRegistry::QueueRebuild(Graphic* graphic) {
  Install();
  S().rebuild_queue.emplace_back(graphic);
}

void GraphicRegistry::RebuildDirtyMeshes() {
  State& s = S();
  if (s.rebuild_queue.empty()) return;
  // The queue is moved out first, so a graphic queued while meshes are being built lands in the
  // fresh queue and does not disturb this loop.
  auto queue = std::move(s.rebuild_queue);
  s.rebuild_queue.clear();
  for (auto& ref : queue) {
    Graphic* g = ref.get();
    if (!g) continue;
    // Cleared even for a disabled graphic, which otherwise could not queue again after being
    // enabled.
    g->m_queued = false;
    if (g->isActiveAndEnabled() && g->verticesDirty()) g->Rebuild();
  }
}

void GraphicRegistry::Refresh() {
  State& s = S();
  if (s.builds > 0 && s.built_version == s.version && s.built_layout == Transform::rectLayoutVersion() &&
      s.built_screen == Screen::version())
    return;
  // Laying out the roots may raise the layout version, so the versions are recorded afterwards;
  // recorded earlier, they would make the next cast rebuild for nothing. The loop runs over a copy
  // so that it stays valid if the canvas list changes.
  for (Canvas* c : std::vector<Canvas*>(s.canvases)) c->ApplyRootLayout();
  s.built_version = s.version;
  s.built_layout = Transform::rectLayoutVersion();
  s.built_screen = Screen::version();
  ++s.builds;
  Builder(s).Build();
}

void GraphicRegistry::Raycast(const glm::vec2& screen_position, std::vector<RaycastResult>& results,
                              const GraphicRaycaster* only) {
  Refresh();
  const State& s = S();
  const Box* boxes = s.boxes.data();
  const std::size_t count = s.boxes.size();
  const float x = screen_position.x, y = screen_position.y;
  for (std::size_t i = 0; i < count; ++i) {
    const Box& b = boxes[i];
    if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1) continue;
    const Target& t = s.targets[i];
    glm::vec2 uv;
    if (!Hits(s, t, screen_position, only, uv)) continue;
    RaycastResult& r = results.emplace_back();
    r.gameObject = t.graphic->gameObject();
    r.module = t.raycaster;
    r.distance = 0.0f;
    r.depth = t.depth;
    r.sortingLayer = t.layer;
    r.sortingOrder = t.order;
    // The position in the whole list, so numbering goes on from results already there.
    r.index = static_cast<int>(results.size()) - 1;
    r.screenPosition = screen_position;
    r.worldPosition = t.origin + t.axis_x * uv.x + t.axis_y * uv.y;
  }
}

// The same three versions Refresh compares, so equal stamps mean nothing made the hit list stale
// in between. Flags read at cast time do not show in it.
GraphicRegistry::Stamp GraphicRegistry::CurrentStamp() {
  return {S().version, Transform::rectLayoutVersion(), Screen::version()};
}

std::uint64_t GraphicRegistry::buildCount() { return S().builds; }
std::size_t GraphicRegistry::targetCount() { return S().targets.size(); }

}  // namespace sandtray
