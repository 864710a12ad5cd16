// Conversions between registry values and Lua values: value types as tables with their
// prelude metatables, lists and maps as tables, objects as proxies, functions both ways.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "engine/lua/BindingInternal.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaTable.h"
#include "engine/reflect/Convert.h"

namespace engine::lua::binding {

namespace {

// Merges the call operators of several lambdas into one visitor for std::visit. Where a typed
// lambda and the generic one match equally well, overload resolution takes the typed one, so the
// generic lambda is the fallback.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Runs as __gc. Lua owns the memory of the block, so the pointer inside is destroyed in place and
// nothing is freed here.
int CallableGc(lua_State* L) {
  std::destroy_at(static_cast<reflect::CallablePtr*>(lua_touserdata(L, 1)));
  return 0;
}

// A value type as a table of its fields, with the prelude's metatable of that type.
void PushValueTable(lua_State* L, const reflect::ValueTypeInfo& type, const float* fields) {
  lua_createtable(L, 0, int(type.count));
  for (size_t i = 0; i < type.count; ++i) {
    lua_pushnumber(L, fields[i]);
    lua_setfield(L, -2, type.fields[i]);
  }
  // The pointer difference is the type's index, so type must be an element of
  // reflect::ValueTypes() itself; a copy would give a meaningless index.
  int ref = StateShared::Of(L).valueMeta[&type - reflect::ValueTypes().data()];
  if (ref != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_setmetatable(L, -2);
  }
}

// The raw read keeps an __index in the metatable from running or supplying a value. idx must not
// be relative to the top, since the key is pushed before the table is read. A string such as "1"
// counts as absent and gives dflt.
float NumField(lua_State* L, int idx, const char* k, float dflt = 0) {
  lua_pushstring(L, k);
  lua_rawget(L, idx);
  float f = lua_type(L, -1) == LUA_TNUMBER ? float(lua_tonumber(L, -1)) : dflt;
  lua_pop(L, 1);
  return f;
}

// Finds the value type whose registered metatable is the very one this table carries, as an index
// into reflect::ValueTypes(), or -1. The stack is left as it was on both exits.
int ValueMetaOf(lua_State* L, int idx) {
  if (!lua_getmetatable(L, idx)) return -1;
  StateShared& S = StateShared::Of(L);
  int found = -1;
  for (int i = 0; i < int(reflect::kValueTypeCount) && found < 0; ++i) {
    if (S.valueMeta[i] == LUA_NOREF) continue;
    lua_rawgeti(L, LUA_REGISTRYINDEX, S.valueMeta[i]);
    if (lua_rawequal(L, -1, -2)) found = i;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return found;
}

Value TableToValue(lua_State* L, int idx, const TypeRef* exp, int depth);

// Fields left out take the type's defaults (Color white, Quaternion identity, else zero).
Value ValueTypeFromTable(lua_State* L, int idx, const reflect::ValueTypeInfo& type) {
  // Room for the widest value type: type.count must not exceed 4.
  float c[4];
  for (size_t i = 0; i < type.count; ++i) c[i] = NumField(L, idx, type.fields[i], type.defaults[i]);
  return reflect::MakeValueType(type, c);
}

// exp only steers the conversion and checks nothing; a value of another kind is still converted by
// its own Lua type. depth counts the tables around this value.
Value ToValueAt(lua_State* L, int idx, const TypeRef* exp, int depth) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN: return bool(lua_toboolean(L, idx));
    case LUA_TNUMBER: {
      double d = lua_tonumber(L, idx);
      if (exp && (exp->kind == Kind::Float || exp->kind == Kind::Double)) return d;
      // Whole numbers become integers: 3.0 gives int64 3, while 2.5 stays a double. The bound lies
      // just under 2^63, so the cast cannot overflow; it also stops infinity, and NaN already
      // fails the first test.
      if (d == std::floor(d) && std::fabs(d) < 9.2e18) return int64_t(d);
      return d;
    }
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      if (exp && exp->kind == Kind::Bytes) return reflect::Bytes{std::string(s, n)};
      return std::string(s, n);
    }
    case LUA_TTABLE: return TableToValue(L, idx, exp, depth);
    case LUA_TFUNCTION: {
      StateShared& S = StateShared::Of(L);
      lua_pushvalue(L, idx);
      // luaL_ref pops the copy, and the registry entry keeps the function from being collected.
      int ref = luaL_ref(L, LUA_REGISTRYINDEX);
      return reflect::CallablePtr(std::make_shared<LuaFunction>(S.weak, ref));
    }
    case LUA_TUSERDATA:
      if (Proxy* p = ToProxy(L, idx)) return p->ref;
      return {};
    case kLuaCdata: {
      // Adoption works on a copy at the top of the stack. The reference is taken before the pop,
      // after which nothing here keeps the proxy alive.
      lua_pushvalue(L, idx);
      Value v;
      if (AdoptCdata(L, -1))
        if (Proxy* p = ToProxy(L, -1)) v = p->ref;
      lua_pop(L, 1);
      return v;
    }
    default: return {};
  }
}

