-- Guards a failing call and a missing one; the handler's calls are counted.
local handled = {}
sandtray.LuaManager.TryCatch(function() error("the sand slipped") end, function(e) handled[#handled + 1] = e end)
sandtray.LuaManager.TryCatch(nil, function(e) handled[#handled + 1] = e end)
sandtray.LuaManager.TryCatch(function() end, function(e) handled[#handled + 1] = e end)
return handled
