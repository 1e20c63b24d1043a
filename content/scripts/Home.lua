-- The home state: a button that opens the list state and one that opens the greeting popup. The
-- texts live in the template "Home".
local Class = require "Class"
local Home = Class("Home")

local log = sandtray.Debug.Log
local function trace(what) log("#trc#==> Home:" .. what) end

local function button(screen, name)
  return screen.CS:GetT(name).gameObject:GetComponent("Button")
end

function Home:Awake()
  trace("Awake")
  button(self, "ListButton").onClick:AddListener(function() self:OnList() end)
  button(self, "HelloButton").onClick:AddListener(function() self:OnHello() end)
end

function Home:Refresh(data)
  trace("Refresh")
end

function Home:OnList()
  trace("OnList")
  sandtray.UIManager.Instance:Open(0, "List", {})
end

function Home:OnHello()
  trace("OnHello")
  sandtray.UIManager.Instance:Open(1, "Hello", {})
end

-- Kept hidden when left, so that coming back shows the same screen.
function Home.UnDestroy()
  return true
end

function Home:OnDestroy()
  trace("OnDestroy")
end

return Home
