-- Records the 2D physics callbacks it has.
local Physics2D = require("Class")("Physics2D")
function Physics2D:OnTriggerEnter2D(other) CALLS[#CALLS + 1] = "TriggerEnter2D:" .. other.gameObject.name end
function Physics2D:OnTriggerExit2D(other) CALLS[#CALLS + 1] = "TriggerExit2D:" .. other.gameObject.name end
function Physics2D:OnCollisionEnter2D(c)
  CALLS[#CALLS + 1] = "CollisionEnter2D:" .. c.gameObject.name .. ":" .. tostring(c.contactCount > 0)
end
function Physics2D:OnJointBreak2D(joint) CALLS[#CALLS + 1] = "JointBreak2D:" .. joint.gameObject.name end
return Physics2D
