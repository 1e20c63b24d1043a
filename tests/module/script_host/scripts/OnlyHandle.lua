-- Defines only HandleRequest.
local OnlyHandle = require("Class")("OnlyHandle")
function OnlyHandle:HandleRequest(req) CALLS[#CALLS + 1] = "HandleRequest:" .. req.responseCode end
return OnlyHandle
