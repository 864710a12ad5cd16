-- A particle screen out of the demo bundles: an additive spark fountain and a ring of stars
-- around a line drawn in the object's space, under a camera of its own. It quits 90 frames
-- after the screen is up, so with a fixed step the picture is the same on every run:
--   gameshell --exec samples/preview/particle_panel.lua --headless --screen 720x1280 \
--     --fixed-dt 0.0166667 --seconds 20 --screenshot-at 60 --screenshot particle_panel.png
-- writes its last frame.
LuaFramework.AppConst.DebugMode = false  -- --exec starts in development mode; use the bundles
local rm = ResourceManager.main
rm:Initialize(function()
  rm:CreateGameObject("fx/sparks", "FxPanel", nil, false, function(panel)
    coroutine.start(function()
      coroutine.step(90)
      LuaFramework.Util.Quit()
    end)
  end)
end)
