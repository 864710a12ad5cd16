-- `love bench/love-calls N`: prints the median time per call, in nanoseconds, of N calls of
-- love.timer.getDelta and of ByteData:getSize (seven repetitions each), one "name ns" line
-- each, then quits.
local function median(xs)
  table.sort(xs)
  return xs[math.floor(#xs / 2) + 1]
end

local function measure(n, loop)
  local times = {}
  loop(n)  -- compiled before it is timed
  for r = 1, 7 do
    local t0 = love.timer.getTime()
    loop(n)
    times[r] = (love.timer.getTime() - t0) / n * 1e9
  end
  return median(times)
end

function love.load(args)
  local n = tonumber(args[1]) or 1000000
  local getDelta = love.timer.getDelta
  local data = love.data.newByteData(64)
  local sink = 0
  local delta = measure(n, function(k) for _ = 1, k do sink = sink + getDelta() end end)
  local size = measure(n, function(k) for _ = 1, k do sink = sink + data:getSize() end end)
  io.write(("getDelta %.3f\nByteData:getSize %.3f\nsink %d\n"):format(delta, size, sink % 2))
  io.flush()
  os.exit(0)
end
