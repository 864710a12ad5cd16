-- The board screen: pieces drawn by the board's camera are tapped through their 2D colliders
-- (a tap lights the piece and says so), and a button tells a click from a long press.
BoardView = {}

local NORMAL = Color.New(0.78, 0.80, 0.84, 1)
local LIT = Color.New(1, 0.80, 0.25, 1)

-- Hooks the board panel made from ui/board "BoardPanel"; returns nothing.
function BoardView.Show(panel)
  local status = panel.transform:Find("UI/Status").gameObject:GetComponent("Text")
  local lit = nil

  local taps = PointClick2DHelper.Get(panel.transform:Find("BoardCamera").gameObject)
  taps.onClickDownEvent = function(piece, point)
    print(string.format("board: press %s", piece.name))
  end
  taps.onClickEvent = function(piece, point)
    if lit then lit:GetComponent("SpriteRenderer").color = NORMAL end
    lit = piece
    piece:GetComponent("SpriteRenderer").color = LIT
    status.text = "Tapped " .. piece.name
    print(string.format("board: tap %s at %.2f %.2f", piece.name, point.x, point.y))
  end

  local hold = EventListener.Get(panel.transform:Find("UI/Hold").gameObject)
  hold:AddOnClickEvent(function(button)
    status.text = "Click"
    print("board: click " .. button.name)
  end)
  hold:AddKeepPress(function(button)
    status.text = "Long press"
    print("board: long press " .. button.name)
  end, 0.6)
end

return BoardView
