// "pb" on outside bytes: a message type with every kind of field decodes any bytes or says
// they are malformed; what decodes encodes again (or raises a Lua error) and decodes again.
#include <google/protobuf/descriptor.pb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/runtime/Log.h"

namespace {

namespace gp = google::protobuf;

// Builds the message type in memory with protobuf's own descriptor classes and returns it
// serialized, the form pb.load reads, so no .proto file has to be found or compiled when the
// fuzzer runs.
std::string DescriptorSet() {
  gp::FileDescriptorSet set;
  gp::FileDescriptorProto* f = set.add_file();
  f->set_name("fuzz.proto");
  f->set_package("fz");
  f->set_syntax("proto3");
  gp::EnumDescriptorProto* e = f->add_enum_type();
  e->set_name("Kind");
  // Counting starts at 0 because proto3 requires an enum's first value to be zero.
  for (int i = 0; i < 3; ++i) {
    auto* v = e->add_value();
    v->set_name("K" + std::to_string(i));
    v->set_number(i);
  }
  gp::DescriptorProto* m = f->add_message_type();
  m->set_name("M");
  using T = gp::FieldDescriptorProto;
  struct F {
    const char* name;
    T::Type type;
    bool repeated;
  } fields[] = {{"i32", T::TYPE_INT32, false},     {"i64", T::TYPE_INT64, false},
                {"u32", T::TYPE_UINT32, false},    {"u64", T::TYPE_UINT64, false},
                {"s32", T::TYPE_SINT32, false},    {"f32", T::TYPE_FIXED32, false},
                {"dbl", T::TYPE_DOUBLE, false},    {"flt", T::TYPE_FLOAT, false},
                {"b", T::TYPE_BOOL, false},        {"kind", T::TYPE_ENUM, false},
                {"str", T::TYPE_STRING, false},    {"raw", T::TYPE_BYTES, false},
                {"child", T::TYPE_MESSAGE, false}, {"kids", T::TYPE_MESSAGE, true},
                {"nums", T::TYPE_INT32, true},     {"kinds", T::TYPE_ENUM, true}};
  // Numbers follow the table's order: i32 gets 1 and kinds, the last row, gets 16. The map below
  // takes 17 by hand, so a new row here would collide with it.
  int number = 1;
  for (const F& x : fields) {
    T* fd = m->add_field();
    fd->set_name(x.name);
    fd->set_number(number++);
    fd->set_type(x.type);
    fd->set_label(x.repeated ? T::LABEL_REPEATED : T::LABEL_OPTIONAL);
    if (x.type == T::TYPE_ENUM) fd->set_type_name(".fz.Kind");
    // The field's type is M itself, so child and kids let the input nest messages inside messages.
    if (x.type == T::TYPE_MESSAGE) fd->set_type_name(".fz.M");
  }
  // map<string, int32> tags = 17;
  gp::DescriptorProto* entry = m->add_nested_type();
  // On the wire a map is a repeated message with key = 1 and value = 2. The map_entry option makes
  // it a map, and the entry's name has to be the field's name in camel case plus "Entry".
  entry->set_name("TagsEntry");
  entry->mutable_options()->set_map_entry(true);
  T* k = entry->add_field();
  k->set_name("key");
  k->set_number(1);
  k->set_type(T::TYPE_STRING);
  k->set_label(T::LABEL_OPTIONAL);
  T* v = entry->add_field();
  v->set_name("value");
  v->set_number(2);
  v->set_type(T::TYPE_INT32);
  v->set_label(T::LABEL_OPTIONAL);
  T* tags = m->add_field();
  tags->set_name("tags");
  tags->set_number(17);
  tags->set_type(T::TYPE_MESSAGE);
  tags->set_type_name(".fz.M.TagsEntry");
  tags->set_label(T::LABEL_REPEATED);
  return set.SerializeAsString();
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_pb_decode: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Set up on the first input and kept for the later ones, so each run costs only the round trip.
  static engine::lua::LuaState* lua = [] {
    engine::Log::SetConsole(false);
    static engine::lua::LuaState state;
    std::string desc = DescriptorSet();
    lua_State* L = state.L();
    lua_pushlstring(L, desc.data(), desc.size());
    lua_setglobal(L, "DESC");
    // A nil from decode is the accepted answer for malformed bytes, and pcall accepts an encode
    // that raises. An error raised by decode itself is not caught here and ends the run through
    // Fail.
    auto err = state.Run(R"LUA(
      pb = require "pb"
      assert(pb.load(DESC))
      function roundtrip(bytes)
        local m = pb.decode("fz.M", bytes)
        if m == nil then return end
        local ok, again = pcall(pb.encode, "fz.M", m)
        if ok and pb.decode("fz.M", again) == nil then error("re-encoded message does not decode") end
      end
    )LUA",
                         "=fuzz");
    if (err) Fail(err->c_str());
    return &state;
  }();
  lua_State* L = lua->L();
  lua_settop(L, 0);
  lua_getglobal(L, "roundtrip");
  // Pushed with its length, so zero bytes in the input reach the decoder.
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 1, 0, 0) != 0) Fail(lua_tostring(L, -1));
  lua_settop(L, 0);
  // The state outlives the input, so a collector step each time keeps garbage from piling up over
  // many runs.
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
