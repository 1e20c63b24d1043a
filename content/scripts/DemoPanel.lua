-- The demo screen: a button and a list. Refresh fills the list with one text row per item; the
-- button counts its clicks (and is pressed once a second by the screen itself, so that the demo
-- run shows the click path).
local Class = require "Class"
local DemoPanel = Class("DemoPanel")

local log = sandtray.Debug.Log
-- One trace line per callback the native side makes (the program's trace keeps "#trc#==>" lines).
local function trace(what) log("#trc#==> DemoPanel:" .. what) end

function DemoPanel:Awake()
  trace("Awake")
  self.clicks = 0
  self.rows = {}
  self.button = self.CS:GetT("Hello").gameObject:GetComponent("Button")
  self.list = self.CS:GetT("Items").gameObject
  local ok, err = pcall(function()
    self.button.onClick:AddListener(function() self:OnHello() end)
  end)
  self.listening = ok
  if not ok then log("DemoPanel: the button's clicks are not reachable from scripts (" .. tostring(err) .. ")") end
  log("DemoPanel: awake with button '" .. self.button.gameObject.name .. "' and list '" .. self.list.name .. "'")
end

function DemoPanel:Refresh(data)
  trace("Refresh")
  for i, item in ipairs(data) do
    local row = self.rows[i]
    if row == nil then
      row = sandtray.GameObject.new("Row " .. i)
      row:AddComponent("RectTransform")
      row.transform:SetParent(self.list.transform, false)
      self.rows[i] = row
    end
    local text = row:GetComponent("Text") or row:AddComponent("Text")
    text.text = i .. ". " .. tostring(item)
  end
  log("DemoPanel: refreshed with " .. #data .. " rows")
end

function DemoPanel:OnHello()
  trace("OnHello")
  self.clicks = self.clicks + 1
  log("DemoPanel: Hello pressed " .. self.clicks .. " time(s)")
end

function DemoPanel:Update()
  self.elapsed = (self.elapsed or 0) + sandtray.Time.deltaTime
  if self.elapsed >= 1 then
    self.elapsed = self.elapsed - 1
    -- The screen presses its own button; where scripts cannot press it, the handler is called.
    if not (self.listening and pcall(function() self.button:Press() end)) then self:OnHello() end
  end
end

function DemoPanel.UnDestroy()
  return true
end

function DemoPanel:OnDestroy()
  trace("OnDestroy")
  log("DemoPanel: closed after " .. self.clicks .. " click(s)")
end

return DemoPanel
