-- A small class library following the script contract: Class(name [, base]) returns a class
-- table with "new" (no arguments; calls the object's "ctor" when it has one), "__name" and
-- "__base". Objects find their methods through their class, classes through their base.
return function(name, base)
  local cls = { __name = name, __base = base }
  cls.__index = cls
  if base then setmetatable(cls, { __index = base }) end
  function cls.new()
    local object = setmetatable({}, cls)
    if object.ctor then object:ctor() end
    return object
  end
  return cls
end
