-- Entry point of the demo's scripts. The shell runs this file and calls Main() once the base
-- Lua bundles are loaded, before Logic/Game; the modules loaded here are global.
require "Protocal"
require "Network"

function Main()
  print("demo: Main")
end
