-- The start panel: a list filled from Config/Res/StarterItems and a button that adds a row.
-- Its layout is bundles/ui/start/StartPanel.prefab.json (the bundle "ui/start").
local items = require "Config.Res.StarterItems"

StartPanel = {}

local function AddRow(content, template, index, item)
  local row = index == 1 and template or Object.Instantiate(template, content)
  row.name = "Row" .. index
  row.transform:Find("Label").gameObject:GetComponent("Text").text = item.name
  row.transform:Find("Count").gameObject:GetComponent("Text").text = "x" .. item.count
end

function StartPanel.Open()
  ResourceManager.main:CreateGameObject("ui/start", "StartPanel", nil, false, function(panel)
    local content = panel.transform:Find("Panel/List/Viewport/Content")
    local template = content:GetChild(0).gameObject
    for i, item in ipairs(items) do AddRow(content, template, i, item) end
    local rows = #items
    local button = panel.transform:Find("Panel/AddButton").gameObject:GetComponent("Button")
    button.onClick:AddListener(function()
      rows = rows + 1
      AddRow(content, template, rows, {name = "New item " .. rows, count = 1})
      print("starter: row " .. rows .. " added")
    end)
    print("starter: panel open with " .. rows .. " rows")
  end)
end

return StartPanel
