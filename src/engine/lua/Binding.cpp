// The generated binding: module and class tables from the type registry, one proxy per live
// instance, overload choice by argument count and kinds, and value conversions.
#include "engine/lua/Binding.h"

#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaTable.h"
#include "engine/object/Object.h"
#include "engine/reflect/Bind.h"

namespace engine::lua {

using reflect::Access;
using reflect::Kind;
using reflect::ObjectRef;
using reflect::TypeInfo;
using reflect::TypeRef;
using reflect::Value;

namespace {

// ToProxy compares this after checking the userdata's size, so that userdata of another kind is
// not taken for a proxy.
constexpr uint32_t kProxyMagic = 0x47535058;  // "GSPX"

// Payload of a full userdata. PushObject builds it in place and ProxyGc runs its destructor,
// because Lua only knows the raw memory and the ref can hold a shared pointer.
struct Proxy {
  uint32_t magic = kProxyMagic;
  ObjectRef ref;
};

// Lua holds the address of this struct as a light userdata, so an entry must not move once a
// metatable has been built from it.
struct MemberRef {
  const reflect::FieldInfo* field = nullptr;
  const TypeInfo* owner = nullptr;  // the class that declares the field
  std::string display;              // "GameObject.name"
};

// owner is the class that declares the method, which may be a base of the class the group was
// built for. The self pointer has to be cast to it before the call.
struct Overload {
  const reflect::MethodInfo* method;
  const TypeInfo* owner;
};

// All script-visible overloads of one name as seen from cls. Closures and leaf wrappers keep a raw
// pointer to the group, so it has to live as long as any machine that uses it.
struct MethodGroup {
  std::string display;  // "GameObject:SetActive", "LuaFramework.Util.md5"
  bool instance = false;
  const TypeInfo* cls = nullptr;
  std::vector<Overload> overloads;
  // Points into overloads, so that vector may not grow after this is set.
  const Overload* fast = nullptr;  // the one overload, when it takes and gives only numbers
  // For `fast`: the fewest arguments it can be called with, the trailing ones left out taking
  // their defaults from fastDefaults.
  int fastMin = 0;
  double fastDefaults[4] = {};
};

// Lets the fast path fill in the trailing parameters whose defaults are numbers or booleans.
void SetFastDefaults(MethodGroup& g) {
  // Walks back from the last parameter and stops at the first one without a usable default. For
  // (a, b = 2, c = true) fastMin starts at 3, c stores 1 and lowers it to 2, b stores 2 and lowers
  // it to 1, and a ends the loop, so one argument is enough.
  const reflect::MethodInfo& m = *g.fast->method;
  g.fastMin = int(m.params.size());
  for (size_t i = m.params.size(); i-- > 0;) {
    const Value* d = m.DefaultOf(i);
    if (!d || !(d->IsNumber() || d->Is<bool>())) break;
    g.fastDefaults[i] = d->IsNumber() ? d->AsNumber() : double(*d->As<bool>());
    g.fastMin = int(i);
  }
}

// Everything the binding knows of one type. refs is a deque and the method groups sit in maps
// because both keep the addresses of their elements while they grow, and those addresses are
// handed to Lua.
struct ClassData {
  const TypeInfo* type = nullptr;
  std::string qname;
  std::deque<MemberRef> refs;
  std::unordered_map<std::string, MemberRef*> instanceFields, staticFields;
  std::map<std::string, MethodGroup> instanceMethods, staticMethods;
  MethodGroup ctor;
};

// Built once per type from the registry (which does not change after start-up) and shared
// by every machine.
ClassData& ClassOf(const TypeInfo* t) {
  // The unique_ptr keeps each ClassData at one address when the map rehashes. Entries are not
  // removed, so the pointers stored in Lua closures stay valid.
  static std::unordered_map<const TypeInfo*, std::unique_ptr<ClassData>> cache;
  auto& slot = cache[t];
  if (slot) return *slot;
  slot = std::make_unique<ClassData>();
  ClassData& c = *slot;
  c.type = t;
  c.qname = t->QualifiedName();
  std::map<std::string, bool> methodNamesSeen;
  // Goes from the type itself up through its bases, so whatever is found first belongs to the
  // nearest class.
  for (const TypeInfo* k = t; k; k = k->base) {
    for (const reflect::FieldInfo& f : k->fields) {
      if (!(f.flags & reflect::kScript)) continue;
      auto& table = f.IsStatic() ? c.staticFields : c.instanceFields;
      if (table.count(f.name)) continue;  // the nearest class's member wins
      c.refs.push_back({&f, k, c.qname + "." + f.name});
      table[f.name] = &c.refs.back();
    }
    // A class's own overloads of a name hide its bases'.
    std::map<std::string, bool> here;
    for (const reflect::MethodInfo& m : k->methods) {
      if (!(m.flags & reflect::kScript)) continue;
      // Static and instance methods share this set: a static method in a derived class also hides
      // a base's instance method of that name. Fields are looked up per table instead, so a static
      // and an instance field do not hide each other.
      if (methodNamesSeen.count(m.name)) continue;
      here[m.name] = true;
      auto& groups = m.isStatic ? c.staticMethods : c.instanceMethods;
      MethodGroup& g = groups[m.name];
      if (g.overloads.empty()) {
        g.instance = !m.isStatic;
        // cls is the type being built, not the declaring class k, so an inherited method called
        // through this group demands a self of type t, and messages name t as well.
        g.cls = t;
        g.display = c.qname + (m.isStatic ? "." : ":") + m.name;
      }
      g.overloads.push_back({&m, k});
    }
    // Names are added only after the whole class has been read. Adding them inside the loop would
    // make a class's second overload look hidden by its first.
    for (auto& [n, _] : here) methodNamesSeen[n] = true;
  }
  // Runs after all overloads are collected, since fast points into the finished vector. A group
  // with two or more overloads gets no fast entry, because choosing between them needs the
  // argument checks in Dispatch.
  for (auto* groups : {&c.instanceMethods, &c.staticMethods})
    for (auto& [n, g] : *groups)
      if (g.overloads.size() == 1 && g.overloads[0].method->numeric.thunk) {
        g.fast = &g.overloads[0];
        SetFastDefaults(g);
      }
  c.ctor.display = c.qname + ".New";
  c.ctor.cls = t;
  // Only the type's own constructors count; those of its bases are not offered.
  for (const reflect::MethodInfo& m : t->constructors) c.ctor.overloads.push_back({&m, t});
  return c;
}

// Returns null for anything that is not a proxy. The size is tested before the magic is read, so a
// smaller userdata is not read past its end.
Proxy* ToProxy(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(Proxy)) return nullptr;
  auto* p = static_cast<Proxy*>(lua_touserdata(L, idx));
  return p->magic == kProxyMagic ? p : nullptr;
}

std::string LuaKind(lua_State* L, int idx) {
  if (Proxy* p = ToProxy(L, idx)) {
    // A proxy can outlive its engine object. Saying so in the message is more use than the type
    // name, which would look like a correct argument.
    if (p->ref.IsEngineObject() && !p->ref.Get()) return "destroyed object";
    return p->ref.type ? p->ref.type->QualifiedName() : "object";
  }
  if (lua_type(L, idx) == LUA_TNUMBER) {
    double d = lua_tonumber(L, idx);
    // Lua has one number type here, so the value decides the word: 3.0 is reported as integer and
    // 3.5 as number.
    return d == std::floor(d) ? "integer" : "number";
  }
  return lua_typename(L, lua_type(L, idx));
}

// Runs body; a C++ exception becomes a Lua error "<where>: <what>" raised once every C++
// object of the attempt is gone, prefixed with the calling script's position (the prelude's
// __index tail-calls getters, so that is level 1 for them too).
template <class F>
int Guarded(lua_State* L, const std::string& where, F&& body) {
  // These two are declared outside the inner block because they have nothing to destroy. lua_error
  // may jump out without running destructors, so err has to be gone by then.
  bool failed = false;
  int n = 0;
  {
    std::string err;
    try {
      n = body();
    } catch (const std::exception& e) {
      err = where + ": " + e.what();
      failed = true;
    }
    if (failed) {
      // The position goes on the stack first and the message second, and the concat joins them
      // into the one value that lua_error raises. Lua now has its own copy of err.
      luaL_where(L, 1);
      lua_pushlstring(L, err.data(), err.size());
      lua_concat(L, 2);
    }
  }
  if (failed) return lua_error(L);
  return n;
}

// Small argument buffers live on the stack; only long argument lists allocate.
class ArgBuf {
 public:
  // With 3 arguments the inline array is used and the vector stays empty; with 6 all of them go to
  // the vector. The two are not mixed, so span() is contiguous either way.
  explicit ArgBuf(size_t n) : n_(n) {
    if (n > kInline) heap_.resize(n);
  }
  Value& operator[](size_t i) { return n_ > kInline ? heap_[i] : inline_[i]; }
  std::span<const Value> span() const {
    return n_ > kInline ? std::span<const Value>(heap_) : std::span<const Value>(inline_, n_);
  }

