-- The greeting popup: a message and a close button, both written in the template "Hello".
local Class = require "Class"
local Hello = Class("Hello")

local log = sandtray.Debug.Log
local function trace(what) log("#trc#==> Hello:" .. what) end

function Hello:Awake()
  trace("Awake")
  local close = self.CS:GetT("CloseButton").gameObject:GetComponent("Button")
  close.onClick:AddListener(function() self:OnClose() end)
end

function Hello:Refresh(data)
  trace("Refresh")
end

function Hello:OnClose()
  trace("OnClose")
  sandtray.UIManager.Instance:Close()
end

function Hello:OnDestroy()
  trace("OnDestroy")
end

return Hello
