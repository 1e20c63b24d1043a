-- Scene objects reached through the bridge: members of a type and of its bases, handles that
-- read as null once destroyed, identity of handles.
local T = {}

function T.describe(go)
  local t = go.transform
  -- Component's gameObject through Transform, GameObject's transform back.
  return {go.name, t.gameObject == go, t.gameObject.transform == t, go.activeSelf}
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

return T
