#pragma once

#include "module/script_host/LuaBaseBehaviour.h"

namespace sandtray {

class Collider;
class Collision;

// A Lua behaviour that also receives the 3D physics messages: "OnCollisionEnter", "OnCollisionStay"
// and "OnCollisionExit" with the collision record (a table: collider, rigidbody, gameObject,
// transform, contacts, contactCount, relativeVelocity, impulse), "OnTriggerEnter", "OnTriggerStay"
// and "OnTriggerExit" with the other collider, and "OnJointBreak" with the break force. Its
// functions are looked up after the object's "Awake" ran.
class LuaPhysicsBehaviour : public LuaBaseBehaviour {
  SANDTRAY_TYPE(LuaPhysicsBehaviour, LuaBaseBehaviour)

 public:
  LuaPhysicsBehaviour() = default;

  void OnCollisionEnter(const Collision& collision) override;
  void OnCollisionStay(const Collision& collision) override;
  void OnCollisionExit(const Collision& collision) override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  // A joint on the object broke with this force (the message "OnJointBreak").
  void OnJointBreak(float breakForce);

 protected:
  void CacheOwnFunctions() override;
  void ClearOwnFunctions() override;

 private:
  void Collide(const LuaRef& fn, const Collision& collision);
  void Trigger(const LuaRef& fn, Collider* other);

  LuaRef luaOnCollisionEnter, luaOnCollisionExit, luaOnCollisionStay, luaOnJointBreak;
  LuaRef luaOnTriggerEnter, luaOnTriggerExit, luaOnTriggerStay;
};

}  // namespace sandtray
