// "pb": protobuf messages described by compiled descriptor sets (protoc
// --descriptor_set_out --include_imports), read and written as Lua tables.
//   pb.load(bytes)           -> true, or false and a message
//   pb.encode(type, table)   -> the wire bytes (a bad table is the caller's error)
//   pb.decode(type, bytes)   -> a table, or nil and a message for malformed bytes
// Enums are given by name or number and decoded as names; unset scalars decode as their
// defaults; 64-bit integers cross as Lua numbers.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <cmath>
#include <lua.hpp>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/lua/NativeModules.h"
#include "engine/runtime/Log.h"

namespace engine::lua {

namespace {

namespace gp = google::protobuf;
using FD = gp::FieldDescriptor;

// Fill accepts depths 0 to 100. The limit also ends the recursion for a table that contains
// itself.
constexpr int kMaxDepth = 100;

// Message types known to one machine. The factory refers to the pool, so the pool is declared
// first: built before it and destroyed after it.
struct PbState {
  gp::DescriptorPool pool;
  gp::DynamicMessageFactory factory{&pool};
};

// Raised by the helpers below for bad input, and turned into a Lua error by Guarded, so they may
// only be called inside its body.
class PbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each function of the module carries the state's userdata as its first upvalue, put there by
// luaopen_pb.
PbState* StateOf(lua_State* L) {
  return static_cast<PbState*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Runs the destructor only; the memory belongs to Lua, which frees it afterwards.
int StateGc(lua_State* L) {
  std::destroy_at(static_cast<PbState*>(lua_touserdata(L, 1)));
  return 0;
}

// Runs `body`, which returns its number of Lua results, and raises a PbError as a Lua error.
// lua_error does not return, so the text is first copied to the Lua stack and the C++ string
// destroyed at the end of the inner block.
template <class F>
int Guarded(lua_State* L, F&& body) {
  bool failed = false;
  int n = 0;
  {
    std::string err;
    try {
      n = body();
    } catch (const PbError& e) {
      err = e.what();
      failed = true;
    }
    if (failed) lua_pushlstring(L, err.data(), err.size());
  }
  if (failed) return lua_error(L);
  return n;
}

// Descriptors write full names with a leading dot; ".game.Login" and "game.Login" find the same
// type.
const gp::Descriptor* FindType(PbState& s, const char* name) {
  std::string n = name;
  if (!n.empty() && n[0] == '.') n.erase(0, 1);
  const gp::Descriptor* d = s.pool.FindMessageTypeByName(n);
  if (!d) throw PbError("pb: unknown message type '" + n + "'");
  return d;
}

class ErrorCollector : public gp::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const gp::Message*,
                ErrorLocation, const std::string& message) override {
    // Keeps the first error only; later ones often just follow from it.
    if (text.empty()) text = filename + ": " + element + ": " + message;
  }
  std::string text;
};

// Adds each file of the set to the pool. A file can be built only after those it imports, so the
// set must list imports first, as protoc writes it. When one fails, the files before it stay
// loaded.
int Load(lua_State* L) {
  PbState& s = *StateOf(L);
  size_t len = 0;
  const char* data = luaL_checklstring(L, 1, &len);
  gp::FileDescriptorSet set;
  std::string error;
  if (!set.ParseFromArray(data, int(len))) {
    error = "pb.load: not a descriptor set";
  } else {
    for (const gp::FileDescriptorProto& f : set.file()) {
      // A file name already in the pool is skipped: loading a set twice does no harm, but
      // different contents under a known name are not taken up.
      if (s.pool.FindFileByName(f.name())) continue;
      ErrorCollector collector;
      if (!s.pool.BuildFileCollectingErrors(f, &collector)) {
        error = "pb.load: " + (collector.text.empty() ? f.name() : collector.text);
        break;
      }
    }
  }
  if (!error.empty()) {
    lua_pushboolean(L, 0);
    lua_pushlstring(L, error.data(), error.size());
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

// ---- Lua table -> message

std::string Where(const FD* f) { return "pb.encode: " + f->full_name(); }

// The type is tested first because lua_tonumber would also accept a string such as "12".
double Number(lua_State* L, int idx, const FD* f) {
  if (lua_type(L, idx) != LUA_TNUMBER)
    throw PbError(Where(f) + ": number expected, got " + luaL_typename(L, idx));
  return lua_tonumber(L, idx);
}

// Both bounds are inclusive. 3.5 fails the floor test, NaN fails it by being unequal to itself,
// and infinities fail the range. All this precedes the cast, which is undefined for values that do
// not fit.
int64_t Integer(lua_State* L, int idx, const FD* f, double lo, double hi) {
  double d = Number(L, idx, f);
  if (d != std::floor(d) || d < lo || d > hi) throw PbError(Where(f) + ": integer out of range");
  return int64_t(d);
}

// The enum number for the Lua value: a name or a number of the enum; proto3 enums are open
// and take any 32-bit number, as their decoded unknown values come back as numbers.
int EnumNumber(lua_State* L, int idx, const FD* f) {
  const gp::EnumDescriptor* e = f->enum_type();
  const gp::EnumValueDescriptor* v = nullptr;
  if (lua_type(L, idx) == LUA_TSTRING) {
    // A string is always taken as a name, so "1" does not select the value numbered 1.
    v = e->FindValueByName(lua_tostring(L, idx));
  } else if (lua_type(L, idx) == LUA_TNUMBER) {
    int n = int(Integer(L, idx, f, INT32_MIN, INT32_MAX));
    v = e->FindValueByNumber(n);
    if (!v && f->file()->syntax() == gp::FileDescriptor::SYNTAX_PROTO3) return n;
  } else {
    throw PbError(Where(f) + ": enum name or number expected, got " + luaL_typename(L, idx));
  }
  if (!v) throw PbError(Where(f) + ": not a value of " + e->full_name());
  return v->number();
}

// Also serves bytes fields: the length is passed along, so embedded zero bytes survive. A number
// is accepted and written as Lua prints it, 12 as "12".
std::string String(lua_State* L, int idx, const FD* f) {
  if (lua_type(L, idx) != LUA_TSTRING && lua_type(L, idx) != LUA_TNUMBER)
    throw PbError(Where(f) + ": string expected, got " + luaL_typename(L, idx));
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  return std::string(s, n);
}

void Fill(lua_State* L, int idx, gp::Message* msg, int depth);

// Sets (or, for repeated fields, adds) one value of field f from the Lua value at idx.
void SetOne(lua_State* L, int idx, gp::Message* msg, const FD* f, int depth) {
  const gp::Reflection* r = msg->GetReflection();
  // Set replaces a single value, Add appends one. The key and value of a map entry are single
  // fields of the entry message.
  bool rep = f->is_repeated();
  switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32: {
      auto v = int32_t(Integer(L, idx, f, INT32_MIN, INT32_MAX));
      rep ? r->AddInt32(msg, f, v) : r->SetInt32(msg, f, v);
      break;
    }
    case FD::CPPTYPE_INT64: {
      // The upper bound is the largest double below 2^63. INT64_MAX itself would round up to 2^63
      // as a double and let through a value that overflows the cast.
      auto v = Integer(L, idx, f, -9.2233720368547758e18, 9.2233720368547748e18);
      rep ? r->AddInt64(msg, f, v) : r->SetInt64(msg, f, v);
      break;
    }
    case FD::CPPTYPE_UINT32: {
      auto v = uint32_t(Integer(L, idx, f, 0, UINT32_MAX));
      rep ? r->AddUInt32(msg, f, v) : r->SetUInt32(msg, f, v);
      break;
    }
    case FD::CPPTYPE_UINT64: {
      // Not done through Integer, whose int64_t result cannot hold the upper half of this range.
      // The limit is the largest double below 2^64.
      double d = Number(L, idx, f);
      if (d != std::floor(d) || d < 0 || d > 1.8446744073709550e19)
        throw PbError(Where(f) + ": integer out of range");
      auto v = uint64_t(d);
      rep ? r->AddUInt64(msg, f, v) : r->SetUInt64(msg, f, v);
      break;
    }
    case FD::CPPTYPE_DOUBLE: {
      double v = Number(L, idx, f);
      rep ? r->AddDouble(msg, f, v) : r->SetDouble(msg, f, v);
      break;
    }
    case FD::CPPTYPE_FLOAT: {
      // Narrowed to single precision: 0.1 comes back from a decode as about 0.10000000149.
      auto v = float(Number(L, idx, f));
      rep ? r->AddFloat(msg, f, v) : r->SetFloat(msg, f, v);
      break;
    }
    case FD::CPPTYPE_BOOL: {
      // Lua's truthiness is not applied; 0, 1 or a string is an error here.
      if (lua_type(L, idx) != LUA_TBOOLEAN)
        throw PbError(Where(f) + ": boolean expected, got " + luaL_typename(L, idx));
      bool v = lua_toboolean(L, idx);
      rep ? r->AddBool(msg, f, v) : r->SetBool(msg, f, v);
      break;
    }
    case FD::CPPTYPE_ENUM: {
      int v = EnumNumber(L, idx, f);
      rep ? r->AddEnumValue(msg, f, v) : r->SetEnumValue(msg, f, v);
      break;
    }
    case FD::CPPTYPE_STRING: {
      std::string v = String(L, idx, f);
      rep ? r->AddString(msg, f, std::move(v)) : r->SetString(msg, f, std::move(v));
      break;
    }
    case FD::CPPTYPE_MESSAGE: {
      if (lua_type(L, idx) != LUA_TTABLE)
        throw PbError(Where(f) + ": table expected, got " + luaL_typename(L, idx));
      // The new message belongs to `msg` and is filled in place. An empty table therefore still
      // marks the field as present.
      gp::Message* sub = rep ? r->AddMessage(msg, f, nullptr) : r->MutableMessage(msg, f, nullptr);
      Fill(L, idx, sub, depth + 1);
      break;
    }
  }
}

// Sets the fields of `msg` from the table at `idx`, recursing with SetOne for nested messages. On
// a throw the stack is left as it is, and the Lua error that follows discards it.
void Fill(lua_State* L, int idx, gp::Message* msg, int depth) {
  if (depth > kMaxDepth) throw PbError("pb.encode: tables nested too deeply");
  // Made absolute, since the pushes below would shift a relative index: -1 with five slots in use
  // becomes 5.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  luaL_checkstack(L, 6, "pb.encode");
  const gp::Descriptor* d = msg->GetDescriptor();
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    int value = lua_gettop(L);
    // Tested before lua_tostring, which would turn a number key into a string in place and break
    // lua_next's traversal.
    if (lua_type(L, -2) != LUA_TSTRING)
      throw PbError("pb.encode: " + d->full_name() + ": field names must be strings");
    const char* key = lua_tostring(L, -2);
    const FD* f = d->FindFieldByName(key);
    if (!f) throw PbError("pb.encode: " + d->full_name() + " has no field '" + key + "'");
    // Must come before the repeated case, because protobuf counts map fields as repeated too.
    if (f->is_map()) {
      if (!lua_istable(L, value)) throw PbError(Where(f) + ": table expected");
      const FD* kf = f->message_type()->map_key();
      const FD* vf = f->message_type()->map_value();
      lua_pushnil(L);
      while (lua_next(L, value)) {
        // On the wire a map is a list of entry messages with a key and a value, so each pair adds
        // one. That entry counts as a level of depth.
        gp::Message* entry = msg->GetReflection()->AddMessage(msg, f, nullptr);
        SetOne(L, lua_gettop(L) - 1, entry, kf, depth + 1);
        SetOne(L, lua_gettop(L), entry, vf, depth + 1);
        lua_pop(L, 1);
      }
    } else if (f->is_repeated()) {
      if (!lua_istable(L, value)) throw PbError(Where(f) + ": table expected for a repeated field");
      // Only elements 1 to n are read; other keys are ignored. A nil among them is an error from
      // SetOne's type check.
      size_t n = lua_objlen(L, value);
      for (size_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, value, int(i));
        SetOne(L, lua_gettop(L), msg, f, depth);
        lua_pop(L, 1);
      }
    } else {
      SetOne(L, value, msg, f, depth);
    }
    // Drops the value but keeps the key, from which lua_next finds the following pair.
    lua_settop(L, value - 1);
  }
}

