-- The event codes the shell's WebSocket client passes to Network.OnSocket.
Protocal = {
  Connect = 101,       -- the connection is open
  Exception = 102,     -- an error while connected
  Disconnect = 103,    -- the connection has closed
  Message = 104,       -- a message has arrived
  ConnectFault = 105,  -- an error while not connected
}
