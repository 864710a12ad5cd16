-- The demo's motion screen, run for MOTION_AT seconds (default 2) of game time after it
-- starts and then quit, so the run's last frame is that moment of it:
--   MOTION_AT=0.6 gameshell --exec samples/preview/motion.lua --lua-path samples/demo/lua \
--     --headless --screen 720x1280 --fixed-dt 0.0166667 --seconds 30 --screenshot-at 60 \
--     --screenshot motion.png
-- The time counts from the screen's start, not the player's, so loading time does not move it.
require "View.Motion.MotionView"  -- from the loose files, before the switch to bundles
LuaFramework.AppConst.DebugMode = false
local at = tonumber(os.getenv("MOTION_AT") or "") or 2
local rm = ResourceManager.main
-- What the screen says when the run stops, in one line.
local function Report(root)
  local panel = root.transform:Find("Panel")
  local function Said(name) return panel:Find(name).gameObject:GetComponent("Text").text end
  local title = panel:Find("TitleShine").gameObject.activeSelf and "shining" or "typing"
  print(string.format("motion: %s | %s | %s", Said("Steps"), Said("Bubble"), title))
end

rm:Initialize(function()
  MotionView.Show(function(root)
    coroutine.start(function()
      coroutine.wait(at)
      Report(root)
      LuaFramework.Util.Quit()
    end)
  end)
end)
