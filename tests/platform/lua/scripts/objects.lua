-- Scene objects reached through the bridge: members of a type and of its bases, handles that
-- read as null once destroyed, identity of handles.
local T = {}

function T.describe(go)
  local t = go.transform
  -- Component's gameObject through Transform, GameObject's transform back.
  return {go.name, t.gameObject == go, t.gameObject.transform == t, go.activeSelf, t.name,
          t:GetInstanceID() ~= go:GetInstanceID()}
end

function T.rename(go, name)
  go.name = name
  return go.name
end

function T.place(go, x, y, z)
  go.transform.position = sandtray.Vector3.new(x, y, z)
  local p = go.transform.position
  return {p.x, p.y, p.z, getmetatable(p) == getmetatable(sandtray.Vector3.zero)}
end

-- Plain tables of named or listed components are vectors too.
function T.place_plain(go)
  go.transform.position = {x = 4, y = 5, z = 6}
  go.transform.localScale = {2, 2, 2}
  return go.transform.position.y
end

function T.make(name, parent)
  local go = sandtray.GameObject.new(name)
  go.transform:SetParent(parent.transform, false)
  return go
end

function T.keep(object) T.kept = object end
function T.kept_is_null() return sandtray.IsNull(T.kept) end
function T.call_kept() return T.kept:CompareTag("Untagged") end
function T.read_kept() return T.kept.name end
function T.same_as_kept(object) return rawequal(object, T.kept) end

function T.fails() error("scripted failure") end

-- A behaviour-like table: Update(self) counts its calls.
T.behaviour = {updates = 0}
function T.behaviour.Update(self) self.updates = self.updates + 1 end
function T.updates() return T.behaviour.updates end

return T
