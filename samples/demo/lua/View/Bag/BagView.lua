-- The bag window's data side: the items it lists, from the item configuration.
local items = require "Config.Res.ItemConfig"

BagView = {}

-- The item names in id order.
function BagView.ItemNames()
  local ids = {}
  for id in pairs(items) do ids[#ids + 1] = id end
  table.sort(ids)
  local names = {}
  for i, id in ipairs(ids) do names[i] = items[id].name end
  return names
end

return BagView
