-- Items by id.
return {
  [1001] = {name = "木剑", price = 10},
  [1002] = {name = "回血药", price = 5},
  [2001] = {name = "Lantern", price = 25},
}