// The order of the tests matters: an expected value type or LuaTable wins, then with no
// expectation the table's own metatable decides, and only then is it read as a list or map.
Value TableToValue(lua_State* L, int idx, const TypeRef* exp, int depth) {
  // The outermost table has depth 0. A table that contains itself ends here instead of recursing
  // until the C++ stack runs out.
  if (depth > 64) throw reflect::ArgumentError("table nested too deeply (or cyclic)");
  // Made absolute because the pushes below would shift a relative index.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  Kind k = exp ? exp->kind : Kind::Any;
  if (const reflect::ValueTypeInfo* vt = reflect::ValueTypeOf(k))
    return ValueTypeFromTable(L, idx, *vt);
  // The LuaTable refers to the script's table rather than copying it, so later changes are seen on
  // both sides.
  if (k == Kind::Object && exp->type == &reflect::TypeOf<LuaTable>()) {
    lua_pushvalue(L, idx);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    auto t = std::make_shared<LuaTable>(StateShared::Of(L).weak, ref);
    return ObjectRef{&reflect::TypeOf<LuaTable>(), {}, std::static_pointer_cast<void>(t)};
  }
  if (k == Kind::Any) {
    int vm = ValueMetaOf(L, idx);
    if (vm >= 0) return ValueTypeFromTable(L, idx, reflect::ValueTypes()[vm]);
  }
  const TypeRef* elem = exp && exp->element ? exp->element.get() : nullptr;
  size_t len = lua_objlen(L, idx);
  bool asList = k == Kind::List;
  if (k != Kind::List && k != Kind::Map) {
    // A table with only the keys 1..n is a list; anything else a map.
    size_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      ++count;
      lua_pop(L, 1);
    }
    // {1, 2, 3} has count 3 and len 3, a list. {1, 2, x = 5} has count 3 but len 2, so it becomes
    // a map with keys "1", "2" and "x". An empty table becomes an empty map unless a List is
    // expected.
    asList = count == len && len > 0;
  }
  lua_checkstack(L, 4);
  if (asList) {
    reflect::ValueList out;
    out.reserve(len);
    // Where a List is expected, keys outside 1..len are dropped without an error.
    for (size_t i = 1; i <= len; ++i) {
      lua_rawgeti(L, idx, int(i));
      out.push_back(ToValueAt(L, lua_gettop(L), elem, depth + 1));
      lua_pop(L, 1);
    }
    return Value(std::move(out));
  }
  reflect::ValueMap out;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    // lua_tolstring turns a number into a string in place, which would confuse lua_next, so it is
    // given a copy of the key.
    lua_pushvalue(L, -2);
    size_t n = 0;
    const char* ks = lua_tolstring(L, -1, &n);
    std::string key = ks ? std::string(ks, n) : std::string();
    lua_pop(L, 1);
    // Number keys are stored as text, so 1 and "1" share an entry and the one visited last stays.
    // Keys that are neither strings nor numbers are skipped.
    if (ks) out[key] = ToValueAt(L, lua_gettop(L), elem, depth + 1);
    lua_pop(L, 1);
  }
  return Value(std::move(out));
}

