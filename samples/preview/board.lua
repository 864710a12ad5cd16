-- The demo's board screen out of the demo bundles: 2D pieces tapped through the camera and a
-- button with a long press. It stays 3 seconds of game time, so an input
-- script can play on it, then quits:
--   gameshell --exec samples/preview/board.lua --lua-path samples/demo/lua --headless \
--     --screen 720x1280 --input taps.txt
require "View.Board.BoardView"  -- from --lua-path, while --exec is still in development mode
LuaFramework.AppConst.DebugMode = false  -- the art from the bundles
local rm = ResourceManager.main
rm:Initialize(function()
  rm:CreateGameObject("ui/board", "BoardPanel", nil, false, function(panel)
    BoardView.Show(panel)
    print("board: ready")
    coroutine.start(function()
      coroutine.wait(3)
      LuaFramework.Util.Quit()
    end)
  end)
end)
