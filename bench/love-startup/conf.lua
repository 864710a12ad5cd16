-- Headless and bare: the start-up baseline needs only the event loop (to quit) and the timer
-- (love.run steps it before each update).
function love.conf(t)
  t.identity = "gameshell-startup"
  t.console = false
  t.window = false
  t.modules.audio = false
  t.modules.data = false
  t.modules.font = false
  t.modules.graphics = false
  t.modules.image = false
  t.modules.joystick = false
  t.modules.keyboard = false
  t.modules.math = false
  t.modules.mouse = false
  t.modules.physics = false
  t.modules.sound = false
  t.modules.system = false
  t.modules.thread = false
  t.modules.touch = false
  t.modules.video = false
  t.modules.window = false
end