void PushValueAt(lua_State* L, const Value& v, int depth) {
  if (depth > 64) throw std::runtime_error("value nested too deeply");
  lua_checkstack(L, 4);
  // Integers reach Lua as doubles, exact only up to 2^53: 9007199254740993 arrives as
  // 9007199254740992.
  std::visit(Overloaded{
                 [&](std::monostate) { lua_pushnil(L); },
                 [&](bool b) { lua_pushboolean(L, b); },
                 [&](int64_t i) { lua_pushnumber(L, double(i)); },
                 [&](double d) { lua_pushnumber(L, d); },
                 [&](const std::string& s) { lua_pushlstring(L, s.data(), s.size()); },
                 [&](const reflect::Bytes& b) { lua_pushlstring(L, b.data.data(), b.data.size()); },
                 [&](const ObjectRef& r) { PushObject(L, r); },
                 [&](const std::shared_ptr<reflect::ValueList>& l) {
                   lua_createtable(L, int(l->size()), 0);
                   // Element 0 goes to Lua index 1. An empty element is pushed as nil and leaves a
                   // hole, which can shorten the length Lua reports.
                   for (size_t i = 0; i < l->size(); ++i) {
                     PushValueAt(L, (*l)[i], depth + 1);
                     lua_rawseti(L, -2, int(i + 1));
                   }
                 },
                 [&](const std::shared_ptr<reflect::ValueMap>& m) {
                   lua_createtable(L, 0, int(m->size()));
                   for (const auto& [k, x] : *m) {
                     lua_pushlstring(L, k.data(), k.size());
                     PushValueAt(L, x, depth + 1);
                     lua_rawset(L, -3);
                   }
                 },
                 [&](const reflect::CallablePtr& c) {
                   if (c)
                     PushCallable(L, c);
                   else
                     lua_pushnil(L);
                 },
                 [&](const auto& valueType) {
                   // A new alternative in Value without a lambda of its own lands here and stops
                   // the build, instead of being taken for a value type.
                   static_assert(reflect::kIsValueType<std::decay_t<decltype(valueType)>>);
                   float c[4];
                   PushValueTable(L, *reflect::ValueTypeFields(v, c), c);
                 },
             },
             v.storage());
}

}  // namespace

// A LuaFunction may push itself; when it declines, or for other callables, the pointer is copied
// into a userdata that CallableThunk holds as its first upvalue.
void PushCallable(lua_State* L, const reflect::CallablePtr& c) {
  if (auto* f = dynamic_cast<LuaFunction*>(c.get()); f && f->PushTo(L)) return;
  new (lua_newuserdata(L, sizeof(reflect::CallablePtr))) reflect::CallablePtr(c);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, CallableGc);
  lua_setfield(L, -2, "__gc");
  // Set only after the pointer has been constructed, so __gc never sees raw memory.
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, CallableThunk, 1);
}

}  // namespace engine::lua::binding

namespace engine::lua {

using namespace binding;

void PushValue(lua_State* L, const Value& v) { PushValueAt(L, v, 0); }

Value ToValue(lua_State* L, int idx, const TypeRef* expected) {
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  if (!expected && lua_type(L, idx) == LUA_TNUMBER) {  // the common result, as ToValueAt
    double d = lua_tonumber(L, idx);
    // The range is tested before the cast, which is undefined for doubles that do not fit; NaN
    // fails that test too. 0.5 casts to 0, differs, and stays a double.
    if (std::fabs(d) < 9.2e18 && double(int64_t(d)) == d) return int64_t(d);
    return d;
  }
  return ToValueAt(L, idx, expected, 0);
}

// Looks at the Lua type and, for objects, the proxy's type, but not inside tables: an empty table
// passes for a Vector3, and 2.5 passes for an Int.
bool Accepts(lua_State* L, int idx, const TypeRef& t) {
  int lt = lua_type(L, idx);
  if (t.nilable && (lt == LUA_TNIL || lt == LUA_TNONE)) return true;
  if (lt == kLuaCdata && t.kind == Kind::Object && AdoptCdata(L, idx)) lt = LUA_TUSERDATA;
  switch (t.kind) {
    case Kind::Any: return true;
    case Kind::Void: return false;
    case Kind::Bool: return lt == LUA_TBOOLEAN;
    case Kind::Int:
    case Kind::Int64:
    case Kind::Float:
    case Kind::Double:
    case Kind::Enum: return lt == LUA_TNUMBER;
    case Kind::String: return lt == LUA_TSTRING || lt == LUA_TNUMBER;
    case Kind::Bytes: return lt == LUA_TSTRING;
    case Kind::Vector2:
    case Kind::Vector3:
    case Kind::Vector4:
    case Kind::Color:
    case Kind::Rect:
    case Kind::Quaternion: return lt == LUA_TTABLE;
    case Kind::Object: {
      // nil passes for objects, lists, maps and functions even when the type is not marked
      // nilable.
      if (lt == LUA_TNIL || lt == LUA_TNONE) return true;
      if (t.type == &reflect::TypeOf<LuaTable>()) return lt == LUA_TTABLE;
      Proxy* p = ToProxy(L, idx);
      // Without a required type, a proxy of any type will do; otherwise its type must satisfy IsA.
      return p && p->ref.type && (!t.type || p->ref.type->IsA(*t.type));
    }
    case Kind::List:
    case Kind::Map: return lt == LUA_TTABLE || lt == LUA_TNIL || lt == LUA_TNONE;
    case Kind::Function: return lt == LUA_TFUNCTION || lt == LUA_TNIL || lt == LUA_TNONE;
  }
  return false;
}

}  // namespace engine::lua
