#pragma once

namespace sandtray {

// The vector, quaternion and colour types scripts work with, as a Lua chunk: it takes the
// `sandtray` table, sets Vector2, Vector3, Vector4, Quaternion and Color in it (each the class
// table with `new`, constants and functions; instances are plain tables of components with the
// class's metatable) and returns the five metatables in that order. Native values of those kinds
// arrive as such tables; the bridge turns them back into lists of numbers.
inline constexpr const char* kLuaVectorsSource = R"lua(
local ns = ...
local sqrt, type, setmetatable, rawget, format = math.sqrt, type, setmetatable, rawget, string.format

local function class(name, keys, constants, derived)
  local methods, meta, cls = {}, {}, {}
  local n = #keys
  meta.__name = "sandtray." .. name
  meta.__index = function(v, k)
    local m = methods[k]
    if m ~= nil then return m end
    local d = derived[k]
    if d ~= nil then return d(v) end
    return nil
  end
  local function new(...)
    local args, v = {...}, {}
    for i = 1, n do v[keys[i]] = args[i] or (constants.default and constants.default[i]) or 0 end
    return setmetatable(v, meta)
  end
  cls.new = new
  meta.__eq = function(a, b)
    for i = 1, n do if a[keys[i]] ~= b[keys[i]] then return false end end
    return true
  end
  meta.__tostring = function(v)
    local parts = {}
    for i = 1, n do parts[i] = format("%.2f", v[keys[i]]) end
    return "(" .. table.concat(parts, ", ") .. ")"
  end
  setmetatable(cls, {
    __index = function(_, k)
      local c = constants[k]
      if c ~= nil and k ~= "default" then return new(table.unpack(c)) end
      return methods[k]
    end,
    __call = function(_, ...) return new(...) end,
  })
  ns[name] = cls
  return cls, meta, methods, new
end

local function vector(name, keys, constants)
  local n = #keys
  local derived = {}
  local cls, meta, methods, new = class(name, keys, constants, derived)
  local function map2(a, b, f)
    local v = {}
    for i = 1, n do local k = keys[i]; v[k] = f(a[k], b[k]) end
    return setmetatable(v, meta)
  end
  local function scale(a, s)
    local v = {}
    for i = 1, n do local k = keys[i]; v[k] = a[k] * s end
    return setmetatable(v, meta)
  end
  meta.__add = function(a, b) return map2(a, b, function(x, y) return x + y end) end
  meta.__sub = function(a, b) return map2(a, b, function(x, y) return x - y end) end
  meta.__mul = function(a, b)
    if type(a) == "number" then return scale(b, a) end
    if type(b) == "number" then return scale(a, b) end
    return map2(a, b, function(x, y) return x * y end)
  end
  meta.__div = function(a, b) return scale(a, 1 / b) end
  meta.__unm = function(a) return scale(a, -1) end
  local function dot(a, b)
    local s = 0
    for i = 1, n do local k = keys[i]; s = s + a[k] * b[k] end
    return s
  end
  derived.sqrMagnitude = function(v) return dot(v, v) end
  derived.magnitude = function(v) return sqrt(dot(v, v)) end
  derived.normalized = function(v)
    local m = sqrt(dot(v, v))
    if m < 1e-5 then return new() end
    return scale(v, 1 / m)
  end
  methods.Dot = dot
  methods.Distance = function(a, b) return (a - b).magnitude end
  methods.Lerp = function(a, b, t)
    t = t < 0 and 0 or (t > 1 and 1 or t)
    return a + (b - a) * t
  end
  methods.Scale = function(a, b) return map2(a, b, function(x, y) return x * y end) end
  methods.Set = function(v, ...)
    local args = {...}
    for i = 1, n do v[keys[i]] = args[i] or 0 end
  end
  return cls, meta, methods
end

local _, v2 = vector("Vector2", {"x", "y"},
  {zero = {0, 0}, one = {1, 1}, up = {0, 1}, down = {0, -1}, left = {-1, 0}, right = {1, 0}})
local _, v3, v3m = vector("Vector3", {"x", "y", "z"},
  {zero = {0, 0, 0}, one = {1, 1, 1}, up = {0, 1, 0}, down = {0, -1, 0}, left = {-1, 0, 0},
   right = {1, 0, 0}, forward = {0, 0, 1}, back = {0, 0, -1}})
v3m.Cross = function(a, b)
  return setmetatable({x = a.y * b.z - a.z * b.y, y = a.z * b.x - a.x * b.z, z = a.x * b.y - a.y * b.x}, v3)
end
local _, v4 = vector("Vector4", {"x", "y", "z", "w"}, {zero = {0, 0, 0, 0}, one = {1, 1, 1, 1}})

local _, q, qm = class("Quaternion", {"x", "y", "z", "w"}, {identity = {0, 0, 0, 1}, default = {0, 0, 0, 1}}, {})
q.__mul = function(a, b)
  if getmetatable(b) == v3 then
    -- Rotates the vector: v + 2w(u x v) + 2u x (u x v).
    local ux, uy, uz, w = a.x, a.y, a.z, a.w
    local tx, ty, tz = 2 * (uy * b.z - uz * b.y), 2 * (uz * b.x - ux * b.z), 2 * (ux * b.y - uy * b.x)
    return setmetatable({x = b.x + w * tx + uy * tz - uz * ty, y = b.y + w * ty + uz * tx - ux * tz,
                         z = b.z + w * tz + ux * ty - uy * tx}, v3)
  end
  return setmetatable({
    x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
    y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
    z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
    w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z}, q)
end
qm.Euler = function(x, y, z)
  if type(x) == "table" then x, y, z = x.x, x.y, x.z end
  -- Degrees; rotation about z, then x, then y.
  local r = math.pi / 360
  local cx, sx, cy, sy, cz, sz = math.cos(x * r), math.sin(x * r), math.cos(y * r), math.sin(y * r),
                                 math.cos(z * r), math.sin(z * r)
  return setmetatable({x = cy * sx * cz + sy * cx * sz, y = sy * cx * cz - cy * sx * sz,
                       z = cy * cx * sz - sy * sx * cz, w = cy * cx * cz + sy * sx * sz}, q)
end

local _, c = class("Color", {"r", "g", "b", "a"},
  {default = {0, 0, 0, 1}, white = {1, 1, 1, 1}, black = {0, 0, 0, 1}, red = {1, 0, 0, 1},
   green = {0, 1, 0, 1}, blue = {0, 0, 1, 1}, clear = {0, 0, 0, 0}}, {})

return v2, v3, v4, q, c
)lua";

}  // namespace sandtray
