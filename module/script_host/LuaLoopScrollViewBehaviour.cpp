#include "module/script_host/LuaLoopScrollViewBehaviour.h"

#include <string>

#include "platform/lua/LuaBridge.h"
#include "platform/scene/GameObject.h"

namespace sandtray {
namespace {

Value ItemValue(const std::any& item) {
  if (const auto* v = std::any_cast<Value>(&item)) return *v;
  if (const auto* s = std::any_cast<std::string>(&item)) return Value(*s);
  if (const auto* c = std::any_cast<const char*>(&item)) return Value(*c);
  if (const auto* i = std::any_cast<int>(&item)) return Value(*i);
  if (const auto* i = std::any_cast<std::int64_t>(&item)) return Value(*i);
  if (const auto* f = std::any_cast<float>(&item)) return Value(*f);
  if (const auto* d = std::any_cast<double>(&item)) return Value(*d);
  if (const auto* b = std::any_cast<bool>(&item)) return Value(*b);
  if (const auto* o = std::any_cast<Object*>(&item)) return Value(*o);
  if (const auto* g = std::any_cast<GameObject*>(&item)) return Value(static_cast<Object*>(*g));
  return Value();
}

}  // namespace

SANDTRAY_REGISTER(LuaLoopScrollViewBehaviour) {
  t.Message("ScrollCellIndex", &LuaLoopScrollViewBehaviour::ScrollCellIndex);
  t.Message("ScrollCellContent", &LuaLoopScrollViewBehaviour::ScrollCellContent);
}

void LuaLoopScrollViewBehaviour::CacheOwnFunctions() {
  luaScrollCellIndex = Lookup("ScrollCellIndex");
  luaScrollCellContent = Lookup("ScrollCellContent");
}

void LuaLoopScrollViewBehaviour::ClearOwnFunctions() {
  luaScrollCellIndex.reset();
  luaScrollCellContent.reset();
}

void LuaLoopScrollViewBehaviour::ScrollCellIndex(int index) {
  if (!luaScrollCellIndex.valid()) return;
  CallLua(luaScrollCellIndex, [index](lua_State* L) {
    lua_pushinteger(L, index);
    return 1;
  });
}

void LuaLoopScrollViewBehaviour::ScrollCellContent(const std::any& item) {
  if (!luaScrollCellContent.valid()) return;
  const Value value = ItemValue(item);
  CallLua(luaScrollCellContent, [&](lua_State* L) {
    LuaBridge::PushValue(L, value);
    return 1;
  });
}

void LuaLoopScrollViewBehaviour::OnDestroy() {
  LuaBaseBehaviour::OnDestroy();
  ClearOwnFunctions();
}

}  // namespace sandtray
