-- Only "Update"; "Start" is added to the object in its first Update and must never be called.
local OnlyUpdate = require("Class")("OnlyUpdate")
function OnlyUpdate:Update()
  CALLS[#CALLS + 1] = "Update"
  self.Start = function() CALLS[#CALLS + 1] = "Start" end
end
return OnlyUpdate
