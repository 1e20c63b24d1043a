-- The entry script of the packer's fixture.
local Login = require "Views.Login"
return { login = Login }