 private:
  static constexpr size_t kInline = 4;
  size_t n_;
  Value inline_[kInline];
  std::vector<Value> heap_;
};

// Lists what was passed next to the signature of each overload, for example (integer, string) for
// a call with 3 and a text. first skips self in instance calls.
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

// The general call path: checks self, picks an overload, converts the arguments, invokes and
// pushes the result. It reports problems by throwing, so it has to run inside Guarded.
int Dispatch(lua_State* L, const MethodGroup& g) {
  int n = lua_gettop(L);
  int first = 1;
  const Proxy* proxy = nullptr;
  if (g.instance) {
    proxy = ToProxy(L, 1);
    // This also catches a call written with a dot instead of a colon, where the first real
    // argument lands in the place of self.
    if (!proxy || !proxy->ref.type || !proxy->ref.type->IsA(*g.cls))
      throw reflect::ArgumentError("self must be a " + g.cls->QualifiedName() +
                                   " (call with ':'), got " +
                                   (n >= 1 ? LuaKind(L, 1) : std::string("nothing")));
    first = 2;
  }
  int argc = n - first + 1;
  const Overload* chosen = nullptr;
  // The first overload that fits wins, in the order of registration; there is no ranking. An
  // overload that takes Any therefore shadows later ones with the same argument count.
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
  // Static methods and constructors have no proxy and are invoked with a null self.
  void* self = proxy ? reflect::SelfFor(proxy->ref, *chosen->owner) : nullptr;
  const reflect::MethodInfo& m = *chosen->method;
  // Parameters left out get their registered defaults (nil when there is none).
  size_t given = size_t(argc), total = m.paramInfo.empty() ? given : m.params.size();
  // With 2 of 3 parameters given and paramInfo present, total is 3 and slot 2 is filled from its
  // default. Without paramInfo the method receives just the 2 values and sees the shorter count.
  ArgBuf args(total);
  for (size_t i = 0; i < given; ++i) args[i] = ToValue(L, first + int(i), &m.params[i]);
  for (size_t i = given; i < total; ++i)
    if (const Value* d = m.DefaultOf(i)) args[i] = *d;
  StateShared& S = StateShared::Of(L);
  lua_State* prev = S.active;
  // active names the machine or coroutine making the call while native code runs. Calls can nest,
  // so the previous value is put back on both the normal and the throwing way out.
  S.active = L;
  Value r;
  try {
    r = chosen->method->invoke(self, args.span());
  } catch (...) {
    S.active = prev;
    throw;
  }
  S.active = prev;
  if (chosen->method->result.kind == Kind::Void) return 0;
  // Runs after active is restored. A result nested too deeply throws here and becomes a Lua error
  // through Guarded.
  PushValue(L, r);
  return 1;
}

// One shared slot for the text of the last failure, since FastCall can only return a number and a
// leaf may not throw. The next failure overwrites it, so it has to be read before anything else is
// called.
std::string& FastError() {
  static std::string e;
  return e;
}

// Numbers and booleans in and out, no registry values: -1 when the call does not fit, so the
// general path reports the problem; -2 when the member threw (its message in FastError()).
int FastCall(lua_State* L, const MethodGroup& g) {
  // Each return of -1 comes before the method is invoked and before anything is pushed, so
  // Dispatch can start again on the same stack without running the method twice.
  const reflect::MethodInfo& m = *g.fast->method;
  int first = g.instance ? 2 : 1;
  int argc = lua_gettop(L) - first + 1;
  // An instance call with no arguments at all has top 0 and first 2, which makes argc -1. That is
  // below fastMin, so Dispatch gets to report the missing self.
  if (argc > int(m.params.size()) || argc < g.fastMin) return -1;
  double a[4];
  // Only the slots the caller left out are filled. With 3 parameters and 1 argument, a[1] and a[2]
  // come from the defaults and a[0] is set below.
  for (size_t i = size_t(argc); i < m.params.size(); ++i) a[i] = g.fastDefaults[i];
  for (int i = 0; i < argc; ++i) {
    int idx = first + i;
    // Types are matched strictly: booleans travel as 0 or 1, and a numeric string such as "5" is
    // not converted but sent to the general path.
    if (m.params[i].kind == Kind::Bool) {
      if (lua_type(L, idx) != LUA_TBOOLEAN) return -1;
      a[i] = lua_toboolean(L, idx);
    } else {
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
    // The thunk works on the declaring class, so a plain object is cast from the proxy's type to
    // that class. Engine objects are passed on as they are.
    if (!p->ref.IsEngineObject()) self = p->ref.type->CastTo(self, *g.fast->owner);
  }
  StateShared& S = StateShared::Of(L);
  lua_State* prev = S.active;
  S.active = L;
  double r;
  try {
    r = m.numeric.thunk(m.numeric.fn, self, a);
  } catch (const std::exception& e) {
    S.active = prev;
    // The text is kept and not raised here, so that lua_error is called by MethodThunk, outside
    // the handler.
    FastError() = e.what();
    return -2;
  } catch (...) {
    S.active = prev;
    throw;
  }
  S.active = prev;
  // The thunk answers with a double whatever the method returns, so the registered kind decides
  // whether Lua sees nothing, a boolean or a number.
  switch (m.result.kind) {
    case Kind::Void: return 0;
    case Kind::Bool: lua_pushboolean(L, r != 0); return 1;
    default: lua_pushnumber(L, r); return 1;
  }
}

// The function behind each bound method. The group is its only upvalue. It tries FastCall first
// and enters Dispatch when there is no fast overload or the call does not fit it.
int MethodThunk(lua_State* L) {
  auto* g = static_cast<const MethodGroup*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (g->fast) {
    int n = FastCall(L, *g);
    if (n >= 0) return n;
    if (n == -2) {
      luaL_where(L, 1);
      // The temporary string is destroyed at the end of this statement, before lua_error jumps out
      // of the function.
      lua_pushstring(L, (g->display + ": " + FastError()).c_str());
      lua_concat(L, 2);
      return lua_error(L);
    }
  }
  return Guarded(L, g->display, [&] { return Dispatch(L, *g); });
}

// Expects the object, or the class table for a static, at index 1 and the MemberRef at index 2.
// Both the index function of a proxy and StaticIndex call it with that layout.
int GetFieldThunk(lua_State* L) {
  auto* m = static_cast<const MemberRef*>(lua_touserdata(L, 2));
  const reflect::FieldInfo& f = *m->field;
  if (f.numericGet.thunk && reflect::CanRead(f.scriptAccess)) {
    Proxy* p = ToProxy(L, 1);
    void* self = p ? p->ref.Get() : nullptr;
    // A static field arrives with a class table and not a proxy, so self stays null and the
    // general path below reads it. A destroyed object also goes there, where the error is worded.
    if (self) {
      if (!p->ref.IsEngineObject()) self = p->ref.type->CastTo(self, *m->owner);
      double v = f.numericGet.thunk(f.numericGet.fn, self, nullptr);
      if (f.type.kind == Kind::Bool)
        lua_pushboolean(L, v != 0);
      else
        lua_pushnumber(L, v);
      return 1;
    }
  }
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

// Throws on failure, so callers wrap it in Guarded. Access is checked before the value's type, so
// a read-only field is reported as such whatever was assigned.
void SetField(lua_State* L, const MemberRef& m, void* self, int valueIdx) {
  if (!reflect::CanWrite(m.field->scriptAccess) || !m.field->set)
    throw std::runtime_error("is read-only");
  // Nil passes this test for object, list, map and function fields, which is how a script clears
  // them.
  if (!Accepts(L, valueIdx, m.field->type))
    throw reflect::ArgumentError(m.field->type.Name() + " expected, got " + LuaKind(L, valueIdx));
  m.field->set(self, ToValue(L, valueIdx, &m.field->type));
}

// proxy.__newindex(self, key, value)
int ProxyNewIndex(lua_State* L) {
  // Only fields are looked up, so assigning to a method name fails with the same message as an
  // unknown name. where is built first because Guarded needs it for the prefix.
  auto* c = static_cast<const ClassData*>(lua_touserdata(L, lua_upvalueindex(1)));
  const char* key = lua_tostring(L, 2);
  std::string where = c->qname + "." + (key ? key : "?");
  return Guarded(L, where, [&] {
    auto it = key ? c->instanceFields.find(key) : c->instanceFields.end();
    if (it == c->instanceFields.end()) throw std::runtime_error("no such variable");
    Proxy* p = ToProxy(L, 1);
    if (!p) throw reflect::ArgumentError("not an object");
    SetField(L, *it->second, reflect::SelfFor(p->ref, *it->second->owner), 3);
    return 0;
  });
}

// class.__index(cls, key): static variables.
int StaticIndex(lua_State* L) {
  auto* c = static_cast<const ClassData*>(lua_touserdata(L, lua_upvalueindex(1)));
  const char* key = lua_tostring(L, 2);
  // Returning no result makes the lookup yield nil, so reading an unknown static is not an error,
  // while writing one is.
  if (!key) return 0;
  auto it = c->staticFields.find(key);
  if (it == c->staticFields.end()) return 0;
  // Drops the key and puts the MemberRef in its place, which gives the layout GetFieldThunk reads:
  // class table at 1, member at 2.
  lua_settop(L, 1);
  lua_pushlightuserdata(L, it->second);
  return GetFieldThunk(L);
}

int StaticNewIndex(lua_State* L) {
  // Lua calls this only for keys the class table does not hold itself. Static fields are kept out
  // of that table so that each write comes through here to the setter.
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

int ProxyGc(lua_State* L) {
  if (Proxy* p = ToProxy(L, 1)) {
    p->~Proxy();
    p->magic = 0;
  }
  return 0;
}

// An engine object shows its type followed by its name in brackets, or by (destroyed) once it is
// gone; other objects show the type alone.
int ProxyToString(lua_State* L) {
  Proxy* p = ToProxy(L, 1);
  if (!p) return 0;
  std::string s = p->ref.type ? p->ref.type->QualifiedName() : "object";
  if (p->ref.IsEngineObject()) {
    auto* o = static_cast<Object*>(p->ref.Get());
    s += o ? " (" + o->GetName() + ")" : " (destroyed)";
  }
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

// Compares the instances and not the proxies. Two proxies of destroyed objects both yield null and
// so compare equal, while a value that is no proxy is equal to nothing.
int ProxyEq(lua_State* L) {
  Proxy* a = ToProxy(L, 1);
  Proxy* b = ToProxy(L, 2);
  lua_pushboolean(L, a && b && a->ref.Get() == b->ref.Get());
  return 1;
}

void PushMethodGroup(lua_State* L, const MethodGroup& g) {
  lua_pushlightuserdata(L, const_cast<MethodGroup*>(&g));
  lua_pushcclosure(L, MethodThunk, 1);
}

// Leaf members are called from compiled script code through the FFI, with no Lua API in
// between. These entry points never throw and never touch the machine: a failure is left in
// gLeafStatus for the script-side wrapper, which then raises it or takes the general path.
// (Called from code that is not compiled, an FFI call costs more than a C function would.)
enum LeafStatus : int32_t { kLeafOk = 0, kLeafRetry = 1, kLeafThrew = 2 };
// OpenFastPaths hands the address of this variable to the script side. The entry points here write
// it only on failure and do not set it back to kLeafOk.
int32_t gLeafStatus = kLeafOk;
// What a failing entry point returns: the wrapper looks at the status only for a NaN.
constexpr double kLeafFailed = std::numeric_limits<double>::quiet_NaN();

// No exception may pass through the FFI frames, so everything is caught. The status is what tells
// a failure from a method that really returned NaN, which leaves it untouched. Unlike FastCall,
// this does not set StateShared::active.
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

// Four doubles are taken whatever the method needs, so that one C signature serves all static
// leaves. IsLeaf limits them to four parameters; for shorter ones the last values go unused.
double LeafStatic(const void* group, double a, double b, double c, double d) {
  const double args[4] = {a, b, c, d};
  return LeafInvoke(*static_cast<const MethodGroup*>(group)->fast, nullptr, args);
}

// `proxy` is the payload of a proxy whose metatable the wrapper has checked.
void* LeafSelf(void* proxy, const TypeInfo& owner) {
  // Finds the object and casts it to the declaring class as FastCall does. When either step gives
  // null, the method is not called and the status asks for the general path.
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

// A getter takes no arguments, hence the null argument array. The result is always a double, which
// is why boolean fields are kept off this route in PushProxyMeta.
double LeafField(const void* member, void* proxy) {
  const auto& m = *static_cast<const MemberRef*>(member);
  void* self = LeafSelf(proxy, *m.owner);
  return self ? m.field->numericGet.thunk(m.field->numericGet.fn, self, nullptr) : kLeafFailed;
}

// raise(group): the error a leaf member threw, as the general path words it.
int LeafRaise(lua_State* L) {
  // Reads the text that LeafInvoke left in FastError, so the wrapper has to call this before
  // another call can fail. Anything but a userdata gives a null group and the name "?".
  auto* g = static_cast<const MethodGroup*>(lua_touserdata(L, 1));
  luaL_where(L, 1);
  lua_pushstring(L, ((g ? g->display : std::string("?")) + ": " + FastError()).c_str());
  lua_concat(L, 2);
  return lua_error(L);
}

bool IsLeaf(const MethodGroup& g) {
  return g.fast && (g.fast->method->flags & reflect::kLeaf) && g.fast->method->params.size() <= 4;
}

// "nb>n": the kinds of a leaf's parameters, then of its result (v: nothing).
std::string LeafSignature(const MethodGroup& g) {
  std::string sig;
  for (const TypeRef& p : g.fast->method->params) sig += p.kind == Kind::Bool ? 'b' : 'n';
  // Integers, floats and enums all count as n, since they all travel as doubles. A method taking a
  // boolean and a number and returning nothing gives bn>v.
  Kind r = g.fast->method->result.kind;
  sig += r == Kind::Void ? ">v" : r == Kind::Bool ? ">b" : ">n";
  return sig;
}

// Pushes a method group for a class table (mt = 0) or a proxy metatable at index mt: leaves
// as script wrappers over the FFI (falling back on the general closure), others as closures.
void PushMember(lua_State* L, const MethodGroup& g, int mt) {
  // An instance leaf needs the metatable so that its wrapper can check the proxy before passing
  // the raw payload to C++. On a class table there is none, so the checking closure is used.
  if (!IsLeaf(g) || (g.instance && mt == 0)) return PushMethodGroup(L, g);
  StateShared& S = StateShared::Of(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, S.makeLeafFn);
  // The prefix tells instance from static, so an instance leaf taking a number and returning
  // nothing becomes i:n>v.
  std::string sig = (g.instance ? "i:" : "s:") + LeafSignature(g);
  lua_pushlstring(L, sig.data(), sig.size());
  lua_pushlightuserdata(L, const_cast<MethodGroup*>(&g));
  if (mt)
    lua_pushvalue(L, mt);
  else
    lua_pushnil(L);
  // The fourth argument is the general closure, which the wrapper turns to when a leaf asks for a
  // retry. The call takes all four and leaves the wrapper on the stack.
  PushMethodGroup(L, g);
  lua_call(L, 4, 1);
}

// Pushes the proxy metatable of a type, building it on first use.
void PushProxyMeta(lua_State* L, const TypeInfo* t) {
  // Leaves one metatable on the stack either way. They are kept per machine, since Lua tables
  // cannot be shared, while the ClassData behind them is.
  StateShared& S = StateShared::Of(L);
  auto it = S.proxyMeta.find(t);
  if (it != S.proxyMeta.end()) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, it->second);
    return;
  }
  ClassData& c = ClassOf(t);
  lua_createtable(L, 0, 8);
  // Indices are taken as absolute positions here because the pushes that follow would shift
  // relative ones.
  int mt = lua_gettop(L);
  lua_createtable(L, 0, int(c.instanceMethods.size() + c.instanceFields.size()));
  int members = lua_gettop(L);
  lua_newtable(L);
  int numeric = lua_gettop(L);  // readable numeric data members, read through the FFI
  // In members a field name leads to a MemberRef pointer and a method name to a function.
  for (auto& [name, ref] : c.instanceFields) {
    lua_pushlightuserdata(L, ref);
    lua_setfield(L, members, name.c_str());
    const reflect::FieldInfo& f = *ref->field;
    // LeafField returns a plain double, so a boolean read that way would reach the script as a
    // number. Write-only fields are left out so that reading them still raises the error.
    if (f.numericGet.thunk && f.type.kind != Kind::Bool && reflect::CanRead(f.scriptAccess)) {
      lua_pushlightuserdata(L, ref);
      lua_setfield(L, numeric, name.c_str());
    }
  }
  // Methods are stored after the fields, so a method with the same name as a field takes its place
  // in members.
  for (auto& [name, g] : c.instanceMethods) {
    PushMember(L, g, mt);
    lua_setfield(L, members, name.c_str());
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, S.makeIndexFn);
  lua_pushvalue(L, members);
  lua_pushcfunction(L, GetFieldThunk);
  lua_pushvalue(L, numeric);
  lua_pushvalue(L, mt);
  lua_call(L, 4, 1);
  lua_setfield(L, mt, "__index");
  // Drops members and numeric, which the new index function has already received, and leaves only
  // the metatable.
  lua_settop(L, mt);
  lua_pushlightuserdata(L, &c);
  lua_pushcclosure(L, ProxyNewIndex, 1);
  lua_setfield(L, mt, "__newindex");
  lua_pushcfunction(L, ProxyGc);
  lua_setfield(L, mt, "__gc");
  lua_pushcfunction(L, ProxyToString);
  lua_setfield(L, mt, "__tostring");
  lua_pushcfunction(L, ProxyEq);
  lua_setfield(L, mt, "__eq");
  lua_pushstring(L, c.qname.c_str());
  lua_setfield(L, mt, "__name");
  // luaL_ref pops what it stores, so a copy is stored and the metatable itself stays for the
  // caller.
  lua_pushvalue(L, mt);
  S.proxyMeta[t] = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Pushes exactly one value: nil for a destroyed or untyped object, the original table for a
// LuaTable, otherwise the single proxy of that instance.
void PushObject(lua_State* L, const ObjectRef& ref) {
  void* p = ref.Get();
  if (!p || !ref.type) {
    lua_pushnil(L);
    return;
  }
  if (ref.type == &reflect::TypeOf<LuaTable>()) {
    static_cast<LuaTable*>(p)->Push(L);
    return;
  }
  StateShared& S = StateShared::Of(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, S.proxyCache);
  int cache = lua_gettop(L);
  // The instance id identifies an engine object, and the address any other object. The two key
  // types cannot collide, because one is a number and the other a light userdata.
  if (ref.IsEngineObject())
    lua_pushnumber(L, double(static_cast<Object*>(p)->GetInstanceID()));
  else
    lua_pushlightuserdata(L, p);
  int key = lua_gettop(L);
  lua_pushvalue(L, key);
  lua_rawget(L, cache);
  if (Proxy* existing = ToProxy(L, -1)) {
    // The same instance seen through a more derived type: the proxy learns the new type.
    if (existing->ref.type != ref.type && ref.type->IsA(*existing->ref.type)) {
      // The metatable has to change together with the ref, since the members a script can reach
      // come from the metatable. A ref of a base type leaves the proxy as it is, so it does not
      // lose members.
      existing->ref = ref;
      PushProxyMeta(L, ref.type);
      lua_setmetatable(L, -2);
    }
    // Moves the proxy into the slot of the cache table and cuts off the rest, so the stack has
    // grown by one value.
    lua_replace(L, cache);
    lua_settop(L, cache);
    return;
  }
  lua_pop(L, 1);
  void* mem = lua_newuserdata(L, sizeof(Proxy));
  // The proxy is constructed before it gets its metatable. Building that metatable allocates and
  // may start a collection, and __gc must not find raw memory.
  new (mem) Proxy{kProxyMagic, ref};
  int ud = lua_gettop(L);
  PushProxyMeta(L, ref.type);
  lua_setmetatable(L, ud);
  lua_pushvalue(L, key);
  lua_pushvalue(L, ud);
  lua_rawset(L, cache);
  lua_replace(L, cache);
  lua_settop(L, cache);
}

int CallableThunk(lua_State* L) {
  auto* c = static_cast<reflect::CallablePtr*>(lua_touserdata(L, lua_upvalueindex(1)));
  return Guarded(L, "callback", [&] {
    int n = lua_gettop(L);
    // Arguments are converted without an expected type, so a table becomes a value type, list or
    // map by its own contents.
    ArgBuf args(n);
    for (int i = 0; i < n; ++i) args[i] = ToValue(L, i + 1);
    PushValue(L, (*c)->Call(args.span()));
    return 1;
  });
}

int CallableGc(lua_State* L) {
  std::destroy_at(static_cast<reflect::CallablePtr*>(lua_touserdata(L, 1)));
  return 0;
}

void PushCallable(lua_State* L, const reflect::CallablePtr& c) {
  // A Lua function that went through C++ comes back as itself, not wrapped again, so the script
  // gets the function it passed in.
  if (auto* f = dynamic_cast<LuaFunction*>(c.get()); f && f->PushTo(L)) return;
  // The userdata holds its own copy of the pointer and is the closure's upvalue, so the callable
  // lives as long as the closure and is released by CallableGc.
  new (lua_newuserdata(L, sizeof(reflect::CallablePtr))) reflect::CallablePtr(c);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, CallableGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, CallableThunk, 1);
}

// A value type as a table of its fields, with the prelude's metatable of that type.
void PushValueTable(lua_State* L, const reflect::ValueTypeInfo& type, const float* fields) {
  lua_createtable(L, 0, int(type.count));
  for (size_t i = 0; i < type.count; ++i) {
    lua_pushnumber(L, fields[i]);
    lua_setfield(L, -2, type.fields[i]);
  }
  // The distance from the start of ValueTypes() is the type's index, so type has to be an element
  // of that array and not a copy. The third element gives valueMeta[2].
  int ref = StateShared::Of(L).valueMeta[&type - reflect::ValueTypes().data()];
  if (ref != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_setmetatable(L, -2);
  }
}

// idx has to be absolute, because the key is pushed before the table is read. The raw read ignores
// metatables, and a value that is not a number counts as left out.
float NumField(lua_State* L, int idx, const char* k, float dflt = 0) {
  lua_pushstring(L, k);
  lua_rawget(L, idx);
  float f = lua_type(L, -1) == LUA_TNUMBER ? float(lua_tonumber(L, -1)) : dflt;
  lua_pop(L, 1);
  return f;
}

// Returns the index of the value type whose metatable the table carries, or -1. Each candidate is
// pushed above the table's own metatable, hence the comparison of -1 with -2.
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
  // A Vector3 table holding only its first field, set to 2, gives 2, 0, 0.
  float c[4];
  for (size_t i = 0; i < type.count; ++i) c[i] = NumField(L, idx, type.fields[i], type.defaults[i]);
  return reflect::MakeValueType(type, c);
}

// Expects an absolute index. exp is a hint from the parameter or field and may be null; values it
// does not match are converted by their own Lua type.
Value ToValueAt(lua_State* L, int idx, const TypeRef* exp, int depth) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN: return bool(lua_toboolean(L, idx));
    case LUA_TNUMBER: {
      double d = lua_tonumber(L, idx);
      if (exp && (exp->kind == Kind::Float || exp->kind == Kind::Double)) return d;
      // The bound lies just below 2^63, about 9.223e18, so the cast cannot overflow. 3.0 becomes
      // the integer 3, while 2.5, infinity and NaN stay doubles.
      if (d == std::floor(d) && std::fabs(d) < 9.2e18) return int64_t(d);
      return d;
    }
    case LUA_TSTRING: {
      // The length is taken along so that strings with zero bytes inside arrive whole.
      size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      if (exp && exp->kind == Kind::Bytes) return reflect::Bytes{std::string(s, n)};
      return std::string(s, n);
    }
    case LUA_TTABLE: return TableToValue(L, idx, exp, depth);
    case LUA_TFUNCTION: {
      StateShared& S = StateShared::Of(L);
      // luaL_ref pops its value, so a copy is referenced and the function stays where the caller
      // expects it.
      lua_pushvalue(L, idx);
      int ref = luaL_ref(L, LUA_REGISTRYINDEX);
      return reflect::CallablePtr(std::make_shared<LuaFunction>(S.weak, ref));
    }
    case LUA_TUSERDATA:
      if (Proxy* p = ToProxy(L, idx)) return p->ref;
      return {};
    case kLuaCdata: {
      // Works on a copy at the top of the stack, which is popped again, so the caller's slot keeps
      // its value. If it cannot be adopted the result is an empty Value.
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

Value TableToValue(lua_State* L, int idx, const TypeRef* exp, int depth) {
  // A table that contains itself would otherwise recurse without end. The count rises by one for
  // each level of list or map.
  if (depth > 64) throw reflect::ArgumentError("table nested too deeply (or cyclic)");
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  Kind k = exp ? exp->kind : Kind::Any;
  if (const reflect::ValueTypeInfo* vt = reflect::ValueTypeOf(k))
    return ValueTypeFromTable(L, idx, *vt);
  // A LuaTable parameter receives a reference to the script's own table and not a copy, so changes
  // are seen on both sides. exp cannot be null here, since k would then be Any.
  if (k == Kind::Object && exp->type == &reflect::TypeOf<LuaTable>()) {
    lua_pushvalue(L, idx);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    auto t = std::make_shared<LuaTable>(StateShared::Of(L).weak, ref);
    return ObjectRef{&reflect::TypeOf<LuaTable>(), {}, std::static_pointer_cast<void>(t)};
  }
  // Without a hint, the metatable is the only sign that a table is a vector or colour and not a
  // map.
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
    // {1, 2, 3} has length 3 and 3 keys, so it is a list. {1, 2, x = 5} has length 2 but 3 keys,
    // so it becomes a map with the keys "1", "2" and "x". An empty table becomes an empty map.
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      ++count;
      lua_pop(L, 1);
    }
    asList = count == len && len > 0;
  }
  // Nested tables hold their slots while their children are converted, so room is requested at
  // each level.
  lua_checkstack(L, 4);
  if (asList) {
    reflect::ValueList out;
    out.reserve(len);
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
    // The key is copied because lua_tolstring turns a number into a string in place, and changing
    // the original key would confuse lua_next. Keys that are neither strings nor numbers are
    // skipped.
    lua_pushvalue(L, -2);
    size_t n = 0;
    const char* ks = lua_tolstring(L, -1, &n);
    std::string key = ks ? std::string(ks, n) : std::string();
    lua_pop(L, 1);
    if (ks) out[key] = ToValueAt(L, lua_gettop(L), elem, depth + 1);
    lua_pop(L, 1);
  }
  return Value(std::move(out));
}

// Leaves exactly one value for each Value. The case numbers are positions in the storage variant,
// so they have to be changed along with the order of its alternatives.
void PushValueAt(lua_State* L, const Value& v, int depth) {
  if (depth > 64) throw std::runtime_error("value nested too deeply");
  lua_checkstack(L, 4);
  const auto& s = v.storage();
  switch (s.index()) {
    case 0: lua_pushnil(L); return;
    case 1: lua_pushboolean(L, std::get<bool>(s)); return;
    // Lua numbers are doubles, so integers beyond 2^53 in size may lose their last digits.
    case 2: lua_pushnumber(L, double(std::get<int64_t>(s))); return;
    case 3: lua_pushnumber(L, std::get<double>(s)); return;
    case 4: {
      const std::string& str = std::get<std::string>(s);
      lua_pushlstring(L, str.data(), str.size());
      return;
    }
    case 5: {
      const std::string& str = std::get<reflect::Bytes>(s).data;
      lua_pushlstring(L, str.data(), str.size());
      return;
    }
    // The six value types share one route: ValueTypeFields copies the numbers into c and returns
    // the description that names them.
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: {
      float c[4];
      PushValueTable(L, *reflect::ValueTypeFields(v, c), c);
      return;
    }
    case 12: PushObject(L, std::get<ObjectRef>(s)); return;
    case 13: {
      const reflect::ValueList& l = *v.List();
      lua_createtable(L, int(l.size()), 0);
      for (size_t i = 0; i < l.size(); ++i) {
        PushValueAt(L, l[i], depth + 1);
        lua_rawseti(L, -2, int(i + 1));
      }
      return;
    }
    case 14: {
      const reflect::ValueMap& m = *v.Map();
      lua_createtable(L, 0, int(m.size()));
      for (const auto& [k, x] : m) {
        lua_pushlstring(L, k.data(), k.size());
        PushValueAt(L, x, depth + 1);
        lua_rawset(L, -3);
      }
      return;
    }
    case 15: {
      const auto& c = std::get<reflect::CallablePtr>(s);
      if (c)
        PushCallable(L, c);
      else
        lua_pushnil(L);
      return;
    }
  }
  lua_pushnil(L);
}

int EnumNewIndex(lua_State* L) { return luaL_error(L, "enumeration values are read-only"); }

// Creates (or finds) the table at a dotted path of globals, leaving it on the stack.
void PushModule(lua_State* L, const std::string& module) {
  // Starts from the globals table, which is also the result for an empty path. For
  // LuaFramework.Util the first round finds or creates LuaFramework, and the second does the same
  // for Util inside it.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start <= module.size() && !module.empty()) {
    size_t dot = module.find('.', start);
    std::string part =
        module.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_getfield(L, -1, part.c_str());
    // Anything at this name that is not a table is replaced by a new one.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    // Removes the parent, so one table is on the stack at the start of each round and at the end.
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

void PushClassTable(lua_State* L, const TypeInfo* t, int callIdx) {
  ClassData& c = ClassOf(t);
  lua_newtable(L);
  int cls = lua_gettop(L);
  if (t->kind == reflect::TypeKind::Enum) {
    // The values live behind __index and the class table itself stays empty. Lua calls __newindex
    // only for absent keys, so this makes assigning to an existing name fail too.
    lua_newtable(L);
    for (const auto& [name, v] : t->enumInfo.values) {
      lua_pushnumber(L, double(v));
      lua_setfield(L, -2, name.c_str());
    }
    lua_createtable(L, 0, 2);
    // Puts the metatable below the table of values, so that the next line stores the values as its
    // __index.
    lua_insert(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, EnumNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, cls);
    return;
  }
  // Instance methods first, so a static of the same name wins on the class table.
  for (auto& [name, g] : c.instanceMethods) {
    PushMethodGroup(L, g);
    lua_setfield(L, cls, name.c_str());
  }
  for (auto& [name, g] : c.staticMethods) {
    PushMember(L, g, 0);
    lua_setfield(L, cls, name.c_str());
  }
  // Without script constructors there is no New. It is stored after the methods, so it replaces
  // one of that name.
  if (!c.ctor.overloads.empty()) {
    PushMethodGroup(L, c.ctor);
    lua_setfield(L, cls, "New");
  }
  lua_createtable(L, 0, 3);
  lua_pushlightuserdata(L, &c);
  lua_pushcclosure(L, StaticIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, &c);
  lua_pushcclosure(L, StaticNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushvalue(L, callIdx);
  lua_setfield(L, -2, "__call");
  // The metatable is attached last. With it in place, the lua_setfield calls above would run into
  // StaticNewIndex and be refused.
  lua_setmetatable(L, cls);
}

}  // namespace

void PushValue(lua_State* L, const Value& v) { PushValueAt(L, v, 0); }

Value ToValue(lua_State* L, int idx, const TypeRef* expected) {
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  if (!expected && lua_type(L, idx) == LUA_TNUMBER) {  // the common result, as ToValueAt
    double d = lua_tonumber(L, idx);
    // The range test comes first so that the cast is only done when it fits. NaN fails the test
    // and is returned as a double.
    if (std::fabs(d) < 9.2e18 && double(int64_t(d)) == d) return int64_t(d);
    return d;
  }
  return ToValueAt(L, idx, expected, 0);
}

// Tells whether ToValue may be used for a parameter or field of type t. An index past the last
// argument reads as none and is treated like nil.
bool Accepts(lua_State* L, int idx, const TypeRef& t) {
  int lt = lua_type(L, idx);
  // An adopted cdata is treated as userdata from here on, so the object case below can examine it
  // as a proxy.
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
      // Nil stands for a null object whatever the class. A proxy is judged by its type alone, so a
      // destroyed object is still accepted here.
      if (lt == LUA_TNIL || lt == LUA_TNONE) return true;
      if (t.type == &reflect::TypeOf<LuaTable>()) return lt == LUA_TTABLE;
      Proxy* p = ToProxy(L, idx);
      return p && p->ref.type && (!t.type || p->ref.type->IsA(*t.type));
    }
    case Kind::List:
    case Kind::Map: return lt == LUA_TTABLE || lt == LUA_TNIL || lt == LUA_TNONE;
    case Kind::Function: return lt == LUA_TFUNCTION || lt == LUA_TNIL || lt == LUA_TNONE;
  }
  return false;
}

void OpenFastPaths(lua_State* L, int internal) {
  // init_fast takes these five arguments by position: the three entry points, the status address
  // and the raising function. Their order has to agree with the script side.
  lua_getfield(L, internal, "init_fast");
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafStatic));
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafInstance));
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafField));
  lua_pushlightuserdata(L, &gLeafStatus);
  lua_pushcfunction(L, LeafRaise);
  lua_call(L, 5, 0);
}

