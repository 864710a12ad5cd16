-- The same 64-byte message as bench_lua's ByteBuffer case, packed then unpacked with
-- love.data: byte, short (LE), int (BE), long (LE), float (BE), double (BE), then a string
-- with a 16-bit little-endian length prefix. Prints one line per repetition and the median.
local pack, unpack = love.data.pack, love.data.unpack
local fmt = "<B<i2>i4<i8>f>d<s2"
local payload = string.rep("p", 35)

local function messages(n)
  local s = 0
  for _ = 1, n do
    local bytes = pack("string", fmt, 1, 2, 3, 4, 5, 6, payload)
    local b, h, i, l, f, d, str = unpack(fmt, bytes)
    s = s + b + h + i + l + f + d + #str
  end
  return s
end

function love.load(args)
  local n = tonumber(args[1]) or 1000000
  local reps = tonumber(args[2]) or 5
  local probe = pack("string", fmt, 1, 2, 3, 4, 5, 6, payload)
  local major, minor, revision = love.getVersion()
  print(("love %d.%d.%d, %s, message %d bytes"):format(major, minor, revision,
    jit and jit.version or _VERSION, #probe))
  messages(math.max(1, math.floor(n / 10))) -- warm the JIT
  local rates = {}
  for r = 1, reps do
    local t0 = love.timer.getTime()
    local s = messages(n)
    local dt = love.timer.getTime() - t0
    local rate = n / dt
    rates[r] = rate
    print(("rep %d: %.1f ns/message, %.0f messages/s (checksum %d)"):format(r, dt * 1e9 / n, rate, s))
  end
  table.sort(rates)
  print(("love.data pack+unpack: %.0f messages/s median"):format(rates[math.floor((reps + 1) / 2)]))
  io.stdout:flush()
  love.event.quit(0)
end
