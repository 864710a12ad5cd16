-- One panel that layers the demo's pieces by UIDepth: the panel's own art, a landscape seen
-- through a disc-shaped sprite mask, the knight in front of it and a spark fountain over both,
-- every order counted from the panel's canvas. Once the orders are in place it prints them
-- and quits 90 frames after the panel is up, so with a fixed step the picture repeats:
--   gameshell --exec samples/preview/layered.lua --headless --screen 720x1280 \
--     --fixed-dt 0.0166667 --seconds 20 --screenshot-at 60 --screenshot layered.png
-- writes its last frame.
LuaFramework.AppConst.DebugMode = false  -- --exec starts in development mode; use the bundles
local rm = ResourceManager.main

local function OrderOf(panel, path, rendererType)
  return panel.transform:Find(path).gameObject:GetComponent(rendererType).sortingOrder
end

rm:Initialize(function()
  rm:CreateGameObject("ui/layered", "LayeredPanel", nil, false, function(panel)
    coroutine.start(function()
      coroutine.step(2)  -- UIDepth applies on its first frame and once more in its first update
      local canvas = panel.transform:Find("Panel").gameObject:GetComponent("Canvas")
      print(string.format("layered: canvas %d, art %d, knight %d, sparks %d", canvas.sortingOrder,
                          OrderOf(panel, "Panel/Stage/Art", "SpriteRenderer"),
                          OrderOf(panel, "Panel/Stage/Knight", "SkeletonMeshRenderer"),
                          OrderOf(panel, "Panel/Stage/Sparks", "ParticleSystemRenderer")))
      coroutine.step(88)
      LuaFramework.Util.Quit()
    end)
  end)
end)
