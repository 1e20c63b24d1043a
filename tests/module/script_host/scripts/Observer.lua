-- A refresh observer with both functions, and one with only the first.
local Both = {}
function Both:OnBeforeRefresh(previous, nextName, ui) CALLS[#CALLS + 1] = "Before:" .. previous .. ">" .. nextName .. ":" .. tostring(ui) end
function Both:OnAfterRefresh(previous, nextName, ui) CALLS[#CALLS + 1] = "After:" .. previous .. ">" .. nextName end
local Half = { OnBeforeRefresh = Both.OnBeforeRefresh }
local Failing = { OnBeforeRefresh = function() error("observer broke") end }
return { Both = Both, Half = Half, Failing = Failing }
