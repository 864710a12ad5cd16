-- The demo's message layouts: each field's name and the ByteBuffer kind it travels as, in wire
-- order. Network.lua builds and reads messages through these lists.
--
-- ByteBuffer writes an Int big-endian but reads one little-endian (the server expects it so),
-- so a value that comes back in an echo goes as a Short, which is little-endian both ways.
demo_pb = {
  Echo = {
    {name = "id", kind = "Short"},
    {name = "text", kind = "String"},
    {name = "ratio", kind = "Float"},
  },
}
