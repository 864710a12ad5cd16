-- Loads a template out of the built demo bundles in the real player and shows the bundle
-- references, then quits. Run with: gameshell --app APP --exec load_demo_bundles.lua
LuaFramework.AppConst.DebugMode = false  -- --exec starts in development mode; use the bundles
local rm = ResourceManager.main
rm:Initialize(function()
  rm:CreateGameObject("ui/login", "LoginPanel", nil, false, function(go)
    print("created", go.name)
    rm:PrintInfo()
    LuaFramework.Util.Quit()
  end)
end)
