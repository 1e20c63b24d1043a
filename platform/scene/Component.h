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
