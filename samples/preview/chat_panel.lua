-- The demo's chat panel (samples/demo/lua/View/Chat): rich text with icons, an animated
-- emoji, links and buttons in a scroll view. It quits once the overlays are placed, so
--   gameshell --exec samples/preview/chat_panel.lua --lua-path samples/demo/lua --headless \
--     --screen 720x1280 --seconds 20 --screenshot-at 60 --screenshot chat_panel.png
-- writes its last frame.
require "View.Chat.ChatView"  -- from --lua-path, while --exec is in development mode
LuaFramework.AppConst.DebugMode = false  -- the art and templates come from the bundles
local rm = ResourceManager.main
-- Pointer input for --input click scripts: link and button clicks print their codes.
GameObject.New("EventSystem"):AddComponent("EventSystem")
rm:Initialize(function()
  ChatView.Open(function(panel)
    coroutine.start(function()
      coroutine.wait(3)  -- layouts, placements, the templates' loads and a few clicks
      LuaFramework.Util.Quit()
    end)
  end)
end)
