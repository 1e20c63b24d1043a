#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/scene/Component.h"

namespace sandtray {

// Position, rotation and scale of a GameObject, and its place in the hierarchy.
//
// Euler angles are degrees applied in the order Z, then X, then Y (rotation = Y * X * Z), read
// back in 0..360. Children are ordered; the order is the sibling index.
class Transform : public Component {
  SANDTRAY_TYPE(Transform, Component)

 public:
  Transform() = default;

  // Local layout.
  glm::vec3 localPosition() const;
  void SetLocalPosition(const glm::vec3& position);
  const glm::quat& localRotation() const { return m_local_rotation; }
  void SetLocalRotation(const glm::quat& rotation);
  glm::vec3 localEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& degrees);
  const glm::vec3& localScale() const { return m_local_scale; }
  void SetLocalScale(const glm::vec3& scale);

  // World layout.
  glm::vec3 position() const;
  void SetPosition(const glm::vec3& position);
  glm::quat rotation() const;
  void SetRotation(const glm::quat& rotation);
  glm::vec3 eulerAngles() const;
  void SetEulerAngles(const glm::vec3& degrees);
  glm::vec3 lossyScale() const;
  glm::mat4 localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const;
  glm::vec3 TransformPoint(const glm::vec3& point) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& point) const;
  glm::vec3 TransformDirection(const glm::vec3& direction) const;
  glm::vec3 InverseTransformDirection(const glm::vec3& direction) const;
  glm::vec3 forward() const;
  glm::vec3 up() const;
  glm::vec3 right() const;
  void Translate(const glm::vec3& translation);  // in local space
  void Rotate(const glm::vec3& euler_degrees);    // in local space

  // Hierarchy.
  Transform* parent() const { return m_parent; }
  Transform* root() const;
  // With `world_position_stays` the world position, rotation and scale are kept; otherwise the
  // local ones. A null parent makes the object a root of its scene. Reparenting under one's own
  // descendant is refused with an error.
  void SetParent(Transform* parent, bool world_position_stays = true);
  std::size_t childCount() const { return m_children.size(); }
  Transform* GetChild(std::size_t index) const { return m_children.at(index); }
  const std::vector<Transform*>& children() const { return m_children; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform* ancestor) const;  // true for itself too
  // A descendant by a relative path of child names ("Panel/Button"), or null.
  Transform* Find(std::string_view path) const;
  // Names from the root down to this object joined by "/".
  std::string GetFullHierarchy() const;
  // Detaches every child (they become roots of the scene).
  void DetachChildren();

  static glm::quat EulerToQuat(const glm::vec3& degrees);
  static glm::vec3 QuatToEuler(const glm::quat& rotation);

  // A process-wide count that moves on every change of a RectTransform's local layout and on
  // every hierarchy change (parent, sibling order, a transform replaced). Caches of
  // user-interface layout compare it to know that what they derived still holds; plain
  // transforms moving (3D objects, every frame) do not move it.
  static std::uint64_t rectLayoutVersion() { return s_rect_layout_version; }

 protected:
  friend class GameObject;
  friend class RectTransform;
  // Copies the layout and hierarchy links of `other` (RectTransform replacing a Transform).
  void TakeOver(Transform& other);
  void OnObjectDestroy() override;
  static void RectLayoutChanged() { ++s_rect_layout_version; }

  glm::vec3 m_local_position{0.0f};
  glm::quat m_local_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 m_local_scale{1.0f};
  Transform* m_parent = nullptr;
  std::vector<Transform*> m_children;
  bool m_is_rect = false;

 private:
  static std::uint64_t s_rect_layout_version;
};

}  // namespace sandtray
