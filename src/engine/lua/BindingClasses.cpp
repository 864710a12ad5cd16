// Class tables from the type registry: the members each type shows scripts (nearest class
// first), the proxy metatables of instances, one proxy per live instance, and the module and
// class tables scripts reach them through.
#include <memory>

#include "engine/lua/BindingInternal.h"
#include "engine/lua/LuaTable.h"
#include "engine/object/Object.h"
#include "engine/reflect/Bind.h"

namespace engine::lua::binding {

namespace {

// Lets the fast path fill in the trailing parameters whose defaults are numbers or booleans.
void SetFastDefaults(MethodGroup& g) {
  // ClassOf must have pointed g.fast at the group's only overload before this runs.
  const reflect::MethodInfo& m = *g.fast->method;
  // Objects, strings and value types have lanes too but are ruled out here, so what passes is a
  // plain number or boolean that travels as one double.
  auto scalar = [](Kind k) {
    return HasLanes(k) && !reflect::ValueTypeOf(k) && k != Kind::Object && k != Kind::String;
  };
  g.scalarOnly = m.result.kind == Kind::Void || scalar(m.result.kind);
  for (const TypeRef& p : m.params) g.scalarOnly = g.scalarOnly && scalar(p.kind);
  // Lanes are counted in parameter order: a string takes two, a value type its count, anything
  // else one. For (string, object, number) the lanes start at 0, 2 and 3, so fastRefs.lane holds 0
  // and 2.
  size_t lane = 0;
  for (const TypeRef& p : m.params) {
    if (p.kind == Kind::Object || p.kind == Kind::String) {
      g.fastRefs.lane[g.fastRefs.count] = uint8_t(lane);
      // A null type marks the lane as a string's; an object parameter records the type it expects.
      g.fastRefs.type[g.fastRefs.count++] = p.kind == Kind::Object ? p.type : nullptr;
    }
    const reflect::ValueTypeInfo* vt = reflect::ValueTypeOf(p.kind);
    lane += vt ? vt->count : p.kind == Kind::String ? 2 : 1;
  }
  // Walks back from the last parameter and stops at the first without a usable default, so the
  // ones that may be left out form a tail. For (a, b = 2, c = true) it stores 1 for c and 2 for b,
  // then stops at a with fastMin at 1.
  g.fastMin = int(m.params.size());
  for (size_t i = m.params.size(); i-- > 0;) {
    const Value* d = m.DefaultOf(i);
    if (!d || !(d->IsNumber() || d->Is<bool>()) || reflect::ValueTypeOf(m.params[i].kind)) break;
    g.fastDefaults[i] = d->IsNumber() ? d->AsNumber() : double(*d->As<bool>());
    g.fastMin = int(i);
  }
}

// PushObject builds the Proxy by placement new inside memory Lua owns, so the destructor has to be
// called by hand here; Lua frees the block itself.
int ProxyGc(lua_State* L) {
  if (Proxy* p = ToProxy(L, 1)) {
    p->~Proxy();
    p->magic = 0;
  }
  return 0;
}

int ProxyToString(lua_State* L) {
  Proxy* p = ToProxy(L, 1);
  if (!p) return 0;
  std::string s = p->ref.type ? p->ref.type->QualifiedName() : "object";
  // Only engine objects can report a name or that they are destroyed; other instances show their
  // type name alone.
  if (p->ref.IsEngineObject()) {
    auto* o = static_cast<Object*>(p->ref.Get());
    s += o ? " (" + o->GetName() + ")" : " (destroyed)";
  }
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

// Compares the instances behind the proxies, not the types they are seen through; a value that is
// not a proxy gives false.
int ProxyEq(lua_State* L) {
  Proxy* a = ToProxy(L, 1);
  Proxy* b = ToProxy(L, 2);
  lua_pushboolean(L, a && b && a->ref.Get() == b->ref.Get());
  return 1;
}

int EnumNewIndex(lua_State* L) { return luaL_error(L, "enumeration values are read-only"); }

// Creates (or finds) the table at a dotted path of globals, leaving it on the stack.
void PushModule(lua_State* L, const std::string& module) {
  // For "A.B" this starts at the globals, finds or makes A, then finds or makes B inside it. An
  // empty path skips the loop and leaves the globals table itself.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start <= module.size() && !module.empty()) {
    size_t dot = module.find('.', start);
    std::string part =
        module.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_getfield(L, -1, part.c_str());
    // Anything at this name that is not a table, nil included, is replaced by a new table.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    // Drops the parent, so one table is on the stack whatever the depth of the path.
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

// Pushes the proxy metatable of a type, building it on first use.
void PushProxyMeta(lua_State* L, const TypeInfo* t) {
  // Metatables belong to one machine, so their registry references live in StateShared, while the
  // ClassData they are built from is shared between machines.
  StateShared& S = StateShared::Of(L);
  auto it = S.proxyMeta.find(t);
  if (it != S.proxyMeta.end()) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, it->second);
    return;
  }
  ClassData& c = ClassOf(t);
  lua_createtable(L, 0, 8);
  int mt = lua_gettop(L);
  // Maps a name to what the __index function finds: a light userdata holding the MemberRef for a
  // variable, or a function for a method.
  lua_createtable(L, 0, int(c.instanceMethods.size() + c.instanceFields.size()));
  int members = lua_gettop(L);
  lua_newtable(L);
  int getters = lua_gettop(L);  // variables read through the FFI
  lua_newtable(L);
  int setters = lua_gettop(L);  // and written through it
  lua_pushcfunction(L, GetFieldThunk);
  int get = lua_gettop(L);
  lua_pushlightuserdata(L, &c);
  // Carries the ClassData as its upvalue, because __newindex receives only the key's name and must
  // look the variable up.
  lua_pushcclosure(L, ProxyNewIndex, 1);
  int set = lua_gettop(L);
  for (auto& [name, ref] : c.instanceFields) {
    // GetFieldThunk takes the MemberRef as its second argument, so for reading the key handed to
    // PushFieldAccess is this light userdata. For writing it is the name, which is what
    // ProxyNewIndex looks up.
    lua_pushlightuserdata(L, ref);
    lua_pushvalue(L, -1);
    lua_setfield(L, members, name.c_str());
    if (PushFieldAccess(L, *ref, false, get, -1)) lua_setfield(L, getters, name.c_str());
    lua_pushstring(L, name.c_str());
    if (PushFieldAccess(L, *ref, true, set, -1)) lua_setfield(L, setters, name.c_str());
    // Drops whatever this variable left behind, so the next one starts from the same stack and the
    // saved indices stay right.
    lua_settop(L, set);
  }
  // Filled in after the variables, so a method takes over the entry of a variable with the same
  // name in this table.
  for (auto& [name, g] : c.instanceMethods) {
    PushMember(L, g, mt);
    lua_setfield(L, members, name.c_str());
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, S.makeIndexFn);
  lua_pushvalue(L, members);
  lua_pushvalue(L, get);
  lua_pushvalue(L, getters);
  lua_pushvalue(L, mt);
  lua_call(L, 4, 1);
  lua_setfield(L, mt, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, S.makeNewIndexFn);
  lua_pushvalue(L, setters);
  lua_pushvalue(L, set);
  lua_pushvalue(L, mt);
  lua_call(L, 3, 1);
  lua_setfield(L, mt, "__newindex");
  lua_settop(L, mt);
  lua_pushcfunction(L, ProxyGc);
  lua_setfield(L, mt, "__gc");
  lua_pushcfunction(L, ProxyToString);
  lua_setfield(L, mt, "__tostring");
  lua_pushcfunction(L, ProxyEq);
  lua_setfield(L, mt, "__eq");
  lua_pushstring(L, c.qname.c_str());
  lua_setfield(L, mt, "__name");
  // luaL_ref pops the value it stores, so a copy goes in and the metatable stays on top, just as
  // on the cached path above.
  lua_pushvalue(L, mt);
  S.proxyMeta[t] = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Leaves the new class table on top of the stack. callIdx must be an absolute index, since the
// stack grows before it is used.
void PushClassTable(lua_State* L, const TypeInfo* t, int callIdx) {
  ClassData& c = ClassOf(t);
  lua_newtable(L);
  int cls = lua_gettop(L);
  if (t->kind == reflect::TypeKind::Enum) {
    // The values go into a table behind __index and the class table itself stays empty. Lua
    // consults __newindex only for absent keys, so assigning even to an existing value's name
    // reaches EnumNewIndex.
    lua_newtable(L);
    for (const auto& [name, v] : t->enumInfo.values) {
      lua_pushnumber(L, double(v));
      lua_setfield(L, -2, name.c_str());
    }
    lua_createtable(L, 0, 2);
    // Slides the metatable under the values table, so that the next call can pop the values into
    // its __index.
    lua_insert(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, EnumNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, cls);
    return;
  }
  // Instance methods first, so a static of the same name wins on the class table.
  for (auto& [name, g] : c.instanceMethods) {
    // Through the class table a method is called as `Class.Method(obj, ...)`; Dispatch finds self
    // in the first argument either way.
    PushMethodGroup(L, g);
    lua_setfield(L, cls, name.c_str());
  }
  for (auto& [name, g] : c.staticMethods) {
    PushMember(L, g, 0);
    lua_setfield(L, cls, name.c_str());
  }
  // Stored after the methods, so the constructors win the name New. The shared __call relies on
  // this entry.
  if (!c.ctor.overloads.empty()) {
    PushMethodGroup(L, c.ctor);
    lua_setfield(L, cls, "New");
  }
  lua_createtable(L, 0, 3);
  int meta = lua_gettop(L);
  // The builder is pushed first because getters, setters, get and set, pushed after it in this
  // order, are its four arguments. Nothing else may be left above it at the call.
  lua_rawgeti(L, LUA_REGISTRYINDEX, StateShared::Of(L).makeClassIndexFn);
  lua_newtable(L);
  int getters = lua_gettop(L);  // static variables read through the FFI
  lua_newtable(L);
  int setters = lua_gettop(L);
  lua_pushlightuserdata(L, &c);
  lua_pushcclosure(L, StaticIndex, 1);
  int get = lua_gettop(L);
  lua_pushlightuserdata(L, &c);
  lua_pushcclosure(L, StaticNewIndex, 1);
  int set = lua_gettop(L);
  for (auto& [name, ref] : c.staticFields) {
    lua_pushstring(L, name.c_str());
    if (PushFieldAccess(L, *ref, false, get, -1)) lua_setfield(L, getters, name.c_str());
    if (PushFieldAccess(L, *ref, true, set, -1)) lua_setfield(L, setters, name.c_str());
    lua_settop(L, set);
  }
  lua_call(L, 4, 2);
  // The builder returns __index and then __newindex, so the second result is on top and is stored
  // first.
  lua_setfield(L, meta, "__newindex");
  lua_setfield(L, meta, "__index");
  lua_pushvalue(L, callIdx);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, cls);
}

}  // namespace

// Built once per type from the registry (which does not change after start-up) and shared
// by every machine.
ClassData& ClassOf(const TypeInfo* t) {
  // Each ClassData is allocated on its own, so its address survives the map's growth; closures
  // keep it as a raw light userdata pointer.
  static std::unordered_map<const TypeInfo*, std::unique_ptr<ClassData>> cache;
  auto& slot = cache[t];
  if (slot) return *slot;
  slot = std::make_unique<ClassData>();
  ClassData& c = *slot;
  c.type = t;
  c.qname = t->QualifiedName();
  std::map<std::string, bool> methodNamesSeen;
  for (const TypeInfo* k = t; k; k = k->base) {
    for (const reflect::FieldInfo& f : k->fields) {
      if (!(f.flags & reflect::kScript)) continue;
      auto& table = f.IsStatic() ? c.staticFields : c.instanceFields;
      if (table.count(f.name)) continue;  // the nearest class's member wins
      // The name tables keep the address of this element, so refs has to be a container that never
      // moves its elements as it grows.
      c.refs.push_back({&f, k, c.qname + "." + f.name});
      table[f.name] = &c.refs.back();
    }
    // A class's own overloads of a name hide its bases'.
    std::map<std::string, bool> here;
    for (const reflect::MethodInfo& m : k->methods) {
      if (!(m.flags & reflect::kScript)) continue;
      // Names are added to methodNamesSeen only once a class is finished. If a derived class has
      // two overloads of Move and its base a third, both derived ones join the group and the
      // base's is skipped. Static and instance methods share the set, so either hides the other in
      // a base.
      if (methodNamesSeen.count(m.name)) continue;
      here[m.name] = true;
      auto& groups = m.isStatic ? c.staticMethods : c.instanceMethods;
      MethodGroup& g = groups[m.name];
      if (g.overloads.empty()) {
        g.instance = !m.isStatic;
        // The group belongs to the type being built, even when the method comes from a base; each
        // overload keeps its declaring class as owner, for converting self.
        g.cls = t;
        g.display = c.qname + (m.isStatic ? "." : ":") + m.name;
      }
      g.overloads.push_back({&m, k});
    }
    for (auto& [n, _] : here) methodNamesSeen[n] = true;
  }
  for (auto* groups : {&c.instanceMethods, &c.staticMethods})
    for (auto& [n, g] : *groups)
      if (g.overloads.size() == 1 && g.overloads[0].method->fast &&
          !(g.overloads[0].method->flags & reflect::kReachesScripts)) {
        // With a single overload there is no choice to make by argument kinds. The pointer is
        // taken after the whole chain of bases is walked, because it refers into overloads, which
        // must not grow afterwards.
        g.fast = &g.overloads[0];
        SetFastDefaults(g);
      }
  c.ctor.display = c.qname + ".New";
  c.ctor.cls = t;
  // Constructors come from the type itself; those of its bases are not offered.
  for (const reflect::MethodInfo& m : t->constructors) c.ctor.overloads.push_back({&m, t});
  return c;
}

void PushObject(lua_State* L, const ObjectRef& ref) {
  void* p = ref.Get();
  if (!p || !ref.type) {
    lua_pushnil(L);
    return;
  }
  // A LuaTable wraps a table that came from Lua, so it pushes itself and gets no proxy.
  if (ref.type == &reflect::TypeOf<LuaTable>()) {
    static_cast<LuaTable*>(p)->Push(L);
    return;
  }
  StateShared& S = StateShared::Of(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, S.proxyCache);
  int cache = lua_gettop(L);
  // Engine objects are keyed by instance id as a number, the rest by address as a light userdata.
  // The two Lua types differ, so an id never matches an address.
  if (ref.IsEngineObject())
    lua_pushnumber(L, double(static_cast<Object*>(p)->GetInstanceID()));
  else
    lua_pushlightuserdata(L, p);
  int key = lua_gettop(L);
  // The lookup consumes its key, so a copy is used and the original is kept for storing a new
  // proxy.
  lua_pushvalue(L, key);
  lua_rawget(L, cache);
  if (Proxy* existing = ToProxy(L, -1)) {
    // The same instance seen through a more derived type: the proxy learns the new type.
    if (existing->ref.type != ref.type && ref.type->IsA(*existing->ref.type)) {
      // Changed in place, so references scripts already hold see the derived members too. In the
      // other direction, a Derived proxy met again as Base keeps its Derived type.
      existing->ref = ref;
      PushProxyMeta(L, ref.type);
      lua_setmetatable(L, -2);
    }
    // Moves the result into the slot of the cache table and cuts the rest, so exactly one value is
    // added to the stack.
    lua_replace(L, cache);
    lua_settop(L, cache);
    return;
  }
  lua_pop(L, 1);
  void* mem = lua_newuserdata(L, sizeof(Proxy));
  new (mem) Proxy{kProxyMagic, ref};
  int ud = lua_gettop(L);
  PushProxyMeta(L, ref.type);
  // Set only after the Proxy is constructed, since from here on the collector may run ProxyGc on
  // it.
  lua_setmetatable(L, ud);
  lua_pushvalue(L, key);
  lua_pushvalue(L, ud);
  // The cache is weak-valued, so this entry does not keep the proxy alive once scripts drop it.
  lua_rawset(L, cache);
  lua_replace(L, cache);
  lua_settop(L, cache);
}

}  // namespace engine::lua::binding

namespace engine::lua {

void OpenBindings(lua_State* L) {
  using namespace binding;
  // `Class(...)` is `Class.New(...)`: one shared __call for every class table.
  luaL_loadstring(L, "return function(cls, ...) return cls.New(...) end");
  lua_call(L, 0, 1);
  int callIdx = lua_gettop(L);
  std::map<const TypeInfo*, int> tables;
  // The first pass builds every table and the second links them, so a nested type finds its outer
  // class's table whatever order the registry lists them in.
  for (const TypeInfo* t : reflect::Registry::Instance().Types()) {
    if (!t->registered || !t->scriptVisible) continue;
    PushClassTable(L, t, callIdx);
    tables[t] = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  for (auto& [t, ref] : tables) {
    if (t->outer) {
      auto o = tables.find(t->outer);
      // A nested type whose outer class has no table is not linked anywhere.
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
  // The linked tables are now held by their module or outer class, so the temporary references can
  // go.
  for (auto& [t, ref] : tables) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  lua_settop(L, callIdx - 1);
}

GS_REGISTRATION { reflect::ClassBuilder<LuaTable>("LuaTable").Hidden(); }

}  // namespace engine::lua
