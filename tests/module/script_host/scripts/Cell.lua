-- A list cell: records the row index and the row item it is bound to.
local Cell = require("Class")("Cell")
function Cell:ScrollCellIndex(i) CALLS[#CALLS + 1] = "Index:" .. math.type(i) .. ":" .. i end
function Cell:ScrollCellContent(item) CALLS[#CALLS + 1] = "Content:" .. tostring(item) end
return Cell