// Works in two passes: all class tables are built first and named afterwards, because a nested
// class is stored in the table of its outer class, which may come later in the registry.
void OpenBindings(lua_State* L) {
  // `Class(...)` is `Class.New(...)`: one shared __call for every class table.
  luaL_loadstring(L, "return function(cls, ...) return cls.New(...) end");
  lua_call(L, 0, 1);
  int callIdx = lua_gettop(L);
  std::map<const TypeInfo*, int> tables;
  for (const TypeInfo* t : reflect::Registry::Instance().Types()) {
    if (!t->registered || !t->scriptVisible) continue;
    PushClassTable(L, t, callIdx);
    tables[t] = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  for (auto& [t, ref] : tables) {
    if (t->outer) {
      auto o = tables.find(t->outer);
      // A class nested in one that scripts cannot see has no place to be stored and is left out.
      if (o == tables.end()) continue;
      lua_rawgeti(L, LUA_REGISTRYINDEX, o->second);
    } else {
      PushModule(L, t->luaModule);
    }
    lua_pushstring(L, t->name.c_str());
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_rawset(L, -3);  // class tables refuse unknown keys through __newindex
    lua_pop(L, 1);
  }
  // Only the temporary references are dropped; tables that were given a name stay alive through
  // their module or outer class.
  for (auto& [t, ref] : tables) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  lua_settop(L, callIdx - 1);
}

namespace {
int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    // An error value need not be text. Its own __tostring is tried first, and failing that the
    // message names its type.
    if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1))
      msg = lua_tostring(L, -1);
    else
      msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // Level 1 leaves this handler itself out of the trace.
  luaL_traceback(L, L, msg, 1);
  return 1;
}
}  // namespace

