// Internal to the generated binding, shared by its parts: the class tables (BindingClasses),
// the calls into registered members (BindingDispatch), the leaf members' FFI entry points
// (LeafCalls) and the conversions between registry and Lua values (ValueConversion).
#pragma once

#include <deque>
#include <exception>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/lua/Binding.h"

namespace engine::lua::binding {

using reflect::Access;
using reflect::Kind;
using reflect::ObjectRef;
using reflect::TypeInfo;
using reflect::TypeRef;
using reflect::Value;

constexpr uint32_t kProxyMagic = 0x47535058;  // "GSPX"

struct Proxy {
  uint32_t magic = kProxyMagic;
  ObjectRef ref;
};

// A script-visible field with the class that declares it.
struct MemberRef : reflect::FieldLookup {
  std::string display;  // "GameObject.name"
};

// The lanes of a direct call's arguments that the script side fills through the reference
// slots instead of as numbers: objects (their proxy; `type` is the parameter's class) and
// text (its bytes; `type` null).
struct RefLanes {
  uint8_t count = 0;
  uint8_t lane[reflect::FastCall::kMaxArgLanes] = {};
  const TypeInfo* type[reflect::FastCall::kMaxArgLanes] = {};
};

struct Overload {
  const reflect::MethodInfo* method;
  const TypeInfo* owner;
};

struct MethodGroup {
  std::string display;  // "GameObject:SetActive", "LuaFramework.Util.md5"
  bool instance = false;
  const TypeInfo* cls = nullptr;
  std::vector<Overload> overloads;
  // The one overload, when its parameters and result have lanes (reflect::FastCall) and it
  // does not reach scripts.
  const Overload* fast = nullptr;
  bool scalarOnly = false;  // `fast` takes and gives only numbers and booleans
  // For `fast`: the fewest arguments it can be called with, the trailing ones left out taking
  // their defaults from fastDefaults.
  int fastMin = 0;
  double fastDefaults[reflect::FastCall::kMaxArgLanes] = {};
  RefLanes fastRefs;
};

struct ClassData {
  const TypeInfo* type = nullptr;
  std::string qname;
  std::deque<MemberRef> refs;
  std::unordered_map<std::string, MemberRef*> instanceFields, staticFields;
  std::map<std::string, MethodGroup> instanceMethods, staticMethods;
  MethodGroup ctor;
};

// The class tables' data of a type, built on first use.
ClassData& ClassOf(const TypeInfo* t);

inline Proxy* ToProxy(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(Proxy)) return nullptr;
  auto* p = static_cast<Proxy*>(lua_touserdata(L, idx));
  return p->magic == kProxyMagic ? p : nullptr;
}

// The kind of the Lua value at idx as errors name it ("integer", "GameObject", "destroyed
// object").
std::string LuaKind(lua_State* L, int idx);

// Pushes "<script position>: <where>: <what>", the one wording of a member's errors.
void PushMemberError(lua_State* L, const std::string& where, const char* what);

// Runs body; a C++ exception becomes a Lua error "<where>: <what>" raised once every C++
// object of the attempt is gone, prefixed with the calling script's position (the prelude's
// __index tail-calls getters, so that is level 1 for them too).
template <class F>
int Guarded(lua_State* L, const std::string& where, F&& body) {
  bool failed = false;
  int n = 0;
  {
    std::string what;
    try {
      n = body();
    } catch (const std::exception& e) {
      what = e.what();
      failed = true;
    }
    if (failed) PushMemberError(L, where, what.c_str());
  }
  if (failed) return lua_error(L);
  return n;
}

// While it lives, the machine's active thread is L: callbacks from the member being called
// run on the calling thread. The previous one comes back on every exit, exceptions included.
class ActiveThread {
 public:
  explicit ActiveThread(lua_State* L) : shared_(StateShared::Of(L)), previous_(shared_.active) {
    shared_.active = L;
  }
  ~ActiveThread() { shared_.active = previous_; }
  ActiveThread(const ActiveThread&) = delete;
  ActiveThread& operator=(const ActiveThread&) = delete;

 private:
  StateShared& shared_;
  lua_State* previous_;
};

// What the last fast or leaf call threw, for the error raised in its place.
std::string& FastError();

// Calls into members (BindingDispatch).
int GetFieldThunk(lua_State* L);
int ProxyNewIndex(lua_State* L);
int StaticIndex(lua_State* L);
int StaticNewIndex(lua_State* L);
int CallableThunk(lua_State* L);
// Pushes a method group as a closure taking the general (or numeric) path.
void PushMethodGroup(lua_State* L, const MethodGroup& g);

// Pushes a method group for a class table (mt = 0) or a proxy metatable at index mt: members
// with a fast overload as script wrappers over the FFI (falling back on the general closure),
// others as closures (LeafCalls).
void PushMember(lua_State* L, const MethodGroup& g, int mt);
// Pushes the FFI wrapper reading (or writing, `set`) a field, falling back on the function
// at index slow, called (self, key) or (self, key, value) with the key at index slowKey;
// false, with nothing pushed, when the field has no fast access.
bool PushFieldAccess(lua_State* L, const MemberRef& m, bool set, int slow, int slowKey);
// Whether values of the kind cross the fast path (reflect::FastCall's lanes).
bool HasLanes(Kind k);

// Pushes the proxy of a registered instance, one per instance and machine (BindingClasses).
void PushObject(lua_State* L, const ObjectRef& ref);
// Pushes a callable as a Lua function (ValueConversion).
void PushCallable(lua_State* L, const reflect::CallablePtr& c);

}  // namespace engine::lua::binding
