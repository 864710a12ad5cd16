-- The layered panel: the panel's art, a landscape seen through a disc-shaped sprite mask, the
-- knight in front of it and a spark fountain over both, each drawn at an order UIDepth counts
-- from the panel's canvas. LayeredView.Show(onShown) opens it.
LayeredView = {}

function LayeredView.Show(onShown)
  ResourceManager.main:CreateGameObject("ui/layered", "LayeredPanel", nil, false, function(panel)
    if onShown then onShown(panel) end
  end)
end

-- The sorting order of the renderer of the given type at path below the panel.
function LayeredView.OrderOf(panel, path, rendererType)
  return panel.transform:Find(path).gameObject:GetComponent(rendererType).sortingOrder
end

return LayeredView
