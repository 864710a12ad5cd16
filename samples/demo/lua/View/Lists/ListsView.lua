-- The list screen: a bag of 100,000 cells in a recycled grid, a mail list mixing two kinds
-- of item, and a ranking that starts near its end and fills back toward the top. Every item
-- is a button; a click names it in the status line, a long press marks it.
ListsView = {}

local BAG_COUNT, MAIL_COUNT, RANK_COUNT = 100000, 200, 100

local function SetLabel(item, s)
  item.transform:Find("Label").gameObject:GetComponent("Text").text = s
end

-- Recycled items keep their listener: its callbacks are replaced, not added to. A long press
-- swallows the click that its release would give.
local function OnClick(item, what)
  local listener = EventListener.Get(item)
  listener:SetOnClickEvent(function()
    ListsView.status.text = "clicked " .. what
    print("lists: clicked " .. what)
  end)
  listener:SetKeepPress(function()
    ListsView.status.text = "long press on " .. what
    print("lists: long press " .. what)
  end, 0.6)
end

function ListsView.Fill(panel)
  local t = panel.transform
  ListsView.status = t:Find("Status").gameObject:GetComponent("Text")

  local bag = LoopScrollHelper.Get(t:Find("Bag/Viewport/Content").gameObject)
  bag:Init(function(cell, index)
    SetLabel(cell, "物品 #" .. index)
    OnClick(cell, "bag " .. index)
  end)
  bag:UpdateCount(BAG_COUNT)

  local mail = ScrollListHelper.Get(t:Find("Mail/Viewport/Content").gameObject)
  mail:Init(function(item, index)
    if index % 3 == 2 then
      SetLabel(item, "系统通知 Notice " .. index)
    else
      SetLabel(item, "邮件 Mail " .. index .. " · 来自 friend " .. (index * 7 % 31))
    end
    OnClick(item, "mail " .. index)
  end, function(index) return index % 3 == 2 and "notice" or "mail" end)
  mail:UpdateCount(MAIL_COUNT)

  local rank = ItemListHelper.Get(t:Find("Rank/Viewport/Content").gameObject)
  rank:StartCreateByIndex(RANK_COUNT - 2, RANK_COUNT, function(row, index)
    SetLabel(row, string.format("No.%d   player%03d   %d pts", index + 1, index, (RANK_COUNT - index) * 37))
    OnClick(row, "rank " .. (index + 1))
  end, function() print("lists: ranking filled") end)
end

-- Opens the screen; onShown(panel) once its lists are set up.
function ListsView.Show(onShown)
  local rm = ResourceManager.main
  rm:CreateGameObject("ui/lists", "ListsPanel", nil, false, function(panel)
    ListsView.Fill(panel)
    if onShown then onShown(panel) end
  end)
end
