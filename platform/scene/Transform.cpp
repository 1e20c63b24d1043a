/*
 * Stores an object's placement relative to its parent and works out world values on demand by
 * walking up the parents, so a moved parent needs no update of its children. World setters convert
 * into the parent's space and end in the local setters, which treat a RectTransform differently
 * because its position depends on anchors. The tree is held from both sides, m_parent below and
 * m_children above, with parentless objects listed by their scene. SetParent, SetSiblingIndex and
 * TakeOver keep these in step.
 */
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/Scene.h"

namespace sandtray {

SANDTRAY_REGISTER(Transform) {
  t.Property("position", &Transform::position, &Transform::SetPosition);
  t.Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition);
  t.Property("rotation", &Transform::rotation, &Transform::SetRotation);
  t.Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation);
  t.Property("eulerAngles", &Transform::eulerAngles, &Transform::SetEulerAngles);
  t.Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles);
  t.Property("localScale", &Transform::localScale, &Transform::SetLocalScale);
  // Assigning the property uses SetParent's default for the second argument; the method form below
  // lets a script choose.
  t.Property("parent", &Transform::parent, [](Transform& self, Transform* parent) { self.SetParent(parent); });
  t.Property("childCount", &Transform::childCount);
  t.Method("SetParent", [](Transform& self, Transform* parent, bool world_position_stays) {
    self.SetParent(parent, world_position_stays);
  });
  // Script indices are signed and are checked here, so a bad one raises an error in the script.
  // With 3 children, 0 to 2 are accepted.
  t.Method("GetChild", [](const Transform& self, std::int64_t index) -> Transform* {
    if (index < 0 || static_cast<std::size_t>(index) >= self.childCount())
      throw ValueError("expected a child index from 0 to " + std::to_string(self.childCount()) + " (exclusive), got " +
                       std::to_string(index));
    return self.GetChild(static_cast<std::size_t>(index));
  });
  t.Method("Find", &Transform::Find);
  t.Method("Translate", &Transform::Translate);
  t.Method("Rotate", &Transform::Rotate);
  // Component-wise forms, so that a script moving an object every frame makes no vector table.
  t.Method("SetPosition", [](Transform& self, float x, float y, float z) { self.SetPosition({x, y, z}); });
  t.Method("SetLocalPosition", [](Transform& self, float x, float y, float z) { self.SetLocalPosition({x, y, z}); });
  t.Method("SetLocalScale", [](Transform& self, float x, float y, float z) { self.SetLocalScale({x, y, z}); });
  t.Property("lossyScale", &Transform::lossyScale);
  t.Property("forward", &Transform::forward);
  t.Property("up", &Transform::up);
  t.Property("right", &Transform::right);
  t.Property("root", &Transform::root);
  t.Method("TransformPoint", &Transform::TransformPoint);
  t.Method("InverseTransformPoint", &Transform::InverseTransformPoint);
  t.Method("TransformDirection", &Transform::TransformDirection);
  t.Method("InverseTransformDirection", &Transform::InverseTransformDirection);
  t.Method("GetSiblingIndex", &Transform::GetSiblingIndex);
  t.Method("SetSiblingIndex", &Transform::SetSiblingIndex);
  t.Method("SetAsFirstSibling", &Transform::SetAsFirstSibling);
  t.Method("SetAsLastSibling", &Transform::SetAsLastSibling);
  t.Method("IsChildOf", &Transform::IsChildOf);
  t.Method("DetachChildren", &Transform::DetachChildren);
}

std::uint64_t Transform::s_rect_layout_version = 0;

namespace {

constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

// Brings an angle into the range from 0 up to but not including 360, so -90 becomes 270. Values
// within about 0.0001 of 360 become 0; otherwise a rounding error such as -0.00001 would show as
// almost a full turn.
float Wrap360(float degrees) {
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped < 0) wrapped += 360.0f;
  if (wrapped >= 360.0f - 1e-4f) wrapped = 0.0f;
  return wrapped;
}

}  // namespace

