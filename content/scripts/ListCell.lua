-- One cell of the list state: shows its row through the format the list hands it.
local Class = require "Class"
local ListCell = Class("ListCell")

function ListCell:ScrollCellIndex(index)
  self.index = index
  self.text = string.format(self.format or "%d", index)
  self.CS.gameObject:GetComponent("Text").text = self.text
end

return ListCell
