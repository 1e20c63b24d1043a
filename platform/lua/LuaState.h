#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <lua.hpp>

namespace sandtray {

// How far one Lua state may go. A script past either limit gets a Lua error (which it may not
// swallow: see LuaState), the line is logged, and the native caller goes on.
struct LuaLimits {
  // Bytes the state may hold at once; allocations past it inside a call from native code fail
  // with Lua's memory error (native pushes between calls are not refused).
  std::size_t memory_bytes = std::size_t{512} << 20;
  // Lua instructions one call from native code may run (its nested calls included). The
  // default is generous: several seconds of plain Lua work on a desktop core, more on a phone.
  std::int64_t instructions = 4'000'000'000;

  // From the settings "lua.memoryLimitBytes" and "lua.instructionLimit"; the defaults above for
  // keys that are missing; a value below 1 is refused with a warning and the default kept.
  static LuaLimits FromSettings();
};

class LuaState;

// A Lua value held from native code through the state's registry (luaL_ref). Copies share one
// reference; the last copy to go releases it. A LuaRef outlives its state safely: once the state
// is closed it is empty (valid() is false) and releasing it touches nothing. Main thread only.
class LuaRef {
 public:
  LuaRef() = default;
  // Holds the value at `index` of `L` (a thread of a LuaState); nil holds nothing.
  LuaRef(lua_State* L, int index);

  // True while it holds a value and its state is open.
  bool valid() const;
  explicit operator bool() const { return valid(); }
  // The state, or null when closed or empty.
  LuaState* state() const;
  // Pushes the value onto `L` (a thread of the same state), or nil when not valid; returns valid().
  bool Push(lua_State* L) const;
  // Pushes onto the state's main thread.
  bool Push() const;
  // The Lua type of the value (LUA_TNIL when not valid).
  int type() const;
  void reset() {
    m_held.reset();
    m_ref = LUA_NOREF;
    m_owner = 0;
  }

  LuaRef(const LuaRef&) = default;
  LuaRef& operator=(const LuaRef&) = default;
  // A moved-from handle is empty.
  LuaRef(LuaRef&& other) noexcept : m_held(std::move(other.m_held)), m_ref(other.m_ref), m_owner(other.m_owner) {
    other.reset();
  }
  LuaRef& operator=(LuaRef&& other) noexcept {
    if (this != &other) {
      m_held = std::move(other.m_held);
      m_ref = other.m_ref;
      m_owner = other.m_owner;
      other.reset();
    }
    return *this;
  }

  friend bool operator==(const LuaRef& a, const LuaRef& b) { return a.m_held == b.m_held; }

 private:
  friend class LuaState;
  struct Held;
  std::shared_ptr<Held> m_held;
  // Copies of the held reference and its state's serial, so that a call reads them from the
  // handle itself rather than from the shared block.
  int m_ref = LUA_NOREF;
  std::uint64_t m_owner = 0;
};

// One sandboxed Lua 5.4 state: our allocator (refusing past the memory limit), an
// instruction-count hook (ending a call that runs past the instruction limit), and only safe
// libraries:
//   - base (without dofile and loadfile; load accepts text chunks only; print writes one line to
//     the engine log at log level, its arguments separated by tabs), coroutine, table, string,
//     math, utf8;
//   - os with clock, date, difftime and time only;
//   - debug with traceback and getinfo only (no sethook: scripts cannot lift the limit);
//   - package and require with the preload searcher only: package.path and package.cpath are
//     empty, loadlib and the file and C searchers are gone. AddSearcher and Preload add the
//     module's own loaders;
//   - no io.
//
// Native code enters Lua through PCall (or Call and DoString on top of it): the instruction
// budget starts afresh at each outermost entry, nested entries (Lua calling native calling Lua)
// share it. Once a call is over budget every later instruction check raises again, so a script's
// own pcall cannot keep it running. Errors are logged through the engine log (Debug) with their
// traceback and reported as a false result; nothing is thrown at the caller.
//
// Main thread only. Lua is the C++ build of the library: a Lua error unwinds C++ frames as an
// exception, which code between two protected entries must not catch with catch (...) unless
// it rethrows.
class LuaState {
 public:
  explicit LuaState(const LuaLimits& limits = LuaLimits::FromSettings());
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* L() const { return m_L; }
  // The LuaState of a state or any of its threads (coroutines).
  static LuaState& From(lua_State* L);

  // Module loading: a searcher gets the module name and returns a loader function (and an extra
  // value passed to it) or a text saying why it did not find the module, as Lua's own searchers
  // do. Searchers are consulted after the preload table, in the order they were added.
  void AddSearcher(lua_CFunction searcher);
  // package.preload[name] = opener: `require(name)` calls it once and caches what it returns.
  void Preload(const char* name, lua_CFunction opener);

  // Compiles a text chunk and pushes it as a function. On a syntax error logs it (with
  // `chunk_name`), pushes nothing and returns false. Binary chunks are refused.
  bool Load(std::string_view code, std::string_view chunk_name);
  // Load and PCall; on success the chunk's `results` results (LUA_MULTRET for all) are left on
  // the stack.
  bool DoString(std::string_view code, std::string_view chunk_name = "chunk", int results = 0);

  // Calls the function below `arguments` values on the top of the main thread's stack, as
  // lua_pcall does. On success leaves `results` results; on failure leaves nothing, logs
  // "<context>: <error with traceback>" at error level (just the error when context is empty)
  // and returns false.
  bool PCall(int arguments, int results, std::string_view context = {});
  // The same without logging: the error text (with traceback) goes to `error`.
  bool PCall(int arguments, int results, std::string* error);
  // Calls a held function with no arguments and no results (a behaviour's Update): the
  // quickest way in. False, with the error logged, on failure, when `function` is not valid or
  // when it was made in another state.
  bool Call(const LuaRef& function, std::string_view context = {});
  // The same with one argument, `self` (a behaviour's table: Update(self)).
  bool Call(const LuaRef& function, const LuaRef& self, std::string_view context = {});

  // One full garbage collection; one incremental step (housekeeping).
  void Collect();
  void Step();

  const LuaLimits& limits() const { return m_limits; }
  std::size_t memory_used() const { return m_memory_used; }
  // Values held from native code (LuaRef) right now; for tests of release on drop.
  std::size_t held_references() const { return m_held_references; }

  // Token for LuaRef and callbacks: expires when the state closes.
  std::weak_ptr<LuaState> alive() const { return m_alive; }

 private:
  friend class LuaRef;
  static void* Allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size);
  static void CountHook(lua_State* L, lua_Debug* ar);
  static int MessageHandler(lua_State* L);
  void OpenLibraries();
  int ProtectedCall(int arguments, int results);
  bool CallHeld(const LuaRef& function, const LuaRef* self, std::string_view context);
  void ReportLimits();

  LuaLimits m_limits;
  std::uint64_t m_serial = 0;  // unique in the process: a held value knows its state by it
  lua_State* m_L = nullptr;
  std::shared_ptr<LuaState> m_alive;  // non-owning (empty deleter); weak copies see the close

  // Memory accounting (the allocator's).
  std::size_t m_memory_used = 0;
  bool m_memory_refused = false;

  // Instruction budget of the outermost call in progress.
  int m_depth = 0;
  std::int64_t m_instructions = 0;
  bool m_over_budget = false;
  int m_hook_step = 0;  // instructions between two checks

  std::size_t m_held_references = 0;
  int m_searcher_count = 0;
};

}  // namespace sandtray
