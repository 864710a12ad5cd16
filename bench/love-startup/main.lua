-- Quits in its first update, printing the wall-clock time it got there ("first update
-- SECONDS.NANOSECONDS", CLOCK_REALTIME) so the caller can subtract the time it started it.
local ffi = require "ffi"
ffi.cdef [[
typedef struct { long tv_sec; long tv_nsec; } startup_timespec;
int clock_gettime(int clock, startup_timespec *ts);
]]

function love.update()
  local ts = ffi.new("startup_timespec")
  ffi.C.clock_gettime(0, ts)
  io.write(string.format("first update %d.%09d\n", tonumber(ts.tv_sec), tonumber(ts.tv_nsec)))
  io.flush()
  love.event.quit()
end
