-- Raises in every second Update; counts the calls in the global UPDATES.
local FailingUpdate = require("Class")("FailingUpdate")
function FailingUpdate:Update()
  UPDATES = (UPDATES or 0) + 1
  if UPDATES % 2 == 0 then error("update " .. UPDATES .. " failed") end
end
return FailingUpdate
