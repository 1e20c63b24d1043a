-- Bound by a LuaRunBehaviour in the demo scene: moves its object around a small circle in
-- Update and says where it is once a second.
local Class = require "Class"
local Drifter = Class("Drifter")

local log = sandtray.Debug.Log
-- One trace line per callback the native side makes (the program's trace keeps "#trc#==>" lines).
local function trace(what) log("#trc#==> Drifter:" .. what) end

function Drifter:Awake()
  trace("Awake")
  self.transform = self.CS.gameObject.transform
  self.centre = self.transform.position
  self.time = 0
  self.nextReport = 1
  log("Drifter: awake on '" .. self.CS.gameObject.name .. "'")
end

function Drifter:Start()
  trace("Start")
  log("Drifter: starts drifting")
end

function Drifter:Update()
  self.time = self.time + sandtray.Time.deltaTime
  local c = self.centre
  self.transform.position = sandtray.Vector3.new(c.x + 0.4 * math.cos(self.time), c.y, c.z + 0.4 * math.sin(self.time))
  if self.time >= self.nextReport then
    self.nextReport = self.nextReport + 1
    local p = self.transform.position
    log(string.format("Drifter: at (%.2f, %.2f, %.2f) after %.1f s", p.x, p.y, p.z, self.time))
  end
end

function Drifter:OnDestroy()
  trace("OnDestroy")
  log("Drifter: done")
end

return Drifter