glm::quat Transform::EulerToQuat(const glm::vec3& degrees) {
  glm::quat qx = glm::angleAxis(degrees.x * kDegToRad, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(degrees.y * kDegToRad, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(degrees.z * kDegToRad, glm::vec3(0, 0, 1));
  // The rightmost factor acts first: the turn about Z, then X, then Y. QuatToEuler is derived from
  // this same order, so the two must change together.
  return qy * qx * qz;
}

// Returns one of the angle triples that give this rotation, not necessarily the one that was set.
// X comes from an arcsine and lies within 90 degrees of zero before wrapping, so (100, 0, 0) reads
// back as (80, 180, 180).
glm::vec3 Transform::QuatToEuler(const glm::quat& rotation) {
  // Rotation matrix of Y * X * Z, written m[row][column] from GLM's column-major storage.
  glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
  auto at = [&](int row, int col) { return m[col][row]; };
  // In this order, row 1, column 2 holds minus the sine of X. Rounding can push it slightly past
  // 1, where asin would return NaN.
  float sx = std::clamp(-at(1, 2), -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // The entries used here all carry the cosine of X as a factor. Near 90 degrees it vanishes and
  // atan2 would work on noise.
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  } else {
    // Gimbal lock: the Y and Z turns share an axis; put it all in Y.
    y = std::atan2(-at(2, 0), at(0, 0));
    z = 0.0f;
  }
  return {Wrap360(x * kRadToDeg), Wrap360(y * kRadToDeg), Wrap360(z * kRadToDeg)};
}

// For a rect the position is computed from its anchors, so code here should call this and not read
// m_local_position.
glm::vec3 Transform::localPosition() const {
  if (m_is_rect) return static_cast<const RectTransform*>(this)->AnchoredLocalPosition();
  return m_local_position;
}

void Transform::SetLocalPosition(const glm::vec3& position) {
  if (m_is_rect) {
    static_cast<RectTransform*>(this)->SetLocalPositionKeepingAnchors(position);
  } else {
    m_local_position = position;
  }
}

void Transform::SetLocalRotation(const glm::quat& rotation) {
  // Keeps the quaternion at unit length, so repeated Rotate calls do not let rounding errors build
  // up.
  m_local_rotation = glm::normalize(rotation);
  // Rotation and scale are stored here even for a rect, so the layout has to be told. A position
  // change goes through RectTransform instead.
  if (m_is_rect) RectLayoutChanged();
}
glm::vec3 Transform::localEulerAngles() const { return QuatToEuler(m_local_rotation); }
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
  m_local_rotation = EulerToQuat(degrees);
  if (m_is_rect) RectLayoutChanged();
}
void Transform::SetLocalScale(const glm::vec3& scale) {
  m_local_scale = scale;
  if (m_is_rect) RectLayoutChanged();
}

// A point is scaled first, then rotated, then moved: with scale 2 and position (1, 0, 0), the
// local point (1, 0, 0) lands at (3, 0, 0). The recursion runs up to the root on each call, so the
// cost grows with depth.
glm::mat4 Transform::localToWorldMatrix() const {
  glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition()) * glm::mat4_cast(m_local_rotation) *
                    glm::scale(glm::mat4(1.0f), m_local_scale);
  return m_parent ? m_parent->localToWorldMatrix() * local : local;
}

// Can be inverted only while no scale from here up to the root has a zero component.
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::position() const {
  // The local position is a point in the parent's space, so the parent's matrix applies and not
  // this object's own.
  return m_parent ? m_parent->TransformPoint(localPosition()) : localPosition();
}

void Transform::SetPosition(const glm::vec3& position) {
  SetLocalPosition(m_parent ? m_parent->InverseTransformPoint(position) : position);
}

glm::quat Transform::rotation() const { return m_parent ? m_parent->rotation() * m_local_rotation : m_local_rotation; }

void Transform::SetRotation(const glm::quat& rotation) {
  // World rotation is the parent's times the local one; solving for the local one puts the
  // parent's inverse on the left.
  SetLocalRotation(m_parent ? glm::inverse(m_parent->rotation()) * rotation : rotation);
}

glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(EulerToQuat(degrees)); }

// A plain product per axis. It is exact while the axes line up; under a rotated parent with uneven
// scale the true result is skewed, which three numbers cannot express.
glm::vec3 Transform::lossyScale() const { return m_parent ? m_parent->lossyScale() * m_local_scale : m_local_scale; }

glm::vec3 Transform::TransformPoint(const glm::vec3& point) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(point, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& point) const {
  return glm::vec3(worldToLocalMatrix() * glm::vec4(point, 1.0f));
}

// Applies rotation alone, so a direction keeps its length, whereas TransformPoint also scales and
// moves.
glm::vec3 Transform::TransformDirection(const glm::vec3& direction) const { return rotation() * direction; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& direction) const {
  return glm::inverse(rotation()) * direction;
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }

// The translation is along the object's own axes: after a 90 degree turn about Y, (0, 0, 1) moves
// it along world X.
void Transform::Translate(const glm::vec3& translation) { SetPosition(position() + TransformDirection(translation)); }
void Transform::Rotate(const glm::vec3& euler_degrees) {
  // Multiplying on the right turns about the object's own axes; on the left it would turn about
  // the parent's.
  SetLocalRotation(m_local_rotation * EulerToQuat(euler_degrees));
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->m_parent) t = t->m_parent;
  return const_cast<Transform*>(t);
}

// Counts the object itself as its own child, and SetParent relies on this to refuse an object as
// its own parent. A null ancestor gives false.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->m_parent)
    if (t == ancestor) return true;
  return false;
}

