#include "platform/lua/LuaState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Settings.h"

namespace sandtray {
namespace {

// Instructions between two checks of the budget.
constexpr std::int64_t kHookStep = 10000;

LuaState*& ExtraSpace(lua_State* L) { return *static_cast<LuaState**>(lua_getextraspace(L)); }

// Removes the named members of the table on the top of the stack.
void Remove(lua_State* L, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
}

// Keeps only the named members of the table on the top of the stack.
void KeepOnly(lua_State* L, std::initializer_list<const char*> names) {
  lua_newtable(L);
  for (const char* name : names) {
    lua_getfield(L, -2, name);
    lua_setfield(L, -2, name);
  }
  // Clear the original and copy the kept members back, so that the table the library module
  // registered (package.loaded) is the one that shrinks.
  lua_pushnil(L);
  while (lua_next(L, -3) != 0) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, -5);
  }
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -5);
  }
  lua_pop(L, 1);
}

}  // namespace

LuaLimits LuaLimits::FromSettings() {
  LuaLimits limits;
  const Settings& settings = Settings::Current();
  const std::int64_t memory = settings.GetInt("lua.memoryLimitBytes", static_cast<std::int64_t>(limits.memory_bytes));
  if (memory >= 1)
    limits.memory_bytes = static_cast<std::size_t>(memory);
  else
    Debug::LogWarning("lua.memoryLimitBytes must be at least 1; the default is used");
  const std::int64_t instructions = settings.GetInt("lua.instructionLimit", limits.instructions);
  if (instructions >= 1)
    limits.instructions = instructions;
  else
    Debug::LogWarning("lua.instructionLimit must be at least 1; the default is used");
  return limits;
}

// ---- LuaRef ---------------------------------------------------------------------------------

struct LuaRef::Held {
  std::weak_ptr<LuaState> state;
  std::uint64_t owner = 0;  // the serial of the state it was made in
  int ref = LUA_NOREF;
  ~Held() {
    if (auto s = state.lock()) {
      luaL_unref(s->L(), LUA_REGISTRYINDEX, ref);
      --s->m_held_references;
    }
  }
};

LuaRef::LuaRef(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return;
  LuaState& state = LuaState::From(L);
  lua_pushvalue(L, index);
  auto held = std::make_shared<Held>();
  held->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  held->state = state.alive();
  held->owner = state.m_serial;
  ++state.m_held_references;
  m_ref = held->ref;
  m_owner = held->owner;
  m_held = std::move(held);
}

bool LuaRef::valid() const { return m_held && !m_held->state.expired(); }

LuaState* LuaRef::state() const { return m_held ? m_held->state.lock().get() : nullptr; }

bool LuaRef::Push(lua_State* L) const {
  if (!valid()) {
    lua_pushnil(L);
    return false;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_held->ref);
  return true;
}

bool LuaRef::Push() const {
  LuaState* s = state();
  if (!s) return false;
  lua_rawgeti(s->L(), LUA_REGISTRYINDEX, m_held->ref);
  return true;
}

int LuaRef::type() const {
  LuaState* s = state();
  if (!s) return LUA_TNIL;
  const int t = lua_rawgeti(s->L(), LUA_REGISTRYINDEX, m_held->ref);
  lua_pop(s->L(), 1);
  return t;
}

// ---- LuaState -------------------------------------------------------------------------------

void* LuaState::Allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size) {
  auto* self = static_cast<LuaState*>(ud);
  // For a new block Lua passes the kind of object as old_size; nothing is held yet.
  const std::size_t held = block ? old_size : 0;
  if (new_size == 0) {
    std::free(block);
    self->m_memory_used -= held;
    return nullptr;
  }
  // The limit binds scripts: native code pushing values between calls (where a refusal would
  // have no protected call to end) is not refused.
  if (new_size > held && self->m_depth > 0 && self->m_memory_used - held + new_size > self->m_limits.memory_bytes) {
    self->m_memory_refused = true;
    return nullptr;  // Lua raises its memory error (shrinking never fails)
  }
  void* grown = std::realloc(block, new_size);
  if (!grown) return nullptr;
  self->m_memory_used = self->m_memory_used - held + new_size;
  return grown;
}

void LuaState::CountHook(lua_State* L, lua_Debug*) {
  LuaState& self = From(L);
  if (self.m_depth == 0) return;  // a coroutine resumed outside any native entry: nothing to bill
  self.m_instructions += lua_gethookcount(L);
  if (self.m_instructions > self.m_limits.instructions) {
    self.m_over_budget = true;
    // From here on every instruction raises (here and in the main thread, whose new coroutines
    // inherit it), so a script's own pcall cannot keep the call going; the outermost call
    // restores the step when it returns.
    lua_sethook(L, &LuaState::CountHook, LUA_MASKCOUNT, 1);
    if (L != self.m_L) lua_sethook(self.m_L, &LuaState::CountHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "instruction limit of %I exceeded", static_cast<lua_Integer>(self.m_limits.instructions));
  } else if (lua_gethookcount(L) != self.m_hook_step) {
    lua_sethook(L, &LuaState::CountHook, LUA_MASKCOUNT, self.m_hook_step);
  }
}

