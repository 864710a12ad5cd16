-- Headless: no window, no graphics and no audio device, the modules a game's logic uses
-- otherwise left as LÖVE starts them.
function love.conf(t)
  t.identity = "gameshell-idle"
  t.console = false
  t.window = false
  t.modules.audio = false
  t.modules.graphics = false
  t.modules.window = false
  t.modules.joystick = false
  t.modules.video = false
end
