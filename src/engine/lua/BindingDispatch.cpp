// Calls from scripts into registered members: overload choice by argument count and kinds,
// defaults for parameters left out, the numeric fast path, field access, and protected calls
// from C++ into Lua.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/lua/BindingInternal.h"
#include "engine/reflect/Bind.h"

namespace engine::lua::binding {

// Words for error messages only. Whole numbers are told apart from the rest, 3 as "integer" and
// 3.5 as "number", so a message shows why an integer parameter refused a value.
std::string LuaKind(lua_State* L, int idx) {
  if (Proxy* p = ToProxy(L, idx)) {
    if (p->ref.IsEngineObject() && !p->ref.Get()) return "destroyed object";
    return p->ref.type ? p->ref.type->QualifiedName() : "object";
  }
  if (lua_type(L, idx) == LUA_TNUMBER) {
    double d = lua_tonumber(L, idx);
    return d == std::floor(d) ? "integer" : "number";
  }
  return lua_typename(L, lua_type(L, idx));
}

// Joins four strings into one on top of the stack: the script position, the member, a colon and
// the problem. Raising it is left to the caller.
void PushMemberError(lua_State* L, const std::string& where, const char* what) {
  luaL_where(L, 1);
  lua_pushlstring(L, where.data(), where.size());
  lua_pushstring(L, ": ");
  lua_pushstring(L, what);
  lua_concat(L, 4);
}

// Carries the message from FastCall to MethodThunk. Being static, it leaves no local string in the
// frame that lua_error abandons. The next failure overwrites it.
std::string& FastError() {
  static std::string e;
  return e;
}

namespace {

// Small argument buffers live on the stack; only long argument lists allocate.
class ArgBuf {
 public:
  // Four arguments still fit inline and a fifth moves them all to the heap; indexing and span()
  // make the same test on n_, so they agree on the storage.
  explicit ArgBuf(size_t n) : n_(n) {
    if (n > kInline) heap_.resize(n);
  }
  Value& operator[](size_t i) { return n_ > kInline ? heap_[i] : inline_[i]; }
  // The span points into this buffer and must not be used after it is gone.
  std::span<const Value> span() const {
    return n_ > kInline ? std::span<const Value>(heap_) : std::span<const Value>(inline_, n_);
  }

