-- Keeps what it is given in fields of its own; "kept" is a field of its class and must survive.
local Holder = require("Class")("Holder")
Holder.kept = "class field"
function Holder:Hold(key, value) self[key] = value end
return Holder
