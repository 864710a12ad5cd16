BagView = {}
return BagView
