-- The game connection. The shell's WebSocket client reports every event through
-- Network.OnSocket(code, buffer); this module sends one message when the connection opens and
-- hands the fields of the answer to the caller of Network.Exchange.
require "Proto.demo_pb"

Network = {}

local pending  -- {layout, values, onReply, onFailure} of the exchange in progress

local function Build(layout, values)
  local buffer = LuaFramework.ByteBuffer.New()
  for _, field in ipairs(layout) do
    buffer["Write" .. field.kind](buffer, values[field.name])
  end
  return buffer
end

local function Parse(layout, buffer)
  local values = {}
  for _, field in ipairs(layout) do
    values[field.name] = buffer["Read" .. field.kind](buffer)
  end
  return values
end

-- The game endpoint is served on the host and port of the update service's address.
local function ServerOf(url)
  local scheme, host, port = url:match("^(%a+)://([^:/]+):?(%d*)")
  if not host then return nil end
  if port == "" then port = scheme == "http" and "80" or "443" end
  return host, tonumber(port)
end

-- Connects, sends values laid out as layout once the connection is open, and calls
-- onReply(fields) with the first message that comes back, read with the same layout.
-- onFailure(code) gets the event code when the connection fails or closes first.
function Network.Exchange(layout, values, onReply, onFailure)
  local AppConst = LuaFramework.AppConst
  local host, port = ServerOf(AppConst.RootUrl)
  if not host then
    print("demo: no server address in " .. AppConst.RootUrl)
    onFailure(Protocal.ConnectFault)
    return
  end
  AppConst.SocketAddress = host
  AppConst.SocketPort = port
  pending = {layout = layout, values = values, onReply = onReply, onFailure = onFailure}
  LuaFramework.LuaHelper.GetNetManager():SendConnect()
end

function Network.OnSocket(code, buffer)
  local p = pending
  if not p then return end
  if code == Protocal.Connect then
    LuaFramework.LuaHelper.GetNetManager():SendMessage(Build(p.layout, p.values))
  elseif code == Protocal.Message then
    pending = nil
    LuaFramework.LuaHelper.GetNetManager():Close()
    p.onReply(Parse(p.layout, buffer))
  else
    pending = nil
    p.onFailure(code)
  end
end

-- Called by the shell when the network manager goes away.
function Network.Unload()
  pending = nil
end