void Transform::SetParent(Transform* parent, bool world_position_stays) {
  // Setting the same parent again keeps the sibling order.
  if (parent == m_parent) return;
  // A cycle would make the walks up to the root endless.
  if (parent && parent->IsChildOf(this)) {
    Debug::LogError("SetParent: '" + gameObject()->name() + "' cannot become a child of its own descendant");
    return;
  }
  // Read before the links change, because these values depend on the old parent.
  glm::vec3 world_position = position();
  glm::quat world_rotation = rotation();
  glm::vec3 world_scale = lossyScale();

  GameObject* go = gameObject();
  // An object is listed in one place, either its parent's children or its scene's roots, and has
  // to leave it before joining another.
  if (m_parent) {
    std::erase(m_parent->m_children, this);
  } else if (go->scene()) {
    go->scene()->RemoveRoot(go);
  }
  m_parent = parent;
  if (parent) {
    parent->m_children.push_back(this);
    // The whole tree belongs to the new parent's scene.
    Scene* scene = parent->gameObject()->scene();
    std::vector<Transform*> stack{this};
    while (!stack.empty()) {
      Transform* t = stack.back();
      stack.pop_back();
      t->gameObject()->SetSceneInternal(scene);
      for (Transform* c : t->m_children) stack.push_back(c);
    }
  } else if (go->scene()) {
    go->scene()->AddRoot(go);
  }

  if (world_position_stays) {
    SetRotation(world_rotation);
    // Divides the parent's scale out again: a world scale of 6 under a parent of 2 gives a local
    // 3. An axis on which the parent's scale is 0 gets 0 in place of a division by zero.
    glm::vec3 parent_scale = parent ? parent->lossyScale() : glm::vec3(1.0f);
    m_local_scale = glm::vec3(parent_scale.x != 0 ? world_scale.x / parent_scale.x : 0.0f,
                              parent_scale.y != 0 ? world_scale.y / parent_scale.y : 0.0f,
                              parent_scale.z != 0 ? world_scale.z / parent_scale.z : 0.0f);
    SetPosition(world_position);
  }
  RectLayoutChanged();
  // Done last, when parent and scene are final, because activity depends on them and waking
  // components may look at the tree.
  go->UpdateActiveInHierarchy();
}

// The position among the parent's children, or among the scene's roots when there is no parent. A
// detached object reports 0.
int Transform::GetSiblingIndex() const {
  if (m_parent) {
    auto& siblings = m_parent->m_children;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
  }
  GameObject* go = gameObject();
  return go->scene() ? go->scene()->RootIndex(go) : 0;
}

void Transform::SetSiblingIndex(int index) {
  if (m_parent) {
    auto& siblings = m_parent->m_children;
    // Removed first, so the index counts positions without this object. In A, B, C, moving A to 2
    // gives B, C, A. Larger values also put it last, and negative ones put it first.
    std::erase(siblings, this);
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
  } else if (Scene* scene = gameObject()->scene()) {
    scene->MoveRoot(gameObject(), index);
  }
  RectLayoutChanged();
}

void Transform::SetAsLastSibling() {
  std::size_t count = m_parent ? m_parent->m_children.size()
                               : (gameObject()->scene() ? gameObject()->scene()->rootCount() : 1);
  // The last valid index is one less than the count, which includes this object. For a detached
  // object this is 0, and SetSiblingIndex has no list to change.
  SetSiblingIndex(static_cast<int>(count) - 1);
}

// Goes down one level for each part of the path and looks at direct children only. The first child
// with a matching name is taken without trying its namesakes, so "A/B" fails if just the second
// "A" has a "B". An empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty() && current) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Empty parts are skipped, so "A//B" and "/A/B" both mean "A/B".
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (Transform* child : current->m_children) {
      if (child->gameObject()->name() == part) {
        next = child;
        break;
      }
    }
    current = next;
  }
  return const_cast<Transform*>(current);
}

std::string Transform::GetFullHierarchy() const {
  std::string path = gameObject()->name();
  // Parents are put in front on the way up, which gives a path such as "Root/Panel/Icon".
  for (const Transform* t = m_parent; t; t = t->m_parent) path = t->gameObject()->name() + "/" + path;
  return path;
}

void Transform::DetachChildren() {
  // A copy, because SetParent removes each child from m_children during the loop.
  auto children = m_children;
  for (Transform* child : children) child->SetParent(nullptr, true);
}

// Puts this transform in the other's place in the tree, with the same local values, parent,
// children and sibling position. Afterwards the other has no links left, so whatever happens to it
// no longer touches the tree.
void Transform::TakeOver(Transform& other) {
  m_local_position = other.m_local_position;
  m_local_rotation = other.m_local_rotation;
  m_local_scale = other.m_local_scale;
  m_parent = other.m_parent;
  m_children = std::move(other.m_children);
  // A moved-from vector has unspecified contents, so it is emptied explicitly.
  other.m_children.clear();
  // Swaps the pointer in place, which keeps the position among the siblings.
  if (m_parent) std::replace(m_parent->m_children.begin(), m_parent->m_children.end(), &other, this);
  for (Transform* child : m_children) child->m_parent = this;
  other.m_parent = nullptr;
  RectLayoutChanged();
}

void Transform::OnObjectDestroy() { Component::OnObjectDestroy(); }

}  // namespace sandtray
