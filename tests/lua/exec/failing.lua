local function inner() error("exec main chunk failed") end
inner()
