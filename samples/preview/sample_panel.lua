-- A sample panel out of the demo bundles: Chinese and Latin text with markup, sliced
-- frames and a list in a clipped scroll view. It quits once the panel is shown, so
--   gameshell --exec samples/preview/sample_panel.lua --headless --screen 720x1280 \
--     --seconds 20 --screenshot-at 60 --screenshot sample_panel.png
-- writes its last frame.
LuaFramework.AppConst.DebugMode = false  -- --exec starts in development mode; use the bundles
local names = {"金币袋 Coin pouch", "力量药水 Potion", "铁剑 Iron sword", "皮甲 Leather armour",
               "传送卷轴 Scroll", "宝石 Gemstone", "钥匙 Old key", "面包 Bread",
               "地图 Map", "火把 Torch", "绳索 Rope", "羽毛 Feather"}
local rm = ResourceManager.main
rm:Initialize(function()
  rm:CreateGameObject("ui/sample", "SamplePanel", nil, false, function(panel)
    local content = panel.transform:Find("Panel/ScrollView/Viewport/Content")
    local template = content:GetChild(0).gameObject
    for i, name in ipairs(names) do
      local row = i == 1 and template or Object.Instantiate(template, content)
      row.name = "Row" .. i
      row.transform:Find("Label").gameObject:GetComponent("Text").text = name
      row.transform:Find("Count").gameObject:GetComponent("Text").text = "x" .. (i * 7 % 50 + 1)
    end
    -- Scrolled part of the way down, so the mask visibly cuts rows at both edges.
    coroutine.start(function()
      coroutine.step(2)
      panel.transform:Find("Panel/ScrollView").gameObject:GetComponent("ScrollRect").verticalNormalizedPosition = 0.62
      coroutine.step(2)
      LuaFramework.Util.Quit()
    end)
  end)
end)
