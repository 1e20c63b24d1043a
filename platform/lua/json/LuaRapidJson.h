#pragma once

// The "rapidjson" Lua module: JSON encoding and decoding for scripts, on RapidJSON.
//
//   rapidjson.encode(value [, options]) -> text
//   rapidjson.dump(value, path [, options]) -> true | nil, error
//   rapidjson.decode(text) -> value | nil, error
//   rapidjson.load(path) -> value | nil, error
//   rapidjson.null, rapidjson.object([t]), rapidjson.array([t]),
//   rapidjson.isobject(v), rapidjson.isarray(v), rapidjson._NAME, rapidjson._VERSION
//
// options: {pretty = bool, sort_keys = bool, empty_table_as_array = bool}, all false by default.
//
// Encoding: a table is an array when its metatable's field __jsontype is "array", or when it is
// unmarked and its length is above 0, or when it is unmarked and empty and empty_table_as_array
// is set; otherwise it is an object, whose keys that are not strings are left out. nil and
// rapidjson.null give null; integers stay integers (64 bits); a float gives the shortest text
// that reads back as the same float. NaN and infinities, functions, userdata, threads, light
// userdata other than rapidjson.null, a table inside itself and nesting deeper than 512 levels
// raise a Lua error naming what was wrong; nothing is written then (dump writes to a temporary
// file and renames it into place).
//
// Decoding is iterative (RapidJSON's reader with kParseIterativeFlag, its events pushed straight
// onto the Lua stack) and refuses text nested deeper than 512 levels. JSON null gives
// rapidjson.null; objects and arrays come back marked with __jsontype, so they encode back as
// what they were (an empty array stays an array). Integers that fit 64 bits give Lua integers,
// other numbers floats (correctly rounded). A bad text gives nil and
// "<what> (line L, column C)".
//
// rapidjson.null is the light userdata holding the null pointer: the same value in every Lua
// state (and equal to other modules' nulls of that form).
//
// No Lua code runs inside encode or decode (no metamethod is called; tables are read raw).

struct lua_State;

extern "C" __attribute__((visibility("default"))) int luaopen_rapidjson(lua_State* L);

namespace sandtray {

// Makes `require "rapidjson"` in `L` open the module built into this library (sets
// package.preload.rapidjson). Needs the package library to be open in `L`.
void PreloadRapidJson(lua_State* L);

}  // namespace sandtray
