-- The list state: a vertical scroll view of 50 cells and a back button. Each cell is a
-- LuaLoopScrollViewBehaviour bound to ListCell and told its row; the row's text comes from the
-- format the template "List" holds in its hidden control "CellFormat".
local Class = require "Class"
local List = Class("List")

local log = sandtray.Debug.Log
local function trace(what) log("#trc#==> List:" .. what) end

List.rowCount = 50
List.rowHeight = 100

function List:Awake()
  trace("Awake")
  local back = self.CS:GetT("BackButton").gameObject:GetComponent("Button")
  back.onClick:AddListener(function() self:OnBack() end)
  local format = self.CS:GetT("CellFormat").gameObject:GetComponent("Text").text
  self.content = self.CS:GetT("Content")
  -- The scroll view moves the content the cells hang under.
  self.CS:GetT("Scroll").gameObject:GetComponent("ScrollRect").content = self.content
  self.cells = {}
  for i = 1, List.rowCount do
    local go = sandtray.GameObject.new("Cell " .. i)
    local rect = go:AddComponent("RectTransform")
    go.transform:SetParent(self.content, false)
    local text = go:AddComponent("Text")
    text.raycastTarget = false
    rect.anchorMin = sandtray.Vector2.new(0, 1)
    rect.anchorMax = sandtray.Vector2.new(1, 1)
    rect.pivot = sandtray.Vector2.new(0.5, 1)
    rect.sizeDelta = sandtray.Vector2.new(0, List.rowHeight)
    rect.anchoredPosition = sandtray.Vector2.new(0, -(i - 1) * List.rowHeight)
    local cell = sandtray.LuaUtils.AddL(go, "ListCell", sandtray.LuaLoopScrollViewBehaviour)
    cell.format = format
    cell:ScrollCellIndex(i)
    self.cells[i] = cell
  end
  log("List: " .. #self.cells .. " cells, the first '" .. self.cells[1].text .. "', the last '" ..
    self.cells[#self.cells].text .. "'")
end

function List:Refresh(data)
  trace("Refresh")
  self.startY = self.content.anchoredPosition.y
  self.scrolling = false
end

-- Says once when the list starts to move (a drag or the wheel); OnBack says where it was left.
function List:Update()
  if self.scrolling or self.startY == nil then return end
  if math.abs(self.content.anchoredPosition.y - self.startY) >= 1 then
    self.scrolling = true
    trace("Scrolling")
  end
end

function List:OnBack()
  trace("OnBack")
  log(string.format("List: left scrolled to %.0f", self.content.anchoredPosition.y))
  sandtray.UIManager.Instance:Back()
end

function List:OnDestroy()
  trace("OnDestroy")
end

return List
