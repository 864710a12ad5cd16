-- The first script the shell runs, once the base Lua bundles (lua/lua_base, lua/lua_pb and the
-- font bundle fonts/simkai) are loaded. The shell calls Main() and then runs Logic/Game.
-- Scripts whose path holds neither "View/", "Config/Res/" nor "_pb" go into lua/lua_base, so
-- they can be required from here.
require "Proto.starter_pb"

function Main()
  print("starter: Main")
end
