-- Masks that clip to their sprite's shape, beside one that clips to its rectangle, and a
-- rounded frame inside a disc. It quits once the panel is shown, so
--   gameshell --exec samples/preview/masks.lua --headless --screen 720x1280 \
--     --seconds 20 --screenshot-at 60 --screenshot masks.png
-- writes its last frame.
LuaFramework.AppConst.DebugMode = false  -- --exec starts in development mode; use the bundles
local rm = ResourceManager.main
rm:Initialize(function()
  rm:CreateGameObject("ui/masks", "MaskPanel", nil, false, function(panel)
    coroutine.start(function()
      coroutine.step(2)
      LuaFramework.Util.Quit()
    end)
  end)
end)
