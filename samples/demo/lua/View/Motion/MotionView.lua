-- The motion screen: the panel slides in, the title types itself and then shines with a
-- gradient, a coin shakes, and a character waves through a keyframe clip whose events reach
-- this script twice a cycle (a step count through AnimationEventCall, a greeting through the
-- table bound to the character).
MotionView = {}

MotionView.title = "Motion <color=#7FD1AE>demo</color>"

-- The typing title shows its untyped rest transparent; a gradient recolours every vertex,
-- that rest included, so the gradient title takes over once typing is done.
local function TypeTitle(panel)
  local title = panel:Find("Title").gameObject
  local shine = panel:Find("TitleShine").gameObject
  shine:GetComponent("Text").text = "Motion demo"
  local typer = CountText.Get(title)
  typer.endCall = function()
    title:SetActive(false)
    shine:SetActive(true)
  end
  typer.Content = MotionView.title
end

local function Animate(panel)
  local hero = panel:Find("Hero").gameObject
  local steps = panel:Find("Steps").gameObject:GetComponent("Text")
  local bubble = panel:Find("Bubble").gameObject:GetComponent("Text")
  local count = 0
  AnimationEventCall.Get(hero).eventCall = function(key)
    count = count + 1
    steps.text = "clip events: " .. count .. " (" .. key .. ")"
  end
  local character = {}
  function character:OnWave(greeting) bubble.text = greeting end
  LuaObject.Bind(hero, character)
end

-- Builds the screen out of the ui/motion bundle and starts it; onShown(root) follows.
function MotionView.Show(onShown)
  ResourceManager.main:CreateGameObject("ui/motion", "MotionPanel", nil, false, function(root)
    local panel = root.transform:Find("Panel")
    UtilTween.DOBackIn(panel, 0, 0.9, false)
    TypeTitle(panel)
    Animate(panel)
    if onShown then onShown(root) end
  end)
end

return MotionView