 private:
  static constexpr size_t kInline = 4;
  size_t n_;
  Value inline_[kInline];
  std::vector<Value> heap_;
};

// Gives text such as "bad arguments (integer, string); expected" followed by the signature of each
// overload, joined by "or".
std::string BadArgs(lua_State* L, int first, int argc, const MethodGroup& g) {
  std::string got = "(";
  for (int i = 0; i < argc; ++i) got += (i ? ", " : "") + LuaKind(L, first + i);
  got += ")";
  std::string expected;
  for (const Overload& o : g.overloads) {
    if (!expected.empty()) expected += " or ";
    expected += o.method->Signature();
  }
  return "bad arguments " + got + "; expected " + expected;
}

// The general path: checks self, picks an overload, converts the arguments and calls. Problems are
// thrown, so it must run inside Guarded, as MethodThunk does.
int Dispatch(lua_State* L, const MethodGroup& g) {
  int n = lua_gettop(L);
  int first = 1;
  const Proxy* proxy = nullptr;
  if (g.instance) {
    proxy = ToProxy(L, 1);
    if (!proxy || !proxy->ref.type || !proxy->ref.type->IsA(*g.cls))
      throw reflect::ArgumentError("self must be a " + g.cls->QualifiedName() +
                                   " (call with ':'), got " +
                                   (n >= 1 ? LuaKind(L, 1) : std::string("nothing")));
    first = 2;
  }
  // For obj:f(1, 2) the stack holds three values and first is 2, so argc is 2.
  int argc = n - first + 1;
  const Overload* chosen = nullptr;
  // The first overload that accepts the arguments wins, with no ranking of better matches, so the
  // order of registration decides between two that both fit.
  for (const Overload& o : g.overloads) {
    const auto& ps = o.method->params;
    if (argc < int(o.method->requiredParams) || argc > int(ps.size())) continue;
    bool ok = true;
    for (int i = 0; i < argc && ok; ++i) ok = Accepts(L, first + i, ps[i]);
    if (ok) {
      chosen = &o;
      break;
    }
  }
  if (!chosen) throw reflect::ArgumentError(BadArgs(L, first, argc, g));
  // The chosen method may be declared in a base class, so self is obtained as that owner and not
  // as the group's class.
  void* self = proxy ? reflect::SelfFor(proxy->ref, *chosen->owner) : nullptr;
  const reflect::MethodInfo& m = *chosen->method;
  // Parameters left out get their registered defaults (nil when there is none).
  size_t given = size_t(argc), total = m.paramInfo.empty() ? given : m.params.size();
  ArgBuf args(total);
  for (size_t i = 0; i < given; ++i) args[i] = ToValue(L, first + int(i), &m.params[i]);
  for (size_t i = given; i < total; ++i)
    if (const Value* d = m.DefaultOf(i)) args[i] = *d;
  Value r;
  {
    // Callbacks into Lua made during the call run on this thread, which may be a coroutine. The
    // scope ends before the result is pushed.
    ActiveThread active(L);
    r = m.invoke(self, args.span());
  }
  if (m.result.kind == Kind::Void) return 0;
  PushValue(L, r);
  return 1;
}

// Numbers and booleans in and out, no registry values: -1 when the call does not fit, so the
// general path reports the problem; -2 when the member threw (its message in FastError()).
// (A C function: the script machine's call protocol holds, so callbacks are allowed here.)
int FastCall(lua_State* L, const MethodGroup& g) {
  // Each -1 below is returned before anything is pushed, so Dispatch finds the arguments as the
  // script passed them.
  if (!g.scalarOnly) return -1;
  const reflect::MethodInfo& m = *g.fast->method;
  int first = g.instance ? 2 : 1;
  int argc = lua_gettop(L) - first + 1;
  if (argc > int(m.params.size()) || argc < g.fastMin) return -1;
  double a[reflect::FastCall::kMaxArgLanes];
  // Defaults are stored by parameter, which equals the lane here because scalarOnly means one lane
  // each.
  for (size_t i = size_t(argc); i < m.params.size(); ++i) a[i] = g.fastDefaults[i];
  for (int i = 0; i < argc; ++i) {
    int idx = first + i;
    if (m.params[i].kind == Kind::Bool) {
      if (lua_type(L, idx) != LUA_TBOOLEAN) return -1;
      a[i] = lua_toboolean(L, idx);
    } else {
      // Tests the actual type, so a numeric string or an explicit nil is left to the general path
      // instead of being converted here.
      if (lua_type(L, idx) != LUA_TNUMBER) return -1;
      a[i] = lua_tonumber(L, idx);
    }
  }
  void* self = nullptr;
  if (g.instance) {
    Proxy* p = ToProxy(L, 1);
    if (!p || !p->ref.type || !p->ref.type->IsA(*g.cls)) return -1;
    self = p->ref.Get();
    if (!self) return -1;
    // The thunk needs a pointer to the class that declares the method; for engine objects the
    // pointer is passed on as it is.
    if (!p->ref.IsEngineObject()) self = p->ref.type->CastTo(self, *g.fast->owner);
  }
  double r;
  try {
    ActiveThread active(L);
    r = m.fast.thunk(m.fast.fn, self, a, nullptr);
  } catch (const std::exception& e) {
    // The exception stops here and only its text travels on, so that MethodThunk can raise it as a
    // Lua error.
    FastError() = e.what();
    return -2;
  }
  // From here the return value is the number of Lua results, 0 or 1, which keeps it apart from the
  // negative codes.
  switch (m.result.kind) {
    case Kind::Void: return 0;
    case Kind::Bool: lua_pushboolean(L, r != 0); return 1;
    default: lua_pushnumber(L, r); return 1;
  }
}

int MethodThunk(lua_State* L) {
  auto* g = static_cast<const MethodGroup*>(lua_touserdata(L, lua_upvalueindex(1)));
  // generalOnly sends every call through Dispatch, even where a fast overload exists.
  if (g->fast && !StateShared::Of(L).generalOnly) {
    int n = FastCall(L, *g);
    if (n >= 0) return n;
    // The member has already run and failed, so this must not fall through to Dispatch, which
    // would call it a second time.
    if (n == -2) {
      PushMemberError(L, g->display, FastError().c_str());
      return lua_error(L);
    }
  }
  return Guarded(L, g->display, [&] { return Dispatch(L, *g); });
}

// Access is checked before the value's type, so a read-only variable is reported as such whatever
// is assigned. Static variables pass a null self.
void SetField(lua_State* L, const MemberRef& m, void* self, int valueIdx) {
  if (!reflect::CanWrite(m.field->scriptAccess) || !m.field->set)
    throw std::runtime_error("is read-only");
  if (!Accepts(L, valueIdx, m.field->type))
    throw reflect::ArgumentError(m.field->type.Name() + " expected, got " + LuaKind(L, valueIdx));
  m.field->set(self, ToValue(L, valueIdx, &m.field->type));
}

}  // namespace

// Called with the object in the first argument and the MemberRef as a light userdata in the
// second. For a static variable the first argument is ignored.
int GetFieldThunk(lua_State* L) {
  auto* m = static_cast<const MemberRef*>(lua_touserdata(L, 2));
  return Guarded(L, m->display, [&] {
    if (!reflect::CanRead(m->field->scriptAccess) || !m->field->get)
      throw std::runtime_error("is write-only");
    void* self = nullptr;
    if (!m->field->IsStatic()) {
      Proxy* p = ToProxy(L, 1);
      if (!p) throw reflect::ArgumentError("not an object");
      self = reflect::SelfFor(p->ref, *m->owner);
    }
    PushValue(L, m->field->get(self));
    return 1;
  });
}

// proxy.__newindex(self, key, value)
int ProxyNewIndex(lua_State* L) {
  auto* c = static_cast<const ClassData*>(lua_touserdata(L, lua_upvalueindex(1)));
  const char* key = lua_tostring(L, 2);
  std::string where = c->qname + "." + (key ? key : "?");
  return Guarded(L, where, [&] {
    auto it = key ? c->instanceFields.find(key) : c->instanceFields.end();
    if (it == c->instanceFields.end()) throw std::runtime_error("no such variable");
    Proxy* p = ToProxy(L, 1);
    if (!p) throw reflect::ArgumentError("not an object");
    // The variable may come from a base class, so self is obtained as the class that declares it.
    SetField(L, *it->second, reflect::SelfFor(p->ref, *it->second->owner), 3);
    return 0;
  });
}

// class.__index(cls, key): static variables.
int StaticIndex(lua_State* L) {
  auto* c = static_cast<const ClassData*>(lua_touserdata(L, lua_upvalueindex(1)));
  const char* key = lua_tostring(L, 2);
  if (!key) return 0;
  auto it = c->staticFields.find(key);
  // No results reads as nil in the script, so an unknown name is not an error here, unlike in
  // StaticNewIndex.
  if (it == c->staticFields.end()) return 0;
  // Rearranges the stack into the two arguments GetFieldThunk expects, the class table and the
  // MemberRef.
  lua_settop(L, 1);
  lua_pushlightuserdata(L, it->second);
  return GetFieldThunk(L);
}

int StaticNewIndex(lua_State* L) {
  auto* c = static_cast<const ClassData*>(lua_touserdata(L, lua_upvalueindex(1)));
  const char* key = lua_tostring(L, 2);
  std::string where = c->qname + "." + (key ? key : "?");
  return Guarded(L, where, [&] {
    auto it = key ? c->staticFields.find(key) : c->staticFields.end();
    if (it == c->staticFields.end()) throw std::runtime_error("no such static variable");
    SetField(L, *it->second, nullptr, 3);
    return 0;
  });
}

// The upvalue's memory holds the CallablePtr itself. No parameter types are known, so arguments
// are converted by their Lua type alone, and one result is returned.
int CallableThunk(lua_State* L) {
  auto* c = static_cast<reflect::CallablePtr*>(lua_touserdata(L, lua_upvalueindex(1)));
  return Guarded(L, "callback", [&] {
    int n = lua_gettop(L);
    ArgBuf args(n);
    for (int i = 0; i < n; ++i) args[i] = ToValue(L, i + 1);
    PushValue(L, (*c)->Call(args.span()));
    return 1;
  });
}

// The closure keeps only the address of g, so the group must outlive the machine; those from
// ClassOf do, as its cache is never emptied.
void PushMethodGroup(lua_State* L, const MethodGroup& g) {
  lua_pushlightuserdata(L, const_cast<MethodGroup*>(&g));
  lua_pushcclosure(L, MethodThunk, 1);
}

}  // namespace engine::lua::binding

