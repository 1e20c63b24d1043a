#pragma once

#include <any>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

class GameObject;
class Transform;
class Collider;
class Collision;
class Collider2D;
class Collision2D;

// A part of a GameObject. Owned by its GameObject; lives until it or its object is destroyed.
//
// Lifecycle hooks, in the order the engine calls them (see Behaviour for the enabled ones):
// Awake once, when the object is first active in the hierarchy (at once from AddComponent on an
// active object); OnDestroy once, when the component or its object is destroyed, only if Awake
// ran. Other components of the object may not exist yet during Awake of an object being built by
// AddComponent; scene loading builds every object before any Awake.
class Component : public Object {
  SANDTRAY_TYPE(Component, Object)

 public:
  Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}

  // Physics messages, delivered in the fixed step after the physics world advanced, to every
  // component of the objects involved (the collider's object, and its rigid body's when that is
  // another). Enter in the first step two colliders touch or overlap, Stay in each later step they
  // still do, Exit in the first step they no longer do. Triggers pass the other collider,
  // contacts the collision record as seen from this object. Neither is kept after the call.
  virtual void OnTriggerEnter(Collider* /*other*/) {}
  virtual void OnTriggerStay(Collider* /*other*/) {}
  virtual void OnTriggerExit(Collider* /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnCollisionStay(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}
  virtual void OnTriggerEnter2D(Collider2D* /*other*/) {}
  virtual void OnTriggerStay2D(Collider2D* /*other*/) {}
  virtual void OnTriggerExit2D(Collider2D* /*other*/) {}
  virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
  virtual void OnCollisionStay2D(const Collision2D& /*collision*/) {}
  virtual void OnCollisionExit2D(const Collision2D& /*collision*/) {}

  GameObject* gameObject() const { return m_game_object; }
  Transform* transform() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view tag) const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInParent(bool include_inactive = false) const;
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const;

  // Calls the named message on every component of this object that has it.
  void SendMessage(std::string_view method, const std::any& argument = {}) const;

  // Engine bookkeeping.
  bool awoken() const { return m_awoken; }

 protected:
  void OnObjectDestroy() override;

 private:
  friend class GameObject;
  friend class Behaviour;
  friend class Engine;
  GameObject* m_game_object = nullptr;
  bool m_awoken = false;
};

}  // namespace sandtray