int Encode(lua_State* L) {
  PbState& s = *StateOf(L);
  // Wrong argument types raise a Lua error at once, so these checks stand before any C++ object
  // that needs destroying exists.
  const char* type = luaL_checkstring(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  return Guarded(L, [&] {
    const gp::Descriptor* d = FindType(s, type);
    // The factory owns the prototype, the caller the copy that New makes.
    std::unique_ptr<gp::Message> msg(s.factory.GetPrototype(d)->New());
    Fill(L, 2, msg.get(), 0);
    std::string out;
    // Fails when a required proto2 field, here or in a nested message, was not set.
    if (!msg->SerializeToString(&out))
      throw PbError("pb.encode: " + d->full_name() + ": required fields missing");
    lua_pushlstring(L, out.data(), out.size());
    return 1;
  });
}

// ---- message -> Lua table

void PushMessage(lua_State* L, const gp::Message& msg);

// Pushes one value of field `f`: element `i`, counted from 0, of a repeated field, or the single
// value when `i` is negative.
void PushValue(lua_State* L, const gp::Message& msg, const FD* f, int i) {
  const gp::Reflection* r = msg.GetReflection();
  bool rep = i >= 0;
  switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32:
      lua_pushnumber(L, rep ? r->GetRepeatedInt32(msg, f, i) : r->GetInt32(msg, f));
      break;
    case FD::CPPTYPE_INT64:
      // Exact up to 2^53 only: 9007199254740993 arrives as 9007199254740992.
      lua_pushnumber(L, lua_Number(rep ? r->GetRepeatedInt64(msg, f, i) : r->GetInt64(msg, f)));
      break;
    case FD::CPPTYPE_UINT32:
      lua_pushnumber(L, rep ? r->GetRepeatedUInt32(msg, f, i) : r->GetUInt32(msg, f));
      break;
    case FD::CPPTYPE_UINT64:
      lua_pushnumber(L, lua_Number(rep ? r->GetRepeatedUInt64(msg, f, i) : r->GetUInt64(msg, f)));
      break;
    case FD::CPPTYPE_DOUBLE:
      lua_pushnumber(L, rep ? r->GetRepeatedDouble(msg, f, i) : r->GetDouble(msg, f));
      break;
    case FD::CPPTYPE_FLOAT:
      lua_pushnumber(L, rep ? r->GetRepeatedFloat(msg, f, i) : r->GetFloat(msg, f));
      break;
    case FD::CPPTYPE_BOOL:
      lua_pushboolean(L, rep ? r->GetRepeatedBool(msg, f, i) : r->GetBool(msg, f));
      break;
    case FD::CPPTYPE_ENUM: {
      // Read as a number, so a value the enum does not declare is kept. It is pushed as that
      // number, which EnumNumber accepts again for proto3.
      int n = rep ? r->GetRepeatedEnumValue(msg, f, i) : r->GetEnumValue(msg, f);
      const gp::EnumValueDescriptor* v = f->enum_type()->FindValueByNumber(n);
      if (v)
        lua_pushstring(L, v->name().c_str());
      else
        lua_pushnumber(L, n);
      break;
    }
    case FD::CPPTYPE_STRING: {
      // The reference may point into `scratch`, which must live until Lua has copied the bytes.
      std::string scratch;
      const std::string& v = rep ? r->GetRepeatedStringReference(msg, f, i, &scratch)
                                 : r->GetStringReference(msg, f, &scratch);
      lua_pushlstring(L, v.data(), v.size());
      break;
    }
    case FD::CPPTYPE_MESSAGE:
      PushMessage(L, rep ? r->GetRepeatedMessage(msg, f, i) : r->GetMessage(msg, f));
      break;
  }
}

