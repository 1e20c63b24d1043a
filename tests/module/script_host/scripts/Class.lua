-- The tests' class helper: Class(name [, base]) makes a class table with "new", "__name" and
-- "__base"; objects find methods through their class, classes through their base.
return function(name, base)
  local cls = { __name = name, __base = base }
  cls.__index = cls
  if base then setmetatable(cls, { __index = base }) end
  function cls.new()
    local o = setmetatable({}, cls)
    if o.ctor then o:ctor() end
    return o
  end
  return cls
end
