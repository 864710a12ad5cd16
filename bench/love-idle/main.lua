-- Says "idle" in its first update, then idles until it is stopped; each frame waits as a
-- paced game's does.
local said = false

function love.update()
  if not said then
    said = true
    io.write("idle\n")
    io.flush()
  end
  love.timer.sleep(1 / 60)
end
