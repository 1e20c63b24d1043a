-- Lua functions as event listeners and completion callbacks.
local T = {clicks = 0}

function T.listen(button)
  T.token = button.onClick:AddListener(function() T.clicks = T.clicks + 1 end)
  return T.token
end

-- A listener the fixture holds only weakly: only the native side keeps it alive.
function T.listen_weakly(button)
  local listener = function() T.clicks = T.clicks + 1 end
  T.weak = setmetatable({listener}, {__mode = "v"})
  button.onClick:AddListener(listener)
end

function T.weak_listener_alive()
  collectgarbage()
  collectgarbage()
  return T.weak[1] ~= nil
end

function T.remove_weak(button) button.onClick:RemoveListener(T.weak[1]) end
function T.remove_token(button) button.onClick:RemoveListener(T.token) end
function T.clicked() return T.clicks end

function T.watch_slider(slider)
  slider.onValueChanged:AddListener(function(value) T.slider_value = value end)
end

function T.listener_raises(button)
  button.onClick:AddListener(function() error("listener failure") end)
end

function T.tween(transform)
  T.done = 0
  local tween = sandtray.Tweens.Move(transform, sandtray.Vector3.new(0, 3, 0), 0.1)
  tween = tween:SetEase(sandtray.Tween.Ease.Linear):OnComplete(function() T.done = T.done + 1 end)
  T.active = tween
  return tween:IsActive()
end
function T.tween_done() return T.done end
function T.tween_active() return T.active:IsActive() end

return T
