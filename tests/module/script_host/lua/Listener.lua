-- Records the application's pause and focus changes.
local seen = {}
local manager = sandtray.LuaManager.Instance
manager.OnAppPause:AddListener(function(paused) seen[#seen + 1] = "pause " .. tostring(paused) end)
manager.OnAppFocus:AddListener(function(focused) seen[#seen + 1] = "focus " .. tostring(focused) end)
return seen
