-- LÖVE's side of bench_bytebuffer: the same 64-byte message as the ByteBuffer cases (byte,
-- short, int, long, float, double, then a string of 35 bytes with a 16-bit little-endian
-- length prefix), through love.data. Arguments: the case, messages per repetition,
-- repetitions.
--   message: packed in the writers' byte orders, then unpacked (ByteBuffer's write+read)
--   unpack:  one received message unpacked in the readers' byte orders (ByteBuffer's read)
-- Prints one line per repetition, then the medians per message: "median_ns" of the time that
-- passed and, last, "median_cpu_ns" of the process's CPU time (what a shared machine leaves
-- comparable).
local pack, unpack = love.data.pack, love.data.unpack
local written = "<B<i2>i4<i8>f>d<s2"
local read = "<B<i2<i4<i8>f>d<s2"
local payload = string.rep("p", 35)

local cases = {}

function cases.message(n)
  local s = 0
  for _ = 1, n do
    local bytes = pack("string", written, 1, 2, 3, 4, 5, 6, payload)
    local b, h, i, l, f, d, str = unpack(written, bytes)
    s = s + b + h + i + l + f + d + #str
  end
  return s
end

local received = pack("string", read, 1, 2, 3, 4, 5, 6, payload)
function cases.unpack(n)
  local s = 0
  for _ = 1, n do
    local b, h, i, l, f, d, str = unpack(read, received)
    s = s + b + h + i + l + f + d + #str
  end
  return s
end

function love.load(args)
  local run = cases[args[1]]
  if not run or #received ~= 64 then
    print("unknown case " .. tostring(args[1]))
    love.event.quit(1)
    return
  end
  local n = tonumber(args[2]) or 1000000
  local reps = tonumber(args[3]) or 5
  local major, minor, revision = love.getVersion()
  print(("love %d.%d.%d, %s, case %s"):format(major, minor, revision,
    jit and jit.version or _VERSION, args[1]))
  run(math.max(1, math.floor(n / 10))) -- warm the JIT
  local times, cpus = {}, {}
  for r = 1, reps do
    local t0, c0 = love.timer.getTime(), os.clock()
    local s = run(n)
    local ns, cpu = (love.timer.getTime() - t0) * 1e9 / n, (os.clock() - c0) * 1e9 / n
    times[r], cpus[r] = ns, cpu
    print(("rep %d: %.1f ns/message, %.1f ns CPU (checksum %d)"):format(r, ns, cpu, s))
  end
  table.sort(times)
  table.sort(cpus)
  local mid = math.floor((reps + 1) / 2)
  print(("median_ns %.3f"):format(times[mid]))
  print(("median_cpu_ns %.3f"):format(cpus[mid]))
  io.stdout:flush()
  love.event.quit(0)
end
