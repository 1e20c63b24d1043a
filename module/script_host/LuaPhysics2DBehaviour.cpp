#include "module/script_host/LuaPhysics2DBehaviour.h"

#include "module/script_host/LuaUtils.h"
#include "platform/lua/LuaBridge.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/PhysicsValues.h"
#include "platform/physics/Rigidbody2D.h"

namespace sandtray {
SANDTRAY_REGISTER(LuaPhysics2DBehaviour) { t.Message("OnJointBreak2D", &LuaPhysics2DBehaviour::OnJointBreak2D); }

void LuaPhysics2DBehaviour::CacheOwnFunctions() {
  luaOnCollisionEnter2D = Lookup("OnCollisionEnter2D");
  luaOnCollisionExit2D = Lookup("OnCollisionExit2D");
  luaOnCollisionStay2D = Lookup("OnCollisionStay2D");
  luaOnJointBreak2D = Lookup("OnJointBreak2D");
  luaOnTriggerEnter2D = Lookup("OnTriggerEnter2D");
  luaOnTriggerExit2D = Lookup("OnTriggerExit2D");
  luaOnTriggerStay2D = Lookup("OnTriggerStay2D");
}

void LuaPhysics2DBehaviour::ClearOwnFunctions() {
  for (LuaRef* fn : {&luaOnCollisionEnter2D, &luaOnCollisionExit2D, &luaOnCollisionStay2D, &luaOnJointBreak2D,
                     &luaOnTriggerEnter2D, &luaOnTriggerExit2D, &luaOnTriggerStay2D})
    fn->reset();
}

void LuaPhysics2DBehaviour::Collide(const LuaRef& fn, const Collision2D& collision) {
  if (!fn.valid()) return;
  CallLua(fn, [&](lua_State* L) {
    LuaBridge::PushValue(L, ValueTraits<Collision2D>::To(collision));
    return 1;
  });
}

void LuaPhysics2DBehaviour::Trigger(const LuaRef& fn, Collider2D* other) {
  if (!fn.valid()) return;
  CallLua(fn, [&](lua_State* L) {
    LuaBridge::PushObject(L, other);
    return 1;
  });
}

void LuaPhysics2DBehaviour::OnCollisionEnter2D(const Collision2D& c) { Collide(luaOnCollisionEnter2D, c); }
void LuaPhysics2DBehaviour::OnCollisionStay2D(const Collision2D& c) { Collide(luaOnCollisionStay2D, c); }
void LuaPhysics2DBehaviour::OnCollisionExit2D(const Collision2D& c) { Collide(luaOnCollisionExit2D, c); }
void LuaPhysics2DBehaviour::OnTriggerEnter2D(Collider2D* other) { Trigger(luaOnTriggerEnter2D, other); }
void LuaPhysics2DBehaviour::OnTriggerStay2D(Collider2D* other) { Trigger(luaOnTriggerStay2D, other); }
void LuaPhysics2DBehaviour::OnTriggerExit2D(Collider2D* other) { Trigger(luaOnTriggerExit2D, other); }

void LuaPhysics2DBehaviour::OnJointBreak2D(Component* joint) {
  if (!luaOnJointBreak2D.valid()) return;
  CallLua(luaOnJointBreak2D, [&](lua_State* L) {
    LuaBridge::PushObject(L, joint);
    return 1;
  });
}

}  // namespace sandtray
