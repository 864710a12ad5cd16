-- The knight screen: a skeleton character that idles, attacks every two seconds and goes back
-- to idle by itself (SpineAnimation's idle fall-back). KnightView.Show(onShown) opens it.
KnightView = {}

function KnightView.Show(onShown)
  local rm = ResourceManager.main
  rm:CreateGameObject("heroes/knight", "KnightStage", nil, false, function(stage)
    local anim = SpineAnimation.Get(stage.transform:Find("Knight").gameObject)
    anim:SetDefaultAnim("idle")
    coroutine.start(function()
      for _ = 1, 1000 do
        coroutine.wait(2)
        -- Stops once the stage is gone (a call on a destroyed component raises).
        if not pcall(anim.SetAnimation, anim, "attack", 0, false, 1, 0.5) then return end
      end
    end)
    if onShown then onShown(stage, anim) end
  end)
end

return KnightView
