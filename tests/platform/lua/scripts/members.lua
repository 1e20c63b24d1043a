-- Members used wrongly, each case one call; the error text is what the test checks.
local T = {}

T.cases = {
  text_for_number = function(go) go.transform:SetPosition("a", 2, 3) end,
  too_few_arguments = function(go) go.transform:SetPosition(1, 2) end,
  called_with_a_dot = function(go) go.transform.SetPosition(1, 2, 3) end,
  short_vector = function(go) go.transform.position = {1, 2} end,
  fraction_for_integer = function(go) go.layer = 2.5 end,
  unknown_member = function(go) return go.nothing end,
  read_only = function(go) go.activeSelf = false end,
  assign_to_method = function(go) go.SetActive = 1 end,
  index_out_of_range = function(go) return go.transform:GetChild(5) end,
  method_of_another_type = function(go)
    local set = go.transform.SetPosition
    set(go, 1, 2, 3)
  end,
  null_for_text = function() sandtray.Debug.Log(nil) end,
  constructor_arguments = function() sandtray.GameObject.new(1, 2) end,
  unknown_type = function() return sandtray.NoSuchType end,
  thread_for_text = function(go) go.name = coroutine.create(function() end) end,
  static_read_only = function() sandtray.Time.deltaTime = 1 end,
}

function T.try(case, go)
  local ok, err = pcall(T.cases[case], go)
  if ok then return "no error" end
  return tostring(err)
end

-- Members of a widget reached through its bases: Image, Graphic, Behaviour, Component.
function T.widget(image)
  image.fillAmount = 0.25
  image.color = sandtray.Color.new(1, 0, 0, 0.5)
  image.enabled = false
  local c = image.color
  return {image.fillAmount, c.r, c.a, image.enabled, image.gameObject.name, image.rectTransform == image.transform}
end

function T.rect(rt)
  rt.position = sandtray.Vector3.new(1, 2, 3)
  rt.anchoredPosition = sandtray.Vector2.new(3, 4)
  local p = rt.position
  local a = rt.anchoredPosition
  return {a.x, a.y, getmetatable(a) == getmetatable(sandtray.Vector2.zero), p.z}
end

-- Enumerations and static members.
function T.enums()
  return {sandtray.Application.RuntimePlatform.LinuxPlayer, sandtray.RuntimePlatform.Android,
          sandtray.Image.Type.Filled, sandtray.Tween.Ease.InOutSine, sandtray.KeyCode.Space,
          sandtray.Application.platform == sandtray.RuntimePlatform.Android}
end

function T.statics()
  sandtray.Time.timeScale = 0.5
  sandtray.PlayerPrefs.SetString("lua.key", "kept")
  return {sandtray.Time.timeScale, sandtray.PlayerPrefs.GetString("lua.key"),
          sandtray.PlayerPrefs.GetString("lua.missing", "fallback"), sandtray.PlayerPrefs.GetInt("lua.missing"),
          sandtray.GameObject.Find("Probe") ~= nil}
end

-- A Lua quaternion from Euler angles against the engine's own.
function T.euler(transform, x, y, z)
  transform.eulerAngles = sandtray.Vector3.new(x, y, z)
  local native, lua = transform.rotation, sandtray.Quaternion.Euler(x, y, z)
  local dot = native.x * lua.x + native.y * lua.y + native.z * lua.z + native.w * lua.w
  local rotated = lua * sandtray.Vector3.forward
  local forward = transform.forward
  return {math.abs(dot), (rotated - forward).magnitude}
end

-- A ray cast down onto the ground: the hit is a record with vector fields and object handles.
function T.raycast(y)
  local hit = sandtray.Physics.RaycastHit(sandtray.Vector3.new(0, y, 0), sandtray.Vector3.down)
  if hit == nil then return "no hit" end
  return {hit.point.y, hit.distance, hit.collider.gameObject.name,
          getmetatable(hit.point) == getmetatable(sandtray.Vector3.zero)}
end

function T.raycast_up(y)
  return sandtray.Physics.RaycastHit(sandtray.Vector3.new(0, y, 0), sandtray.Vector3.up, 5) == nil
end

return T