// Leaves one new table on the stack with the message's fields under their names, recursing through
// PushValue.
void PushMessage(lua_State* L, const gp::Message& msg) {
  luaL_checkstack(L, 8, "pb.decode");
  const gp::Descriptor* d = msg.GetDescriptor();
  const gp::Reflection* r = msg.GetReflection();
  lua_createtable(L, 0, d->field_count());
  for (int fi = 0; fi < d->field_count(); ++fi) {
    const FD* f = d->field(fi);
    if (f->is_map()) {
      lua_newtable(L);
      int n = r->FieldSize(msg, f);
      for (int i = 0; i < n; ++i) {
        // Entries are read in list order, so if a key occurs twice the later one wins.
        const gp::Message& e = r->GetRepeatedMessage(msg, f, i);
        PushValue(L, e, f->message_type()->map_key(), -1);
        PushValue(L, e, f->message_type()->map_value(), -1);
        lua_rawset(L, -3);
      }
    } else if (f->is_repeated()) {
      int n = r->FieldSize(msg, f);
      lua_createtable(L, n, 0);
      for (int i = 0; i < n; ++i) {
        PushValue(L, msg, f, i);
        // Protobuf counts elements from 0, Lua from 1.
        lua_rawseti(L, -2, i + 1);
      }
    } else if (f->cpp_type() == FD::CPPTYPE_MESSAGE || f->containing_oneof()) {
      // Unset messages and oneof members stay nil, so a script can tell which member was sent.
      // Optional proto3 scalars count as oneof members too. Nothing has been pushed yet, so
      // skipping leaves the stack balanced.
      if (!r->HasField(msg, f)) continue;
      PushValue(L, msg, f, -1);
    } else {
      PushValue(L, msg, f, -1);  // unset scalars read as their defaults
    }
    lua_setfield(L, -2, f->name().c_str());
  }
}

