#include "module/script_host/LuaPhysicsBehaviour.h"

#include "module/script_host/LuaUtils.h"
#include "platform/lua/LuaBridge.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsValues.h"
#include "platform/physics/Rigidbody.h"

namespace sandtray {
SANDTRAY_REGISTER(LuaPhysicsBehaviour) { t.Message("OnJointBreak", &LuaPhysicsBehaviour::OnJointBreak); }

void LuaPhysicsBehaviour::CacheOwnFunctions() {
  luaOnCollisionEnter = Lookup("OnCollisionEnter");
  luaOnCollisionExit = Lookup("OnCollisionExit");
  luaOnCollisionStay = Lookup("OnCollisionStay");
  luaOnJointBreak = Lookup("OnJointBreak");
  luaOnTriggerEnter = Lookup("OnTriggerEnter");
  luaOnTriggerExit = Lookup("OnTriggerExit");
  luaOnTriggerStay = Lookup("OnTriggerStay");
}

void LuaPhysicsBehaviour::ClearOwnFunctions() {
  for (LuaRef* fn : {&luaOnCollisionEnter, &luaOnCollisionExit, &luaOnCollisionStay, &luaOnJointBreak,
                     &luaOnTriggerEnter, &luaOnTriggerExit, &luaOnTriggerStay})
    fn->reset();
}

void LuaPhysicsBehaviour::Collide(const LuaRef& fn, const Collision& collision) {
  if (!fn.valid()) return;
  CallLua(fn, [&](lua_State* L) {
    LuaBridge::PushValue(L, ValueTraits<Collision>::To(collision));
    return 1;
  });
}

void LuaPhysicsBehaviour::Trigger(const LuaRef& fn, Collider* other) {
  if (!fn.valid()) return;
  CallLua(fn, [&](lua_State* L) {
    LuaBridge::PushObject(L, other);
    return 1;
  });
}

void LuaPhysicsBehaviour::OnCollisionEnter(const Collision& c) { Collide(luaOnCollisionEnter, c); }
void LuaPhysicsBehaviour::OnCollisionStay(const Collision& c) { Collide(luaOnCollisionStay, c); }
void LuaPhysicsBehaviour::OnCollisionExit(const Collision& c) { Collide(luaOnCollisionExit, c); }
void LuaPhysicsBehaviour::OnTriggerEnter(Collider* other) { Trigger(luaOnTriggerEnter, other); }
void LuaPhysicsBehaviour::OnTriggerStay(Collider* other) { Trigger(luaOnTriggerStay, other); }
void LuaPhysicsBehaviour::OnTriggerExit(Collider* other) { Trigger(luaOnTriggerExit, other); }

void LuaPhysicsBehaviour::OnJointBreak(float breakForce) {
  if (!luaOnJointBreak.valid()) return;
  CallLua(luaOnJointBreak, [&](lua_State* L) {
    lua_pushnumber(L, breakForce);
    return 1;
  });
}

}  // namespace sandtray
