-- The game's life cycle as the shell drives it:
--   Game.OnInitOK()          the base bundles are loaded and Main() has run
--   Game.LuaBundleReady()    after GameManager:DestroyUIStartUp(), once lua/lua_view and
--                            lua/lua_config are loaded: View/ and Config/Res/ scripts can be
--                            required from here on
--   Game.OnApplicationPause(paused)
Game = {}

function Game.OnInitOK()
  print("starter: content " .. LuaFramework.AppConst.VersionInfo.version)
  -- Leave the start-up screen and load the second group of Lua bundles.
  LuaFramework.LuaHelper.GetGameManager():DestroyUIStartUp()
end

function Game.LuaBundleReady()
  require "View.StartPanel"
  StartPanel.Open()
end

function Game.OnApplicationPause(paused)
  print("starter: " .. (paused and "paused" or "resumed"))
end
