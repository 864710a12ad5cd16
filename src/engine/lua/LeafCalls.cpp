// Leaf members are called from compiled script code through the FFI, with no Lua API in
// between. These entry points never throw and never touch the machine: a failure is left in
// gLeafStatus for the script-side wrapper, which then raises it or takes the general path.
// (Called from code that is not compiled, an FFI call costs more than a C function would.)
// Trailing arguments left out take their defaults in the wrapper, so such calls stay on the
// FFI too.
#include <limits>

#include "engine/lua/BindingInternal.h"

namespace engine::lua::binding {

namespace {

enum LeafStatus : int32_t { kLeafOk = 0, kLeafRetry = 1, kLeafThrew = 2 };
int32_t gLeafStatus = kLeafOk;
// What a failing entry point returns: the wrapper looks at the status only for a NaN.
constexpr double kLeafFailed = std::numeric_limits<double>::quiet_NaN();

double LeafInvoke(const Overload& o, void* self, const double* args) {
  try {
    return o.method->numeric.thunk(o.method->numeric.fn, self, args);
  } catch (const std::exception& e) {
    FastError() = e.what();
  } catch (...) {
    FastError() = "unknown error";
  }
  gLeafStatus = kLeafThrew;
  return kLeafFailed;
}

double LeafStatic(const void* group, double a, double b, double c, double d) {
  const double args[4] = {a, b, c, d};
  return LeafInvoke(*static_cast<const MethodGroup*>(group)->fast, nullptr, args);
}

// `proxy` is the payload of a proxy whose metatable the wrapper has checked.
void* LeafSelf(void* proxy, const TypeInfo& owner) {
  const ObjectRef& ref = static_cast<Proxy*>(proxy)->ref;
  void* self = ref.Get();
  if (self && !ref.IsEngineObject()) self = ref.type->CastTo(self, owner);
  if (!self) gLeafStatus = kLeafRetry;  // the general path reports the destroyed object
  return self;
}

double LeafInstance(const void* group, void* proxy, double a, double b, double c, double d) {
  const Overload& o = *static_cast<const MethodGroup*>(group)->fast;
  void* self = LeafSelf(proxy, *o.owner);
  if (!self) return kLeafFailed;
  const double args[4] = {a, b, c, d};
  return LeafInvoke(o, self, args);
}

double LeafField(const void* member, void* proxy) {
  const auto& m = *static_cast<const MemberRef*>(member);
  void* self = LeafSelf(proxy, *m.owner);
  return self ? m.field->numericGet.thunk(m.field->numericGet.fn, self, nullptr) : kLeafFailed;
}

// raise(group): the error a leaf member threw, as the general path words it.
int LeafRaise(lua_State* L) {
  auto* g = static_cast<const MethodGroup*>(lua_touserdata(L, 1));
  static const std::string unknown = "?";
  PushMemberError(L, g ? g->display : unknown, FastError().c_str());
  return lua_error(L);
}

bool IsLeaf(const MethodGroup& g) {
  return g.fast && (g.fast->method->flags & reflect::kLeaf) && g.fast->method->params.size() <= 4;
}

// "nB>n": the kinds of a leaf's parameters (upper case when trailing arguments left out take
// their defaults), then of its result (v: nothing).
std::string LeafSignature(const MethodGroup& g) {
  std::string sig;
  const auto& params = g.fast->method->params;
  for (size_t i = 0; i < params.size(); ++i) {
    char k = params[i].kind == Kind::Bool ? 'b' : 'n';
    sig += int(i) >= g.fastMin ? char(k - 'a' + 'A') : k;
  }
  Kind r = g.fast->method->result.kind;
  sig += r == Kind::Void ? ">v" : r == Kind::Bool ? ">b" : ">n";
  return sig;
}

}  // namespace

void PushMember(lua_State* L, const MethodGroup& g, int mt) {
  if (!IsLeaf(g) || (g.instance && mt == 0)) return PushMethodGroup(L, g);
  StateShared& S = StateShared::Of(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, S.makeLeafFn);
  std::string sig = (g.instance ? "i:" : "s:") + LeafSignature(g);
  lua_pushlstring(L, sig.data(), sig.size());
  lua_pushlightuserdata(L, const_cast<MethodGroup*>(&g));
  if (mt)
    lua_pushvalue(L, mt);
  else
    lua_pushnil(L);
  PushMethodGroup(L, g);
  const size_t n = g.fast->method->params.size();
  lua_createtable(L, int(n), 0);  // the defaults, as the FFI call passes them
  for (size_t i = size_t(g.fastMin); i < n; ++i) {
    lua_pushnumber(L, g.fastDefaults[i]);
    lua_rawseti(L, -2, int(i + 1));
  }
  lua_call(L, 5, 1);
}

}  // namespace engine::lua::binding

namespace engine::lua {

void OpenFastPaths(lua_State* L, int internal) {
  using namespace binding;
  lua_getfield(L, internal, "init_fast");
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafStatic));
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafInstance));
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafField));
  lua_pushlightuserdata(L, &gLeafStatus);
  lua_pushcfunction(L, LeafRaise);
  lua_call(L, 5, 0);
}

}  // namespace engine::lua
