-- Entry point of the demo's scripts.
function Main()
  print("demo: Main")
end
