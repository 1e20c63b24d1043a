-- The entry module: run once the bundles' dependency information is read. It opens the demo
-- panel (a screen with a button and a list) and sets the buoy in the tray drifting.
local log = sandtray.Debug.Log

log("Main: the script side starts (" .. _VERSION .. ")")
log("#trc#==> Main:require")

-- The panel: a screen object with a button "Hello" and a list "Items", bound to DemoPanel.
local panel = sandtray.GameObject.new("DemoPanel")
panel:AddComponent("RectTransform")
local function control(name, parent, component)
  local go = sandtray.GameObject.new(name)
  go:AddComponent("RectTransform")
  go.tag = "UIObject"
  go.transform:SetParent(parent.transform, false)
  if component then go:AddComponent(component) end
  return go
end
control("Hello", panel, "Button")
control("Items", panel)
local screen = sandtray.LuaUtils.AddL(panel, "DemoPanel", sandtray.LuaUIBehaviour)
screen.CS:Refresh({ "sand", "shells", "driftwood" })

-- The buoy waits, inactive, under the director; its LuaRunBehaviour binds Drifter on activation.
local director = sandtray.GameObject.Find("Director")
local buoy = director and director.transform:Find("Buoy")
if buoy then
  buoy.gameObject:SetActive(true)
  log("Main: the buoy is afloat")
else
  sandtray.Debug.LogWarning("Main: the scene has no Director/Buoy; nothing drifts")
end

return true
