-- What a script may not reach, and scripts that run or grow without bound.
local T = {}

-- Each name is a path from the globals; the value found there, or nil.
function T.lookup(path)
  local value = _G
  for part in string.gmatch(path, "[^.]+") do
    if type(value) ~= "table" then return nil end
    value = value[part]
  end
  return value
end

function T.searchers() return #package.searchers end

function T.say() print("from a script", 42, nil) end

function T.spin() while true do end end

-- A loop that swallows the limit's error with its own pcall, again and again.
function T.spin_guarded()
  while true do pcall(function() while true do end end) end
end

-- The loop runs in a coroutine, which inherits the hook.
function T.spin_in_coroutine()
  coroutine.wrap(function() while true do end end)()
end

function T.grow()
  local t = {}
  local i = 0
  while true do
    i = i + 1
    t[i] = string.rep("x", 64) .. i
  end
end

function T.small_work(n)
  local s = 0
  for i = 1, n do s = s + i end
  return s
end

-- A binary chunk: load reports it as not loaded; asking for binary mode raises.
function T.load_binary()
  local chunk, err = load(string.dump(function() return 1 end))
  if chunk then return "loaded" end
  return err
end
function T.load_binary_mode() return load(string.dump(function() return 1 end), "dumped", "b") end

return T
