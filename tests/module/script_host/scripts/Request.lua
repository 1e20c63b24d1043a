-- A request script: sends BODY to URL when it starts and records every call it gets.
local Request = require("Class")("Request")
function Request:Awake() CALLS[#CALLS + 1] = "Awake" end
function Request:Start()
  CALLS[#CALLS + 1] = "Start"
  self.CS:Request(URL, BODY)
end
function Request:HandleRequest(req)
  CALLS[#CALLS + 1] = "HandleRequest:" .. req.responseCode .. ":" .. req.text .. ":" .. tostring(req.error == "")
end
function Request:HandleEnd() CALLS[#CALLS + 1] = "HandleEnd:" .. tostring(self.CS.IsRequesting) end
function Request:OnDestroy() CALLS[#CALLS + 1] = "OnDestroy" end
return Request