int LuaState::MessageHandler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
    message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, message, 1);
  return 1;
}

LuaState::LuaState(const LuaLimits& limits) : m_limits(limits) {
  static std::uint64_t next_serial = 0;
  m_serial = ++next_serial;
  m_alive = std::shared_ptr<LuaState>(this, [](LuaState*) {});
  m_L = lua_newstate(&LuaState::Allocate, this);
  if (!m_L) throw std::runtime_error("Lua state could not be created (memory limit too small?)");
  ExtraSpace(m_L) = this;
  lua_atpanic(m_L, [](lua_State* L) -> int {
    // Only unprotected calls get here; every entry of ours is protected.
    Debug::LogError(std::string("Lua panic: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?"));
    std::abort();
  });
  m_hook_step = static_cast<int>(std::min<std::int64_t>(kHookStep, m_limits.instructions));
  lua_sethook(m_L, &LuaState::CountHook, LUA_MASKCOUNT, m_hook_step);
  OpenLibraries();
}

LuaState::~LuaState() {
  // References held from native code see the state closed from here on.
  m_alive.reset();
  lua_close(m_L);
}

LuaState& LuaState::From(lua_State* L) { return *ExtraSpace(L); }

void LuaState::OpenLibraries() {
  lua_State* L = m_L;
  const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},       {LUA_LOADLIBNAME, luaopen_package},
                                {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
                                {LUA_OSLIBNAME, luaopen_os},        {LUA_STRLIBNAME, luaopen_string},
                                {LUA_MATHLIBNAME, luaopen_math},    {LUA_UTF8LIBNAME, luaopen_utf8},
                                {LUA_DBLIBNAME, luaopen_debug}};
  for (const luaL_Reg& library : libraries) {
    luaL_requiref(L, library.name, library.func, 1);
    lua_pop(L, 1);
  }

  // base: no file access; load takes text only; print writes to the engine log.
  lua_pushglobaltable(L);
  Remove(L, {"dofile", "loadfile"});
  lua_pushcfunction(L, [](lua_State* L) -> int {
    const int n = lua_gettop(L);
    luaL_Buffer line;
    luaL_buffinit(L, &line);
    for (int i = 1; i <= n; ++i) {
      if (i > 1) luaL_addchar(&line, '\t');
      luaL_tolstring(L, i, nullptr);
      luaL_addvalue(&line);
    }
    luaL_pushresult(&line);
    Debug::Log(lua_tostring(L, -1));
    return 0;
  });
  lua_setfield(L, -2, "print");
  lua_getfield(L, -1, "load");
  // load with the mode forced to text: binary chunks can break the interpreter's invariants.
  lua_pushcclosure(
      L,
      [](lua_State* L) -> int {
        const int given = lua_gettop(L);
        if (given >= 3 && !lua_isnil(L, 3) && std::strcmp(luaL_checkstring(L, 3), "t") != 0)
          return luaL_error(L, "load: only text chunks may be loaded (mode \"t\")");
        lua_settop(L, std::max(given, 3));
        lua_pushliteral(L, "t");
        lua_replace(L, 3);
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
      },
      1);
  lua_setfield(L, -2, "load");
  lua_pop(L, 1);

  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, LUA_OSLIBNAME);
  KeepOnly(L, {"clock", "date", "difftime", "time"});
  lua_pop(L, 1);
  lua_getfield(L, -1, LUA_DBLIBNAME);
  KeepOnly(L, {"traceback", "getinfo"});
  lua_pop(L, 1);

  // package: preload only.
  lua_getfield(L, -1, LUA_LOADLIBNAME);
  Remove(L, {"loadlib", "searchpath"});
  lua_pushstring(L, "");
  lua_setfield(L, -2, "path");
  lua_pushstring(L, "");
  lua_setfield(L, -2, "cpath");
  lua_getfield(L, -1, "searchers");
  for (lua_Integer i = luaL_len(L, -1); i >= 2; --i) {
    lua_pushnil(L);
    lua_rawseti(L, -2, i);
  }
  m_searcher_count = 1;
  lua_pop(L, 3);
}

