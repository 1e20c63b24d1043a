-- Records physics callbacks; the trigger functions are only added in Awake (they are looked up
-- after it), while "Start" added in Awake is never called.
local Physics = require("Class")("Physics")
function Physics:Awake()
  self.Start = function() CALLS[#CALLS + 1] = "Start" end
  self.OnTriggerEnter = function(self, other) CALLS[#CALLS + 1] = "TriggerEnter:" .. other.gameObject.name end
  self.OnTriggerExit = function(self, other) CALLS[#CALLS + 1] = "TriggerExit:" .. other.gameObject.name end
end
function Physics:OnCollisionEnter(c)
  CALLS[#CALLS + 1] = "CollisionEnter:" .. c.gameObject.name .. ":" .. tostring(c.contactCount > 0)
end
function Physics:OnJointBreak(force) CALLS[#CALLS + 1] = "JointBreak:" .. force end
return Physics