int PushTraceback(lua_State* L) {
  lua_pushcfunction(L, Traceback);
  return lua_gettop(L);
}

// Returns the absolute index of the handler, as ProtectedCallWith expects it. It has to be pushed
// before the function and its arguments, and the caller removes it.
int PushHandler(lua_State* L) {
  int ref = StateShared::Of(L).tracebackFn;
  if (ref != LUA_NOREF)
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  else
    lua_pushcfunction(L, Traceback);
  return lua_gettop(L);
}

// The handler stays on the stack, so one can serve many calls. On failure the message is popped
// too, which leaves the stack as it was below the function; error may be null.
bool ProtectedCallWith(lua_State* L, int handler, int nargs, int nresults, std::string* error) {
  if (lua_pcall(L, nargs, nresults, handler) != 0) {
    const char* m = lua_tostring(L, -1);
    if (error) *error = m ? m : "(error without a message)";
    lua_pop(L, 1);
    return false;
  }
  return true;
}

bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string* error) {
  int fn = lua_gettop(L) - nargs;
  int ref = StateShared::Of(L).tracebackFn;
  if (ref != LUA_NOREF)
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  else
    lua_pushcfunction(L, Traceback);
  // The handler has to sit below the function. With a top of 5 and 2 arguments, fn is 3: the
  // handler moves to 3 and the function to 4. Removing index 3 afterwards shifts the results or
  // the message down.
  lua_insert(L, fn);
  int rc = lua_pcall(L, nargs, nresults, fn);
  lua_remove(L, fn);
  if (rc != 0) {
    const char* m = lua_tostring(L, -1);
    if (error) *error = m ? m : "(error without a message)";
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// Values of this type reach scripts as plain tables through PushObject and come back through
// TableToValue.
GS_REGISTRATION { reflect::ClassBuilder<LuaTable>("LuaTable").Hidden(); }

}  // namespace engine::lua
