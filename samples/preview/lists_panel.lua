-- The demo's list screen out of the demo bundles: the bag grid, the mail list and the
-- ranking. Prints where the bag is and quits after
-- QUIT_AFTER seconds (6 unless the caller set it first), so
--   gameshell --exec samples/preview/lists_panel.lua --headless --screen 720x1280 \
--     --seconds 20 --screenshot-at 200 --screenshot lists.png
-- writes a frame of it; with --input the replayed drags and clicks reach the lists (in
-- real time: frames unpaced by --fixed-dt run past a replay's times while the bundle loads).
-- The screen's module is the demo's own, read from beside this folder.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local path = here .. "../demo/lua/View/Lists/ListsView.lua"
local file = assert(io.open(path, "rb"))
assert(load(file:read("*a"), "@" .. path))()
file:close()
LuaFramework.AppConst.DebugMode = false  -- --exec starts in development mode; use the bundles
local rm = ResourceManager.main
rm:Initialize(function()
  ListsView.Show(function(panel)
    local bag = panel.transform:Find("Bag/Viewport/Content")
    coroutine.start(function()
      coroutine.wait(QUIT_AFTER or 6)
      print(string.format("lists: bag at %.0f", bag.anchoredPosition.y))
      LuaFramework.Util.Quit()
    end)
  end)
end)
