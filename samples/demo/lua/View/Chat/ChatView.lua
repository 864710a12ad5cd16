-- The demo's chat panel: 200 messages of Chinese and Latin text with inline icons, an
-- animated emoji, a reply button, item links, name tags and colour emoji typed as text, in a
-- scroll view. Clicking a link or a button prints its code.
ChatView = {}

local senders = {"小明", "Alice", "风之子", "Bob", "月影 Luna", "Kai"}
local lines = {
  "今晚八点公会战，大家准时上线！Guild war at 8, be there 👍",
  "刚刚打到一件传说装备 just dropped a legendary",
  "有人一起刷副本吗？need two more for the dungeon",
  "谢谢你的礼物 thanks for the gift 🎉",
  "这个任务怎么过？how do I beat this boss",
  "交易行的价格又涨了 prices went up again",
}

-- Message i: a name tag, a sender, a line of text and, by turns, a gift icon, the smiling
-- emoji, an item link and a reply button.
function ChatView.Message(i)
  local parts = {}
  if i % 4 == 1 then parts[#parts + 1] = "<t=5|NameTag|VIP|44|24|16>" end
  parts[#parts + 1] = "<color=#7FD1AE>" .. senders[(i - 1) % #senders + 1] .. "</color>："
  parts[#parts + 1] = lines[(i - 1) % #lines + 1]
  if i % 3 == 0 then parts[#parts + 1] = " <t=1|gift|0|0>" end
  if i % 2 == 1 then parts[#parts + 1] = "<t=2|smile|0|0>" end
  if i % 3 ~= 2 then
    parts[#parts + 1] = " <t=4|5FB4FF|[屠龙宝刀 Dragon blade]|item" .. i .. "|1|5FB4FF>"
  end
  if i % 5 == 0 then parts[#parts + 1] = " <t=3|ChatButton|72|32|reply" .. i .. ">" end
  return table.concat(parts)
end

-- Opens the panel and calls done(panel) once its 200 messages are set.
function ChatView.Open(done)
  local rm = ResourceManager.main
  local rich = EmojiText.EmojiText
  rich.spriteLoad = function(path, image)
    rm:SetImage(image, "common/chat", (path:gsub("%.png$", "")))
  end
  rich.onClickEvent = function(code) print("chat: clicked " .. code) end
  rm:CreateGameObject("ui/chat", "ChatPanel", nil, false, function(panel)
    local content = panel.transform:Find("ScrollView/Viewport/Content")
    local template = content:GetChild(0).gameObject
    for i = 1, 200 do
      local row = i == 1 and template or Object.Instantiate(template, content)
      row.name = "Message" .. i
      row:GetComponent("EmojiText.EmojiText").text = ChatView.Message(i)
    end
    if done then done(panel) end
  end)
end

return ChatView
