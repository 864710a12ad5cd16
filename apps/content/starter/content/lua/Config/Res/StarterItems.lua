-- The rows the start panel lists (lua/lua_config: required after Game.LuaBundleReady).
return {
  {name = "Coin pouch", count = 12},
  {name = "Potion", count = 3},
  {name = "Iron sword", count = 1},
}
