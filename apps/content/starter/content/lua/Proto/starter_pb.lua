-- Message layouts for the game connection: each field's name and the ByteBuffer kind it travels
-- as, in wire order. Scripts named *_pb go into lua/lua_pb, one of the bundles the boot waits for.
starter_pb = {
  Hello = {
    {name = "id", kind = "Short"},
    {name = "text", kind = "String"},
  },
}