void LuaState::AddSearcher(lua_CFunction searcher) {
  luaL_getsubtable(m_L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(m_L, -1, LUA_LOADLIBNAME);
  lua_getfield(m_L, -1, "searchers");
  lua_pushcfunction(m_L, searcher);
  lua_rawseti(m_L, -2, luaL_len(m_L, -2) + 1);
  lua_pop(m_L, 3);
  ++m_searcher_count;
}

void LuaState::Preload(const char* name, lua_CFunction opener) {
  luaL_getsubtable(m_L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(m_L, opener);
  lua_setfield(m_L, -2, name);
  lua_pop(m_L, 1);
}

bool LuaState::Load(std::string_view code, std::string_view chunk_name) {
  const std::string name(chunk_name);
  const int status = luaL_loadbufferx(m_L, code.data(), code.size(), name.c_str(), "t");
  if (status == LUA_OK) return true;
  Debug::LogError(std::string("Lua: ") + (lua_tostring(m_L, -1) ? lua_tostring(m_L, -1) : "load failed"));
  lua_pop(m_L, 1);
  if (status == LUA_ERRMEM) ReportLimits();
  return false;
}

bool LuaState::DoString(std::string_view code, std::string_view chunk_name, int results) {
  if (!Load(code, chunk_name)) return false;
  return PCall(0, results, chunk_name);
}

int LuaState::ProtectedCall(int arguments, int results) {
  const int base = lua_gettop(m_L) - arguments;  // the function's index
  lua_pushcfunction(m_L, &LuaState::MessageHandler);
  lua_insert(m_L, base);
  if (m_depth++ == 0) {
    m_instructions = 0;
    m_over_budget = false;
    m_memory_refused = false;
  }
  const int status = lua_pcall(m_L, arguments, results, base);
  if (--m_depth == 0 && m_over_budget) lua_sethook(m_L, &LuaState::CountHook, LUA_MASKCOUNT, m_hook_step);
  lua_remove(m_L, base);
  return status;
}

void LuaState::ReportLimits() {
  if (m_over_budget)
    Debug::LogError("Lua: a call ran past the instruction limit of " + std::to_string(m_limits.instructions) +
                    " and was ended");
  if (m_memory_refused)
    Debug::LogError("Lua: the memory limit of " + std::to_string(m_limits.memory_bytes) +
                    " bytes was reached; an allocation was refused");
  if (m_depth == 0) m_over_budget = m_memory_refused = false;
}

bool LuaState::PCall(int arguments, int results, std::string_view context) {
  if (ProtectedCall(arguments, results) == LUA_OK) return true;
  const char* text = lua_tostring(m_L, -1);
  std::string message = context.empty() ? std::string() : std::string(context) + ": ";
  message += text ? text : "(error without a message)";
  lua_pop(m_L, 1);
  Debug::LogError(message);
  ReportLimits();
  return false;
}

bool LuaState::PCall(int arguments, int results, std::string* error) {
  if (ProtectedCall(arguments, results) == LUA_OK) return true;
  if (error) {
    const char* text = lua_tostring(m_L, -1);
    *error = text ? text : "(error without a message)";
  }
  lua_pop(m_L, 1);
  ReportLimits();
  return false;
}

bool LuaState::Call(const LuaRef& function, std::string_view context) { return CallHeld(function, nullptr, context); }

bool LuaState::Call(const LuaRef& function, const LuaRef& self, std::string_view context) {
  return CallHeld(function, &self, context);
}

bool LuaState::CallHeld(const LuaRef& function, const LuaRef* self, std::string_view context) {
  // The hot path (a behaviour's Update): the handler goes below the function as it is pushed,
  // with no stack rotation, and a reference of this very state needs no liveness check.
  // An empty handle has owner 0, which no state has.
  if (function.m_owner != m_serial || (self && self->m_owner != m_serial)) {
    const bool closed = !function.valid() || (self && !self->valid());
    Debug::LogError(std::string(context.empty() ? "Lua call" : context) +
                    (closed ? ": the function's Lua state is closed" : ": the function belongs to another Lua state"));
    return false;
  }
  lua_pushcfunction(m_L, &LuaState::MessageHandler);
  lua_rawgeti(m_L, LUA_REGISTRYINDEX, function.m_ref);
  if (self) lua_rawgeti(m_L, LUA_REGISTRYINDEX, self->m_ref);
  if (m_depth++ == 0) {
    m_instructions = 0;
    m_over_budget = false;
    m_memory_refused = false;
  }
  const int status = lua_pcall(m_L, self ? 1 : 0, 0, self ? -3 : -2);
  if (--m_depth == 0 && m_over_budget) lua_sethook(m_L, &LuaState::CountHook, LUA_MASKCOUNT, m_hook_step);
  if (status == LUA_OK) {
    lua_pop(m_L, 1);
    return true;
  }
  const char* text = lua_tostring(m_L, -1);
  std::string message = context.empty() ? std::string() : std::string(context) + ": ";
  message += text ? text : "(error without a message)";
  lua_pop(m_L, 2);
  Debug::LogError(message);
  ReportLimits();
  return false;
}

void LuaState::Collect() { lua_gc(m_L, LUA_GCCOLLECT); }

void LuaState::Step() { lua_gc(m_L, LUA_GCSTEP, 0); }

}  // namespace sandtray
