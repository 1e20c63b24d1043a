#pragma once

#include "platform/scene/Behaviour.h"

namespace sandtray {

// Opacity, interaction and pointer blocking for an object and everything under it.
//
// The effective values at an object combine every enabled group on it and its ancestors, up to
// and including the nearest group that ignores its parents: alphas multiply, and the object is
// interactable (or blocks ray casts) only when all those groups are. Ray casts also stop
// looking upward at a canvas that overrides its sorting, as the engine's graphics do.
class CanvasGroup final : public Behaviour {
  SANDTRAY_TYPE(CanvasGroup, Behaviour)

 public:
  CanvasGroup() = default;

  void OnEnable() override;
  void OnDisable() override;

  // Clamped to 0..1; a value that is not a number is refused with an error.
  float alpha() const { return m_alpha; }
  void SetAlpha(float alpha);
  bool interactable() const { return m_interactable; }
  void SetInteractable(bool value) { m_interactable = value; }
  bool blocksRaycasts() const { return m_blocks_raycasts; }
  void SetBlocksRaycasts(bool value) { m_blocks_raycasts = value; }
  bool ignoreParentGroups() const { return m_ignore_parent_groups; }
  void SetIgnoreParentGroups(bool value);

  // Effective values at `object` (1 / true when no group applies).
  static float EffectiveAlpha(const GameObject* object);
  static bool EffectiveInteractable(const GameObject* object);
  // As the ray cast sees it: the walk up stops at a canvas overriding its sorting.
  static bool EffectiveBlocksRaycasts(const GameObject* object);

 private:
  float m_alpha = 1.0f;
  bool m_interactable = true;
  bool m_blocks_raycasts = true;
  bool m_ignore_parent_groups = false;
};

}  // namespace sandtray
