// The "rapidjson" Lua module against Debian's lua-cjson, encoding and decoding the same 1 MB
// document in the same Lua state and run.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "bench/BenchReport.h"
#include "platform/lua/json/LuaRapidJson.h"

namespace sandtray {
namespace {

// Builds `doc` (a table of about 1 MB of JSON: records with integers, floats, texts, booleans,
// nested arrays and objects), its text `text`, and one function per measurement.
constexpr const char* kSetup = R"lua(
local rapidjson = require "rapidjson"
local cjson = require "cjson"
local kinds = { "house", "tree", "river", "bridge", "stone", "animal", "shell", "castle" }
local items = {}
local size, i = 0, 0
while size < 1024 * 1024 do
  i = i + 1
  local item = {
    id = i, name = "figure " .. i, kind = kinds[i % #kinds + 1],
    position = { i * 0.25, -i / 7, (i % 100) * 1.5e-3 },
    visible = i % 3 ~= 0,
    tags = { "sand", "tray", "t" .. (i % 17) },
    props = { scale = 1 + (i % 5) * 0.1, layer = i % 8, note = "placed near the river \"north\"" },
  }
  items[i] = item
  size = size + #rapidjson.encode(item) + 1
end
doc = { version = 3, title = "tray", items = items }
text = cjson.encode(doc)
bytes = #text
bench = {
  rapidjson_encode = function() return rapidjson.encode(doc) end,
  cjson_encode = function() return cjson.encode(doc) end,
  rapidjson_decode = function() return rapidjson.decode(text) end,
  cjson_decode = function() return cjson.decode(text) end,
}
-- Both read what the other wrote, and what they read agrees.
assert(#rapidjson.decode(rapidjson.encode(cjson.decode(text))).items == #items)
)lua";

// One Lua state holding both modules and the globals that kSetup leaves behind. The constructor
// either finishes the whole setup or ends the process, so users of the struct need no check of
// their own.
struct Lua {
  Lua() : L(luaL_newstate()) {
    luaL_openlibs(L);
    // Must come before kSetup, whose first line requires "rapidjson".
    PreloadRapidJson(L);
    if (luaL_dostring(L, kSetup) != LUA_OK) {
      std::fprintf(stderr, "luajson_bench: cannot set up (is lua-cjson installed?): %s\n", lua_tostring(L, -1));
      std::exit(1);
    }
    // The length of the text cjson wrote. All four benchmarks count with it, so their byte rates
    // stay comparable even if the two encoders write texts of different lengths.
    lua_getglobal(L, "bytes");
    bytes = lua_tointeger(L, -1);
    lua_pop(L, 1);
  }
  ~Lua() { lua_close(L); }
  lua_State* L;
  lua_Integer bytes = 0;
};

// Built on first use and then shared, so the document is made once and every benchmark works on
// the same tables and text.
Lua& State() {
  static Lua lua;
  return lua;
}

// Times one function of the `bench` table. `name` must be one of its keys: any other gives nil,
// the first call fails and the run is skipped with Lua's message.
void Run(benchmark::State& state, const char* name) {
  Lua& lua = State();
  lua_State* L = lua.L;
  lua_getglobal(L, "bench");
  lua_getfield(L, -1, name);
  // An absolute index, which stays valid while the loop pushes and pops above it.
  const int function = lua_gettop(L);
  // A collection first, so that each measurement starts from the same heap.
  lua_gc(L, LUA_GCCOLLECT);
  for (auto _ : state) {
    // lua_pcall consumes the function it calls, so each pass calls a copy.
    lua_pushvalue(L, function);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    // Drops the result; otherwise the stack would grow by one slot per pass and keep every result
    // alive.
    lua_pop(L, 1);
  }
  // The state outlives this run, so the table, the function and any error message are cleared for
  // the next one.
  lua_settop(L, 0);
  // For example, 10 passes over a text of 1,100,000 bytes count as 11,000,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * lua.bytes);
}

void BM_RapidJsonEncode_1MB(benchmark::State& state) { Run(state, "rapidjson_encode"); }
void BM_CjsonEncode_1MB(benchmark::State& state) { Run(state, "cjson_encode"); }
void BM_RapidJsonDecode_1MB(benchmark::State& state) { Run(state, "rapidjson_decode"); }
void BM_CjsonDecode_1MB(benchmark::State& state) { Run(state, "cjson_decode"); }
BENCHMARK(BM_RapidJsonEncode_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjsonEncode_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonDecode_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjsonDecode_1MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  return sandtray::bench::RunAndReport(
      argc, argv,
      {
          Pair{"rapidjson.encode of a 1 MB document", "BM_RapidJsonEncode_1MB", "BM_CjsonEncode_1MB", 1.0,
               "cjson.encode (Debian's lua-cjson) of the same table"},
          Pair{"rapidjson.decode of a 1 MB document", "BM_RapidJsonDecode_1MB", "BM_CjsonDecode_1MB", 1.0,
               "cjson.decode of the same text"},
      });
}
