-- The demo's game: says which content runs, exchanges one message with the game endpoint,
-- then lets the shell finish its start-up (the second group of Lua bundles) and quits.
local content = require "Logic.DemoContent"

Game = {}

-- The start-up screen ends with the music coming in (looped; muted when the stored
-- "MusicMute" says so, which survives restarts).
local function Finish()
  LuaFramework.LuaHelper.GetGameManager():DestroyUIStartUp()
  local sound = LuaFramework.LuaHelper.GetSoundManager()
  if sound then sound:Play("sound/music", 1, 0, false, true) end
end

function Game.OnInitOK()
  print("demo: content " .. content.version .. " (" .. content.origin .. ")")
  print("demo: version record " .. LuaFramework.AppConst.VersionInfo.version)
  Network.Exchange(demo_pb.Echo, {id = 7, text = "hello", ratio = 2.5}, function(echo)
    print(string.format("demo: echo %d %s %g", echo.id, echo.text, echo.ratio))
    Finish()
  end, function(code)
    print("demo: no echo from the game endpoint (event " .. code .. ")")
    Finish()
  end)
end

function Game.LuaBundleReady()
  require "View.Bag.BagView"
  require "View.Motion.MotionView"
  require "View.Lists.ListsView"  -- the list screen; samples/preview/lists_panel.lua shows it
  require "View.Chat.ChatView"
  require "View.Knight.KnightView"
  require "View.Layered.LayeredView"
  print("demo: bag " .. table.concat(BagView.ItemNames(), ", "))
  LuaFramework.Util.Quit()
end

function Game.OnApplicationPause(paused)
  print("demo: " .. (paused and "paused" or "resumed"))
end
