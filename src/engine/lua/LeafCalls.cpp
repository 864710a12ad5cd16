// Members whose parameters and result have lanes (numbers, booleans, enumerations, value
// types, engine objects, text: see reflect::FastCall) are called from compiled script code
// through the FFI, with no Lua API in between. These entry points never throw and never touch the
// machine: a failure is left in gLeafStatus for the script-side wrapper, which then raises it or
// takes the general path. A value-type result is left in gLeafOut. (Called from code that is not
// compiled, an FFI call costs more than a C function would.)
//
// LuaJIT forbids running Lua code while an FFI call is in progress, so a member whose body
// reaches a script must be registered with ReachesScripts(). One that is not but still tries
// (ProtectedCall and CallFunction ask LeafCallActive) is refused before it touches the
// machine, and the call fails with an error naming the member.
#include <cstring>
#include <limits>

#include "engine/lua/BindingInternal.h"
#include "engine/object/Object.h"

namespace engine::lua::binding {

namespace {

enum LeafStatus : int32_t { kLeafOk = 0, kLeafRetry = 1, kLeafThrew = 2 };
int32_t gLeafStatus = kLeafOk;
double gLeafOut[reflect::FastCall::kMaxResultLanes] = {};
// Objects and text going in: what the wrapper stored for each such lane (a proxy's payload,
// a string's bytes) before the call.
const void* gLeafRefs[reflect::FastCall::kMaxArgLanes] = {};
// The member being called through the FFI, null outside such a call; and whether it tried to
// run script code.
const std::string* gLeafMember = nullptr;
bool gLeafReentered = false;
// What a failing entry point returns: the wrapper looks at the status only for a NaN.
constexpr double kLeafFailed = std::numeric_limits<double>::quiet_NaN();

double LeafInvoke(const reflect::FastCall& fc, const std::string& display, void* self,
                  const double* args) {
  gLeafMember = &display;
  double r = 0;
  try {
    r = fc.thunk(fc.fn, self, args, gLeafOut);
  } catch (const std::exception& e) {
    FastError() = e.what();
    gLeafStatus = kLeafThrew;
  } catch (...) {
    FastError() = "unknown error";
    gLeafStatus = kLeafThrew;
  }
  gLeafMember = nullptr;
  // Even when the body caught the refusal itself, the call did not do what it should have.
  if (gLeafReentered) {
    gLeafReentered = false;
    FastError() =
        "tried to run script code from a direct call (its registration needs "
        "ReachesScripts())";
    gLeafStatus = kLeafThrew;
  }
  return gLeafStatus == kLeafThrew ? kLeafFailed : r;
}

// `proxy` is the payload of a proxy whose metatable the wrapper has checked. Every direct
// call on an instance starts here, so an engine object's handle is checked in place.
void* LeafSelf(void* proxy, const TypeInfo& owner) {
  const ObjectRef& ref = static_cast<Proxy*>(proxy)->ref;
  void* self = nullptr;
  if (ref.IsEngineObject()) {
    Object* o = ref.object.Raw();
    if (o && engine::detail::IsLive(ref.object.Id(), o)) self = o;
  } else if (void* p = ref.shared.get()) {
    self = ref.type->CastTo(p, owner);
  }
  if (!self) gLeafStatus = kLeafRetry;  // the general path reports the destroyed object
  return self;
}

// Puts the objects and text the wrapper stored into their lanes: an object as its pointer,
// once its proxy is known to hold a live engine object of the parameter's class; text as the
// address of its bytes (its length is the next lane). Anything else leaves the call to the
// general path, which reports it as it always does.
bool TakeRefs(const RefLanes& refs, double* args) {
  for (uint8_t i = 0; i < refs.count; ++i) {
    const void* p = gLeafRefs[refs.lane[i]];
    if (const TypeInfo* want = refs.type[i]) {
      const auto* proxy = static_cast<const Proxy*>(p);
      if (!proxy || proxy->magic != kProxyMagic || !proxy->ref.IsEngineObject() ||
          !proxy->ref.type || !proxy->ref.type->IsA(*want))
        return false;
      Object* o = proxy->ref.object.Raw();
      if (!o || !engine::detail::IsLive(proxy->ref.object.Id(), o)) return false;
      std::memcpy(&args[refs.lane[i]], &o, sizeof o);
    } else {
      std::memcpy(&args[refs.lane[i]], &p, sizeof p);
    }
  }
  return true;
}

double LeafStatic(const void* group, double a, double b, double c, double d, double e, double f,
                  double g, double h) {
  double args[8] = {a, b, c, d, e, f, g, h};
  const auto& mg = *static_cast<const MethodGroup*>(group);
  if (mg.fastRefs.count && !TakeRefs(mg.fastRefs, args)) {
    gLeafStatus = kLeafRetry;
    return kLeafFailed;
  }
  return LeafInvoke(mg.fast->method->fast, mg.display, nullptr, args);
}

double LeafInstance(const void* group, void* proxy, double a, double b, double c, double d,
                    double e, double f, double g, double h) {
  const auto& mg = *static_cast<const MethodGroup*>(group);
  void* self = LeafSelf(proxy, *mg.fast->owner);
  if (!self) return kLeafFailed;
  double args[8] = {a, b, c, d, e, f, g, h};
  if (mg.fastRefs.count && !TakeRefs(mg.fastRefs, args)) {
    gLeafStatus = kLeafRetry;
    return kLeafFailed;
  }
  return LeafInvoke(mg.fast->method->fast, mg.display, self, args);
}

// Static variables take no proxy (null); their thunks ignore `self`, which only has to be
// set.
void* FieldSelf(const MemberRef& m, void* proxy) {
  return m.field->IsStatic() ? &gLeafStatus : LeafSelf(proxy, *m.owner);
}

double LeafGet(const void* member, void* proxy) {
  const auto& m = *static_cast<const MemberRef*>(member);
  void* self = FieldSelf(m, proxy);
  return self ? LeafInvoke(m.field->fastGet, m.display, self, nullptr) : kLeafFailed;
}

double LeafSet(const void* member, void* proxy, double a, double b, double c, double d) {
  const auto& m = *static_cast<const MemberRef*>(member);
  void* self = FieldSelf(m, proxy);
  if (!self) return kLeafFailed;
  double args[4] = {a, b, c, d};
  const Kind k = m.field->type.kind;
  if (k == Kind::Object || k == Kind::String) {
    RefLanes one;
    one.count = 1;
    one.type[0] = k == Kind::Object ? m.field->type.type : nullptr;
    if (!TakeRefs(one, args)) {
      gLeafStatus = kLeafRetry;
      return kLeafFailed;
    }
  }
  return LeafInvoke(m.field->fastSet, m.display, self, args);
}

// raise(display): the error a member threw, as the general path words it.
int LeafRaise(lua_State* L) {
  auto* display = static_cast<const std::string*>(lua_touserdata(L, 1));
  static const std::string unknown = "?";
  PushMemberError(L, display ? *display : unknown, FastError().c_str());
  return lua_error(L);
}

// adopt(id): the proxy of the engine object a direct call just gave (its handle is in
// gLeafOut), made when the cache had none. Nothing that could make another direct call runs
// in between, but the handle is checked against the id the wrapper got before it is used.
int LeafAdopt(lua_State* L) {
  Object* obj = nullptr;
  uint64_t id = 0;
  std::memcpy(&obj, &gLeafOut[0], sizeof obj);
  std::memcpy(&id, &gLeafOut[1], sizeof id);
  if (double(id) != lua_tonumber(L, 1)) return luaL_error(L, "a direct call's object was lost");
  if (!engine::detail::IsLive(id, obj)) {
    lua_pushnil(L);
    return 1;
  }
  PushObject(L, ObjectRef{&obj->GetType(), Handle<Object>(obj), nullptr});
  return 1;
}

// The letter of a kind in the wrappers' signatures: n number, b boolean, one per value type
// (2, 3, 4: vectors; c colour; r rect; q quaternion; o engine object; t text); 0 for kinds
// without lanes.
char LaneCode(Kind k) {
  switch (k) {
    case Kind::Bool: return 'b';
    case Kind::Int:
    case Kind::Int64:
    case Kind::Float:
    case Kind::Double:
    case Kind::Enum: return 'n';
    case Kind::Vector2: return '2';
    case Kind::Vector3: return '3';
    case Kind::Vector4: return '4';
    case Kind::Color: return 'c';
    case Kind::Rect: return 'r';
    case Kind::Quaternion: return 'q';
    case Kind::Object: return 'o';  // engine objects (reflect::Lanes)
    case Kind::String: return 't';
    default: return 0;
  }
}

bool UsesFastPaths(lua_State* L) { return !StateShared::Of(L).generalOnly; }

// "nB2>n": the codes of a member's parameters (upper case when trailing arguments left out
// take their defaults), then of its result (v: nothing).
std::string LeafSignature(const MethodGroup& g) {
  std::string sig;
  const auto& params = g.fast->method->params;
  for (size_t i = 0; i < params.size(); ++i) {
    char k = LaneCode(params[i].kind);
    sig += int(i) >= g.fastMin && (k == 'n' || k == 'b') ? char(k - 'a' + 'A') : k;
  }
  Kind r = g.fast->method->result.kind;
  sig += '>';
  sig += r == Kind::Void ? 'v' : LaneCode(r);
  return sig;
}

}  // namespace

bool LeafCallActive() { return gLeafMember != nullptr; }

void RefuseLeafReentry() {
  gLeafReentered = true;
  throw std::logic_error(*gLeafMember + ": a direct call may not run script code");
}

bool HasLanes(Kind k) { return LaneCode(k) != 0; }

void PushMember(lua_State* L, const MethodGroup& g, int mt) {
  if (!g.fast || (g.instance && mt == 0) || !UsesFastPaths(L)) return PushMethodGroup(L, g);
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
  lua_pushlightuserdata(L, const_cast<std::string*>(&g.display));
  lua_call(L, 6, 1);
}

bool PushFieldAccess(lua_State* L, const MemberRef& m, bool set, int slow, int slowKey) {
  const reflect::FieldInfo& f = *m.field;
  if (!UsesFastPaths(L) || (f.flags & reflect::kReachesScripts)) return false;
  if (set && (f.flags & reflect::kSetterReachesScripts)) return false;
  const reflect::FastCall& fc = set ? f.fastSet : f.fastGet;
  if (!fc || !(set ? reflect::CanWrite(f.scriptAccess) : reflect::CanRead(f.scriptAccess)))
    return false;
  char code = LaneCode(f.type.kind);
  if (!code) return false;
  slow = slow < 0 ? lua_gettop(L) + slow + 1 : slow;
  slowKey = slowKey < 0 ? lua_gettop(L) + slowKey + 1 : slowKey;
  lua_rawgeti(L, LUA_REGISTRYINDEX, StateShared::Of(L).makeFieldFn);
  char sig[4] = {set ? 's' : 'g', f.IsStatic() ? 'c' : 'i', code, 0};
  lua_pushstring(L, sig);
  lua_pushlightuserdata(L, const_cast<MemberRef*>(&m));
  lua_pushvalue(L, slow);
  lua_pushvalue(L, slowKey);
  lua_pushlightuserdata(L, const_cast<std::string*>(&m.display));
  lua_call(L, 5, 1);
  return true;
}

}  // namespace engine::lua::binding

namespace engine::lua {

void OpenFastPaths(lua_State* L, int internal) {
  using namespace binding;
  lua_getfield(L, internal, "init_fast");
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafStatic));
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafInstance));
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafGet));
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafSet));
  lua_pushlightuserdata(L, &gLeafStatus);
  lua_pushlightuserdata(L, gLeafOut);
  lua_pushcfunction(L, LeafRaise);
  lua_rawgeti(L, LUA_REGISTRYINDEX, StateShared::Of(L).proxyCache);
  lua_pushcfunction(L, LeafAdopt);
  lua_pushlightuserdata(L, gLeafRefs);
  lua_call(L, 10, 0);
}

}  // namespace engine::lua
