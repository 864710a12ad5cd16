-- Headless: no window, graphics, audio or input; only what the measured calls need.
function love.conf(t)
  t.window = false
  t.modules.window = false
  t.modules.graphics = false
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.mouse = false
  t.modules.keyboard = false
  t.modules.touch = false
  t.modules.physics = false
  t.modules.video = false
end