// An unknown type name raises an error, while bytes that do not parse return nil and a message, so
// scripts can handle bad data without pcall.
int Decode(lua_State* L) {
  PbState& s = *StateOf(L);
  const char* type = luaL_checkstring(L, 1);
  size_t len = 0;
  const char* data = luaL_checklstring(L, 2, &len);
  return Guarded(L, [&] {
    const gp::Descriptor* d = FindType(s, type);
    std::unique_ptr<gp::Message> msg(s.factory.GetPrototype(d)->New());
    // The length is checked before it is narrowed to int. Parsing also fails when a required
    // proto2 field is missing.
    if (len > size_t(INT32_MAX) || !msg->ParseFromArray(data, int(len))) {
      lua_pushnil(L);
      std::string e = "pb.decode: malformed " + d->full_name() + " message";
      lua_pushlstring(L, e.data(), e.size());
      return 2;
    }
    PushMessage(L, *msg);
    return 1;
  });
}

// libprotobuf's own complaints (a string field that is not UTF-8...) go to the log, not to
// stderr.
void ProtobufLog(gp::LogLevel level, const char*, int, const std::string& message) {
  if (level >= gp::LOGLEVEL_ERROR)
    Log::Warning("protobuf: " + message);
  else
    Log::Info("protobuf: " + message);
}

}  // namespace

int luaopen_pb(lua_State* L) {
  // The log handler is process-wide, so it is set once, when the first machine opens the module.
  static const bool logRouted = (gp::SetLogHandler(ProtobufLog), true);
  (void)logRouted;
  lua_newtable(L);
  void* mem = lua_newuserdata(L, sizeof(PbState));
  // Constructed before the metatable is attached, so __gc cannot run on raw memory.
  new (mem) PbState();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, StateGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  static const luaL_Reg fns[] = {
      {"load", Load}, {"encode", Encode}, {"decode", Decode}, {nullptr, nullptr}};
  for (const luaL_Reg* f = fns; f->name; ++f) {
    // Every function shares the one userdata. These upvalues keep the state alive after it is
    // popped below, for as long as any of the functions can be reached.
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, f->func, 1);
    lua_setfield(L, -3, f->name);
  }
  lua_pop(L, 1);
  return 1;
}

}  // namespace engine::lua
