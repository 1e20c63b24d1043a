-- Records every life-cycle call with the object's label ("CS" is the component).
local Recorder = require("Class")("Recorder")

local function record(self, what)
  CALLS[#CALLS + 1] = (self.label or "?") .. ":" .. what
end

function Recorder:ctor() self.label = LABEL or "r" end
function Recorder:Awake()
  assert(self.CS ~= nil, "CS is set before Awake")
  record(self, "Awake")
end
function Recorder:OnEnable() record(self, "OnEnable") end
function Recorder:Start() record(self, "Start") end
function Recorder:Update() record(self, "Update") end
function Recorder:FixedUpdate() record(self, "FixedUpdate") end
function Recorder:OnDisable() record(self, "OnDisable") end
function Recorder:OnDestroy() record(self, "OnDestroy") end

return Recorder
