#pragma once

#include <filesystem>
#include <string>

#include <lua.hpp>

#include "module/script_host/LuaUtils.h"
#include "module/script_host/LuaManager.h"
#include "platform/lua/LuaBridge.h"
#include "tests/support/EngineFixture.h"

namespace sandtray::testing {

// A module engine whose script environment finds its modules in tests/module/script_host/scripts
// (module "X" is the file X.lua; ScriptsDir() names another folder of the source tree). Scripts
// record what they see in the global table CALLS.
class ScriptHostTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ScriptsFolder() = ScriptsDir();
    LuaManager::SetLuaEnv();
    LuaUtils::Env().AddSearcher(&FixtureSearcher);
    Lua("CALLS = {}");
  }
  void TearDown() override {
    LuaManager::SetLuaEnv();
    ModuleTest::TearDown();
  }

  virtual std::string ScriptsDir() const { return "tests/module/script_host/scripts"; }
  static std::string& ScriptsFolder() {
    static std::string folder;
    return folder;
  }

  static lua_State* L() { return LuaUtils::Env().L(); }

  // Runs a chunk; fails the test when it raises.
  static void Lua(const std::string& code) { ASSERT_TRUE(LuaUtils::Env().DoString(code, "test")) << code; }
  // The value of a Lua expression as text (tostring), "<error>" when it raises.
  static std::string Eval(const std::string& expression) {
    LuaState& env = LuaUtils::Env();
    if (!env.DoString("return tostring(" + expression + ")", "test", 1)) return "<error>";
    std::string out = lua_tostring(env.L(), -1);
    lua_pop(env.L(), 1);
    return out;
  }
  // What the scripts recorded, joined by ",".
  static std::string Calls() { return Eval("table.concat(CALLS, ',')"); }
  static void ClearCalls() { Lua("CALLS = {}"); }

  static int FixtureSearcher(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    const std::filesystem::path file =
        std::filesystem::path(SANDTRAY_SOURCE_DIR) / ScriptsFolder() / (name + ".lua");
    const std::string code = ReadFile(file);
    if (code.empty()) {
      lua_pushfstring(L, "no fixture file '%s'", file.c_str());
      return 1;
    }
    if (luaL_loadbufferx(L, code.data(), code.size(), ("@" + name + ".lua").c_str(), "t") != LUA_OK) return lua_error(L);
    lua_pushstring(L, file.c_str());
    return 2;
  }
};

}  // namespace sandtray::testing
