-- The demo's layered panel, whose pieces take their draw order from UIDepth. Once the orders
-- are in place it prints them, and it quits 90 frames after the panel is up, so
--   gameshell --exec samples/preview/layered.lua --headless --screen 720x1280 \
--     --fixed-dt 0.0166667 --seconds 20 --screenshot-at 60 --screenshot layered.png \
--     --lua-path samples/demo/lua
-- writes its last frame, the same on every run.
require "View.Layered.LayeredView"  -- from --lua-path, read while in development mode
LuaFramework.AppConst.DebugMode = false  -- --exec starts in development mode; use the bundles
local rm = ResourceManager.main
rm:Initialize(function()
  LayeredView.Show(function(panel)
    coroutine.start(function()
      coroutine.step(2)  -- UIDepth applies on its first frame and once more in its first update
      local canvas = panel.transform:Find("Panel").gameObject:GetComponent("Canvas")
      print(string.format("layered: canvas %d, art %d, knight %d, sparks %d", canvas.sortingOrder,
                          LayeredView.OrderOf(panel, "Panel/Stage/Art", "SpriteRenderer"),
                          LayeredView.OrderOf(panel, "Panel/Stage/Knight", "SkeletonMeshRenderer"),
                          LayeredView.OrderOf(panel, "Panel/Stage/Sparks", "ParticleSystemRenderer")))
      coroutine.step(88)
      LuaFramework.Util.Quit()
    end)
  end)
end)
