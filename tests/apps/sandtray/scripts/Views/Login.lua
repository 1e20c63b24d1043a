-- A screen's class, as behaviour scripts are written.
local Login = { __name = "Login" }
Login.__index = Login
function Login.new() return setmetatable({}, Login) end
return Login