namespace engine::lua {

namespace {
int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    // An error object that is not a string may describe itself through __tostring; failing that,
    // the message names its type.
    if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1))
      msg = lua_tostring(L, -1);
    else
      msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // Level 1 starts the trace at the code that raised the error and leaves this handler out.
  luaL_traceback(L, L, msg, 1);
  return 1;
}
}  // namespace

int PushTraceback(lua_State* L) {
  lua_pushcfunction(L, Traceback);
  return lua_gettop(L);
}

int PushHandler(lua_State* L) {
  int ref = StateShared::Of(L).tracebackFn;
  // Falls back to a new function when the shared handler has not been made.
  if (ref != LUA_NOREF)
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  else
    lua_pushcfunction(L, Traceback);
  return lua_gettop(L);
}

bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string* error) {
  // Checked before the stack is touched, since no script code may run while a member is being
  // called through the FFI.
  if (binding::LeafCallActive()) binding::RefuseLeafReentry();
  // With two arguments the stack f, a, b puts fn at f. The handler is inserted there, giving
  // handler, f, a, b, and lua_pcall gets its index.
  int fn = lua_gettop(L) - nargs;
  PushHandler(L);
  lua_insert(L, fn);
  int rc = lua_pcall(L, nargs, nresults, fn);
  // The handler lies below the results or the error value, so it is removed in both cases.
  lua_remove(L, fn);
  if (rc != 0) {
    const char* m = lua_tostring(L, -1);
    // error may be null when the caller needs only the outcome; the error value is popped either
    // way, so a failure leaves nothing on the stack.
    if (error) *error = m ? m : "(error without a message)";
    lua_pop(L, 1);
    return false;
  }
  return true;
}

}  // namespace engine::lua
