-- Counts how often its top level ran in this environment and tells how it was loaded.
MainLoads = (MainLoads or 0) + 1
local name, asset = ...
return { loads = MainLoads, source = debug.getinfo(1, "S").source, name = name, asset = asset }
