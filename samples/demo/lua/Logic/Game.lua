Game = {}

function Game.OnInitOK()
  print("demo: Game.OnInitOK")
end

function Game.LuaBundleReady()
  print("demo: Game.LuaBundleReady")
end
