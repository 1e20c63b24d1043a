-- A screen: records each Refresh with its data; UnDestroy answers the global KEEP and records
-- how many arguments it got.
local Base = require("Class")("ScreenBase")
local Screen = require("Class")("Screen", Base)
function Screen:Refresh(data)
  CALLS[#CALLS + 1] = "Refresh:" .. #data .. ":" .. tostring(data[1])
  if ADD_UNDESTROY then
    self.UnDestroy = function(...)
      CALLS[#CALLS + 1] = "UnDestroy:" .. select("#", ...)
      return KEEP
    end
  end
end
return Screen
