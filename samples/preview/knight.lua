-- The demo's skeleton character out of the demo bundles, caught in the middle of an attack
-- (it idles first, attacks at 2 s, and goes back to idle by itself). It quits then, so
--   gameshell --exec samples/preview/knight.lua --headless --screen 720x1280 \
--     --fixed-dt 0.0166667 --seconds 20 --screenshot-at 60 --screenshot knight.png \
--     --lua-path samples/demo/lua
-- writes its last frame.
require "View.Knight.KnightView"  -- from --lua-path, read while in development mode
LuaFramework.AppConst.DebugMode = false  -- --exec starts in development mode; use the bundles
local rm = ResourceManager.main
rm:Initialize(function()
  KnightView.Show(function(stage, anim)
    coroutine.start(function()
      coroutine.wait(2.15)  -- the attack started at 2 s; the sword is raised now
      LuaFramework.Util.Quit()
    end)
  end)
end)
