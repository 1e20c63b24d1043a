#pragma once

#include "module/script_host/LuaBaseBehaviour.h"

namespace sandtray {

class Collider2D;
class Collision2D;

// The 2D counterpart of LuaPhysicsBehaviour: "OnCollisionEnter2D", "OnCollisionStay2D" and
// "OnCollisionExit2D" with the 2D collision record (a table: collider, otherCollider, rigidbody,
// gameObject, transform, contacts, contactCount, relativeVelocity), the trigger functions ending
// in "2D" with the other 2D collider, and "OnJointBreak2D" with the joint that broke.
class LuaPhysics2DBehaviour : public LuaBaseBehaviour {
  SANDTRAY_TYPE(LuaPhysics2DBehaviour, LuaBaseBehaviour)

 public:
  LuaPhysics2DBehaviour() = default;

  void OnCollisionEnter2D(const Collision2D& collision) override;
  void OnCollisionStay2D(const Collision2D& collision) override;
  void OnCollisionExit2D(const Collision2D& collision) override;
  void OnTriggerEnter2D(Collider2D* other) override;
  void OnTriggerStay2D(Collider2D* other) override;
  void OnTriggerExit2D(Collider2D* other) override;
  // A 2D joint on the object broke (the message "OnJointBreak2D" with the joint component).
  void OnJointBreak2D(Component* joint);

 protected:
  void CacheOwnFunctions() override;
  void ClearOwnFunctions() override;

 private:
  void Collide(const LuaRef& fn, const Collision2D& collision);
  void Trigger(const LuaRef& fn, Collider2D* other);

  LuaRef luaOnCollisionEnter2D, luaOnCollisionExit2D, luaOnCollisionStay2D, luaOnJointBreak2D;
  LuaRef luaOnTriggerEnter2D, luaOnTriggerExit2D, luaOnTriggerStay2D;
};

}  // namespace sandtray
