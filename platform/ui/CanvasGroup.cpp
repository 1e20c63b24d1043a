/*
 * Combines the canvas groups on an object and its ancestors into one opacity, one interactable
 * flag and one ray cast flag. The three static queries share a walk up the hierarchy and differ in
 * what they gather and where they stop. Nothing is cached, so a changed group counts from the next
 * query.
 */
#include "platform/ui/CanvasGroup.h"

#include <cmath>
#include <string>

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRegistry.h"

namespace sandtray {

SANDTRAY_REGISTER(CanvasGroup) {
  // Loading goes through SetAlpha, so stored values are clamped and NaN is refused as well.
  t.Field<float>(
      "alpha", [](const CanvasGroup& g) { return g.alpha(); }, [](CanvasGroup& g, float v) { g.SetAlpha(v); });
  t.Field("interactable", &CanvasGroup::m_interactable);
  t.Field("blocksRaycasts", &CanvasGroup::m_blocks_raycasts);
  t.Field("ignoreParentGroups", &CanvasGroup::m_ignore_parent_groups);
  t.Property("alpha", &CanvasGroup::alpha, &CanvasGroup::SetAlpha);
  t.Property("interactable", &CanvasGroup::interactable, &CanvasGroup::SetInteractable);
  t.Property("blocksRaycasts", &CanvasGroup::blocksRaycasts, &CanvasGroup::SetBlocksRaycasts);
  t.Property("ignoreParentGroups", &CanvasGroup::ignoreParentGroups, &CanvasGroup::SetIgnoreParentGroups);
}

void CanvasGroup::OnEnable() { GraphicRegistry::MarkChanged(); }
void CanvasGroup::OnDisable() { GraphicRegistry::MarkChanged(); }

void CanvasGroup::SetAlpha(float alpha) {
  // NaN has to be caught first: both comparisons in the clamp below are false for it, so it would
  // be stored unchanged.
  if (std::isnan(alpha)) {
    Debug::LogError("CanvasGroup on '" + (gameObject() ? gameObject()->name() : std::string("?")) +
                    "': alpha is not a number; it stays " + std::to_string(m_alpha));
    return;
  }
  m_alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
}

void CanvasGroup::SetIgnoreParentGroups(bool value) {
  if (m_ignore_parent_groups == value) return;
  m_ignore_parent_groups = value;
  GraphicRegistry::MarkChanged();
}

namespace {

// Visits the enabled groups that apply at `object`, nearest first; `visit` returns false to
// stop. With `stop_at_override_canvas` the walk ends after an object whose canvas overrides
// its sorting.
template <class Visit>
void ForEachGroup(const GameObject* object, bool stop_at_override_canvas, Visit visit) {
  // An object that is not alive has no groups visited, and the callers return their starting
  // value, 1 or true.
  if (!Object::IsAlive(object)) return;
  for (Transform* t = object->transform(); t; t = t->parent()) {
    GameObject* go = t->gameObject();
    // Only ends the walk after the whole object is done, so the order of a canvas and several
    // groups on one object does not change which groups count.
    bool last = false;
    for (std::size_t i = 0; i < go->componentCount(); ++i) {
      Component* c = go->componentAt(i);
      if (c->destroying()) continue;
      if (stop_at_override_canvas) {
        if (auto* canvas = dynamic_cast<Canvas*>(c); canvas && canvas->overrideSorting()) last = true;
      }
      auto* group = dynamic_cast<CanvasGroup*>(c);
      if (!group || !group->isActiveAndEnabled()) continue;
      if (!visit(*group)) return;
      if (group->ignoreParentGroups()) last = true;
    }
    if (last) return;
  }
}

}  // namespace

float CanvasGroup::EffectiveAlpha(const GameObject* object) {
  float alpha = 1.0f;
  // Alphas of 0.5 on the object and 0.8 on its parent give 0.4; if the object's group ignores its
  // parents, the result is 0.5.
  ForEachGroup(object, false, [&](const CanvasGroup& g) {
    alpha *= g.alpha();
    return true;
  });
  return alpha;
}

bool CanvasGroup::EffectiveInteractable(const GameObject* object) {
  bool result = true;
  ForEachGroup(object, false, [&](const CanvasGroup& g) {
    // One group that says no settles the answer, so returning false ends the walk early.
    if (!g.interactable()) result = false;
    return result;
  });
  return result;
}

bool CanvasGroup::EffectiveBlocksRaycasts(const GameObject* object) {
  bool result = true;
  ForEachGroup(object, true, [&](const CanvasGroup& g) {
    if (!g.blocksRaycasts()) result = false;
    return result;
  });
  return result;
}

}  // namespace sandtray
