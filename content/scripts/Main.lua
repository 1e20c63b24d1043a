-- The entry module: run once the bundles' dependency information is read. It opens the demo
-- panel (a screen with a button and a list), sets the buoy in the tray drifting and, in a scene
-- that has a UI root, opens the home state "Home".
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

-- The screens: every state change is traced through a refresh observer. The start-up chain has
-- built the UI manager's root by now; scenes without one (the demo scene) keep the panel only.
local observer = {}
function observer:OnBeforeRefresh(previous, next, nextUI)
  log("#trc#==> Main:OnBeforeRefresh " .. tostring(previous) .. " -> " .. tostring(next))
end
function observer:OnAfterRefresh(previous, next, nextUI)
  log("#trc#==> Main:OnAfterRefresh " .. tostring(previous) .. " -> " .. tostring(next))
end

local function openHome()
  -- The screens take taps through an event system; the main scene may come without one.
  if sandtray.GameObject.Find("EventSystem") == nil then
    sandtray.GameObject.new("EventSystem"):AddComponent("EventSystem")
  end
  sandtray.UIManager.RegisterUIRefreshObserver(observer)
  sandtray.UIManager.Instance:Open(0, "Home", {})
end

local scene = sandtray.SceneManager.GetActiveScene().name
if scene == "MainScene" or scene == "MainScene_Sablo" or scene == "MainScene_SabloLive" then
  if sandtray.UIManager.Instance.UIRoot ~= nil then
    openHome()
  else
    sandtray.Debug.LogWarning("Main: the UI manager has no root in " .. scene .. "; no home screen")
  end
else
  log("Main: the scene " .. scene .. " has no UI root; no home screen")
end

return true
