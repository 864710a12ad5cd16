/*
 * Builds and closes one scripting machine and gives C++ its way in. The constructor opens the
 * libraries, runs the prelude, keeps registry references to its functions in the shared state and
 * binds the classes. It then narrows script loading to one path: require, loadfile, dofile and
 * DoFile all go through LoadThroughLoader, which gets its bytes from ReadFile. Calls from C++ run
 * protected and put the Lua stack back to its height at entry. Holders of references watch
 * StateShared, whose L the destructor clears before closing.
 */
#include "engine/lua/LuaState.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/lua/Binding.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/NativeModules.h"
#include "engine/lua/Prelude.h"
#include "engine/lua/ScriptLocation.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. The latter is tested
// in a nested #if, since a compiler without it could not parse the call in the same condition.
#define GS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GS_LSAN 1
#endif
#endif
#ifndef GS_LSAN
#define GS_LSAN 0
#endif
#if GS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

// Debian's lua-cjson and LPeg archives, linked in.
extern "C" {
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_lpeg(lua_State* L);
}

namespace engine::lua {

namespace {

// A malloc-based allocator: memory checkers see every block, and the allocator's user data
// gives each Lua thread its machine's shared state in one call.
//
// LuaJIT's GC64 values carry type tags in a pointer's upper bits, so a leak checker that
// scans memory for plain pointers cannot see one Lua object refer to another and would call
// a live machine's objects leaked. Its blocks are told to the checker as owned by the Lua
// collector instead; they are still scanned for the C++ objects they hold, and lua_close
// frees them all.
void* Alloc(void*, void* ptr, size_t, size_t nsize) {
  // A size of zero means free, and freeing null is harmless. Otherwise realloc serves new blocks
  // (null `ptr`) and resized ones alike; when it fails the old block stays valid, as Lua expects.
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  void* p = std::realloc(ptr, nsize);
#if GS_LSAN
  // Repeated on every resize, because realloc may hand back a different block that the checker has
  // not been told about.
  if (p) __lsan_ignore_object(p);
#endif
  return p;
}

std::vector<std::string>& DefaultDirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

// The registry is common to all coroutines of a machine, so this works from whichever thread is
// running. Null until the constructor has stored the pointer.
LuaState* OwnerOf(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, "gameshell.state");
  auto* s = static_cast<LuaState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return s;
}

int Print(lua_State* L) {
  int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    // `tostring` sits at the fixed slot n + 1. An absolute index is needed because the buffer may
    // keep unfinished pieces on the stack above it.
    lua_pushvalue(L, n + 1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  Log::Info(std::string_view(s, len));
  return 0;
}

int LogErrorFn(lua_State* L) {
  size_t len = 0;
  const char* s = lua_tolstring(L, 1, &len);
  Log::Error(s ? std::string_view(s, len) : std::string_view("(error)"));
  return 0;
}

// "Logic.Game" becomes "Logic/Game".
std::string ModulePath(const char* name) {
  std::string path = name;
  for (char& c : path)
    if (c == '.') c = '/';
  return path;
}

// Loads the script `name` through the machine's loader: the chunk, or nil and a message.
int LoadThroughLoader(lua_State* L, const std::string& name) {
  LuaState* owner = OwnerOf(L);
  std::optional<std::string> bytes = owner ? owner->ReadFile(name) : std::nullopt;
  if (!bytes) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot load script '%s'", name.c_str());
    return 2;
  }
  // The "@" tells Lua that the chunk name is a file name, so messages read "Logic/Game:12: ..."
  // without quoting source text.
  std::string chunk = "@" + name;
  if (luaL_loadbuffer(L, bytes->data(), bytes->size(), chunk.c_str()) != 0) {
    // The parser left its message on top; nil is slipped beneath it to give the same
    // nil-and-message pair as a missing script.
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  // Noted once the chunk compiles and before it runs, so a script that raises while running is
  // still listed. `owner` cannot be null here, as the bytes came from it.
  owner->NoteScriptLoaded(name);
  return 1;
}

// package.loaders entry: module names are script paths with "." for "/".
int Searcher(lua_State* L) {
  // `require` takes a function as the module's loader and a string as text to add to its own
  // error, so a miss returns a string and lets the search go on.
  std::string name = ModulePath(luaL_checkstring(L, 1));
  if (LoadThroughLoader(L, name) == 1) return 1;
  lua_pushfstring(L, "\n\tno script '%s' through the loader", name.c_str());
  return 1;
}

int LoadFile(lua_State* L) { return LoadThroughLoader(L, luaL_checkstring(L, 1)); }

int DoFileFn(lua_State* L) {
  std::string name = luaL_checkstring(L, 1);
  // Only the name stays, in slot 1. Whatever the chunk returns lands above it, hence the top minus
  // one as the result count.
  lua_settop(L, 1);
  if (LoadThroughLoader(L, name) != 1) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// Stores the module in the table behind package.loaded, so `require` finds it without any
// searcher. A module that returns nil is stored as true, since an absent entry would count as not
// loaded.
void OpenModule(lua_State* L, const char* name, lua_CFunction open) {
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  }
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

// Walks the name one part at a time, keeping a single value on the stack: for "Game.OnInitOK" the
// global table Game is pushed, then replaced by its OnInitOK. Raw look-ups run no metamethods, so
// a missing name cannot raise an error outside a protected call. On success the function is left
// on top; on failure nothing is.
bool PushDotted(lua_State* L, std::string_view dotted) {
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t dot = dotted.find('.', start);
    std::string_view part =
        dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!first && !lua_istable(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
    lua_pushlstring(L, part.data(), part.size());
    if (first) {
      lua_rawget(L, LUA_GLOBALSINDEX);
    } else {
      lua_rawget(L, -2);
      lua_replace(L, -2);
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

}  // namespace

LuaState::LuaState(Calls calls) : shared_(std::make_shared<StateShared>()) {
  // Lets code that has only the plain StateShared pointer, such as the allocator's user data,
  // obtain a weak reference to it.
  shared_->weak = shared_;
  static std::atomic<uint64_t> machines{0};
  // Counting starts at 1, which leaves 0 free to mean "resolved nowhere" in a FunctionRef. The
  // number also tells apart two machines that happen to share an address.
  shared_->serial = ++machines;
  shared_->generalOnly = calls == Calls::GeneralOnly;
  lua_State* L = lua_newstate(Alloc, shared_.get());
  if (!L) throw std::runtime_error("cannot create the Lua machine");
  shared_->L = L;
  luaL_openlibs(L);

  // The native libraries, in the order the game's scripts were built against.
  OpenModule(L, "pb", luaopen_pb);
  OpenModule(L, "struct", luaopen_struct);
  OpenModule(L, "lpeg", luaopen_lpeg);
  OpenModule(L, "bit", luaopen_bit);
  OpenModule(L, "cjson", luaopen_cjson);
  OpenModule(L, "cjson.safe", luaopen_cjson_safe);
  lua_settop(L, 0);

  lua_pushlightuserdata(L, this);
  lua_setfield(L, LUA_REGISTRYINDEX, "gameshell.state");
  // A table with weak values: an entry here does not keep its object alive, and disappears once
  // the collector takes the object.
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  shared_->proxyCache = luaL_ref(L, LUA_REGISTRYINDEX);
  PushTraceback(L);
  shared_->tracebackFn = luaL_ref(L, LUA_REGISTRYINDEX);

  // The prelude, then the registry's classes.
  const char* src = PreludeSource();
  if (luaL_loadbuffer(L, src, std::strlen(src), "=prelude") != 0)
    throw std::runtime_error(std::string("Lua prelude: ") + lua_tostring(L, -1));
  lua_pushcfunction(L, LogErrorFn);
  std::string err;
  // The prelude chunk gets LogErrorFn as its one argument and returns one table, whose fields are
  // the functions referenced below.
  if (!ProtectedCall(L, 1, 1, &err)) throw std::runtime_error("Lua prelude: " + err);
  int internal = lua_gettop(L);
  // luaL_ref pops the value it stores, so the prelude's table stays at `internal` throughout.
  auto refField = [&](const char* k) {
    lua_getfield(L, internal, k);
    return luaL_ref(L, LUA_REGISTRYINDEX);
  };
  OpenFastPaths(L, internal);
  shared_->makeIndexFn = refField("make_index");
  shared_->makeLeafFn = refField("make_leaf");
  shared_->makeFieldFn = refField("make_field");
  shared_->makeNewIndexFn = refField("make_newindex");
  shared_->makeClassIndexFn = refField("make_class_index");
  shared_->callMethodFn = refField("callmethod");
  shared_->getFn = refField("get");
  shared_->updateFn = refField("update");
  shared_->lateUpdateFn = refField("late_update");
  shared_->fixedUpdateFn = refField("fixed_update");
  lua_getfield(L, internal, "value_types");
  // valueMeta runs parallel to reflect::ValueTypes(): index i must mean the same type in both.
  for (size_t i = 0; i < reflect::kValueTypeCount; ++i) {
    lua_getfield(L, -1, reflect::ValueTypes()[i].name);
    shared_->valueMeta[i] = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_settop(L, 0);
  // Protected, because a Lua error raised while binding would otherwise find no handler and end
  // the process through Lua's panic function.
  if (lua_cpcall(
          L, [](lua_State* L) { return OpenBindings(L), 0; }, nullptr) != 0)
    throw std::runtime_error(std::string("Lua bindings: ") + lua_tostring(L, -1));
  OpenClassScripts(L);

  lua_register(L, "print", Print);
  lua_register(L, "loadfile", LoadFile);
  lua_register(L, "dofile", DoFileFn);
  // Scripts come only through the loader: no file or C searchers, no C modules.
  lua_getglobal(L, "package");
  lua_pushstring(L, "");
  lua_setfield(L, -2, "cpath");
  lua_pushstring(L, "");
  lua_setfield(L, -2, "path");
  lua_getfield(L, -1, "loaders");
  // Slot 1, which serves package.preload, is kept. With the four standard searchers, slots 4, 3
  // and 2 are cleared and Searcher takes slot 2, so `require` tries preload and then the loader.
  for (int i = int(lua_objlen(L, -1)); i >= 2; --i) {
    lua_pushnil(L);
    lua_rawseti(L, -2, i);
  }
  lua_pushcfunction(L, Searcher);
  lua_rawseti(L, -2, 2);
  lua_settop(L, 0);

  // FindFile stops at the first match, so a script in a default folder hides one of the same name
  // in the application's folder.
  for (const std::string& d : DefaultDirs()) AddSearchPath(d);
  AddSearchPath(Application::dataPath() + "/Lua");
  AddLiveMachine(L);  // made whole: from here on it is closed by the destructor
}

void LuaState::AddDefaultSearchPath(const std::string& dir) { DefaultDirs().push_back(dir); }

// shared_ is released only after this body, so the allocator's user data outlives lua_close and
// the finalizers it runs.
LuaState::~LuaState() {
  lua_State* L = shared_->L;
  // References held elsewhere see the machine as gone from here on, and must not touch it
  // while it is being closed (finalizers may drop the last of them).
  shared_->L = nullptr;
  shared_->active = nullptr;
  RemoveLiveMachine(L);
  lua_close(L);
}

lua_State* LuaState::L() const { return shared_->L; }

void LuaState::SetFileReader(FileReader reader) { reader_ = std::move(reader); }

// Trailing slashes are dropped, so "scripts//" gives "scripts/?.lua". Folders added with `first`
// end up in reverse order, the latest in front.
void LuaState::AddSearchPath(const std::string& dir, bool first) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  searchPaths_.insert(first ? searchPaths_.begin() : searchPaths_.end(), d + "/?.lua");
}

// Takes the name with or without ".lua", as the pattern supplies the ending: "Logic/Game.lua"
// under "data/?.lua" becomes "data/Logic/Game.lua".
std::optional<std::string> LuaState::FindFile(const std::string& fileName) const {
  if (fileName.empty()) return std::nullopt;
  std::string name = fileName;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0)
    name.resize(name.size() - 4);
  for (const std::string& pattern : searchPaths_) {
    std::string path;
    for (char c : pattern) {
      if (c == '?')
        path += name;
      else
        path += c;
    }
    // With an error code a path that cannot be examined raises no exception; it counts as no match
    // and the next pattern is tried.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> LuaState::ReadFile(const std::string& fileName) const {
  // A replaced reader is the only source: it gets the name unchanged, and its "nothing" does not
  // fall back to the search paths.
  if (reader_) return reader_(fileName);
  std::optional<std::string> path = FindFile(fileName);
  if (!path) {
    Log::Error("script not found: " + fileName);
    return std::nullopt;
  }
  Result<std::string> bytes = ReadFileBytes(*path);
  return bytes ? std::move(*bytes) : std::string();
}

namespace {
// One observer for the whole process, whichever machine fails. Being a function's static, it
// exists by the time anyone sets or reads it.
std::function<void(const std::string&)>& EntryFailureObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

void ReportEntryFailure(const std::string& what) {
  if (EntryFailureObserver()) EntryFailureObserver()(what);
}

}  // namespace

// Names are compared as given, in order of first load; "Logic/Game" and "Logic/Game.lua" would be
// two entries.
void LuaState::NoteScriptLoaded(const std::string& name) {
  // A handful of scripts, loaded once each: a scan is cheaper than a tree.
  if (std::find(scriptsLoaded_.begin(), scriptsLoaded_.end(), name) == scriptsLoaded_.end())
    scriptsLoaded_.push_back(name);
}

bool LuaState::DoFile(const std::string& fileName) {
  lua_State* L = shared_->L;
  int top = lua_gettop(L);
  if (LoadThroughLoader(L, fileName) != 1) {
    // The loader has said why; a syntax error is reported here.
    const char* m = lua_tostring(L, -1);
    if (m && std::string_view(m).rfind("cannot load script", 0) != 0) Log::Error(m);
    lua_settop(L, top);
    ReportEntryFailure(fileName);
    return false;
  }
  std::string err;
  // The chunk takes no arguments and its results are dropped.
  bool ok = ProtectedCall(L, 0, 0, &err);
  if (!ok) {
    Log::Error(err);
    ReportEntryFailure(fileName);
  }
  lua_settop(L, top);
  return ok;
}

// Nothing returned means success. Errors are neither logged here nor passed to the entry-failure
// observer; DoString adds only the logging.
std::optional<std::string> LuaState::Run(std::string_view code, const std::string& chunkName) {
  lua_State* L = shared_->L;
  int top = lua_gettop(L);
  if (luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str()) != 0) {
    // Copied before the stack is reset, since Lua may free the string once it is popped.
    std::string m = lua_tostring(L, -1);
    lua_settop(L, top);
    return m;
  }
  std::string err;
  bool ok = ProtectedCall(L, 0, 0, &err);
  lua_settop(L, top);
  if (!ok) return err;
  return std::nullopt;
}

bool LuaState::DoString(std::string_view code, const std::string& chunkName) {
  auto err = Run(code, chunkName);
  if (err) Log::Error(*err);
  return !err;
}

namespace {
// Calls the function under `nargs` arguments on top of the handler at `handler`, logging an
// error, and leaves the stack at `top`.
void FinishCall(lua_State* L, int nargs, int handler, int top, reflect::Value* result,
                std::string_view name) {
  // On either outcome function and arguments are replaced by one value: the result, or what the
  // handler made of the error.
  if (lua_pcall(L, nargs, 1, handler) != 0) {
    const char* m = lua_tostring(L, -1);
    Log::Error(m ? m : "(error without a message)");
    ReportEntryFailure(std::string(name));
  } else if (result) {
    // A result that cannot be converted is logged and leaves `*result` as it was; the call itself
    // still counts as made.
    try {
      *result = ToValue(L, -1);
    } catch (const std::exception& e) {
      Log::Error(e.what());
    }
  }
  lua_settop(L, top);
}

// CallFunction and Call run this before touching the stack, so a refused caller leaves the machine
// as it was.
void EnterFromCpp() {
  if (!MainThreadQueue::IsMainThread())
    throw std::logic_error("the Lua machine was entered off the main thread");
  if (binding::LeafCallActive()) binding::RefuseLeafReentry();
}

// Numbers are most arguments; they need none of the general conversion's checks.
void PushArgument(lua_State* L, const reflect::Value& a) {
  // Lua numbers are doubles: integers are exact up to 2^53 (9007199254740992) and rounded beyond.
  if (auto* i = a.As<int64_t>())
    lua_pushnumber(L, double(*i));
  else if (auto* d = a.As<double>())
    lua_pushnumber(L, *d);
  else
    PushValue(L, a);
}
}  // namespace

void LuaState::OnEntryFailure(std::function<void(const std::string&)> observer) {
  EntryFailureObserver() = std::move(observer);
}

// True means that a function was found and called, even if it then raised. The handler goes on the
// stack first and stays beneath the function and its arguments until FinishCall is done.
bool LuaState::CallFunction(std::string_view dottedName, std::span<const reflect::Value> args,
                            reflect::Value* result) {
  EnterFromCpp();
  lua_State* L = shared_->L;
  int top = lua_gettop(L);
  int handler = PushHandler(L);
  if (!PushDotted(L, dottedName)) {
    lua_settop(L, top);
    return false;
  }
  lua_checkstack(L, int(args.size()) + 4);
  // Converting an argument may throw; the half-built call is removed before the exception goes on.
  try {
    for (const reflect::Value& a : args) PushArgument(L, a);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
  FinishCall(L, int(args.size()), handler, top, result, dottedName);
  return true;
}

// The reference is given back only to an open machine with the serial it came from; a closed
// machine took its registry with it.
LuaState::FunctionRef::~FunctionRef() {
  auto machine = machine_.lock();
  if (machine && machine->L && machine->serial == serial_)
    luaL_unref(machine->L, LUA_REGISTRYINDEX, fn_);
}

bool LuaState::Call(FunctionRef& fn, std::initializer_list<Arg> args, reflect::Value* result) {
  EnterFromCpp();
  lua_State* L = shared_->L;
  int top = lua_gettop(L);
  int handler = PushHandler(L);
  // A new FunctionRef holds serial 0, which no machine has, so its first call goes to the look-up.
  if (fn.serial_ == shared_->serial) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn.fn_);
  } else {
    if (!PushDotted(L, fn.name_)) {
      lua_settop(L, top);
      return false;
    }
    // Only after the new look-up succeeds is the old reference given up, so a failed call leaves
    // `fn` unchanged.
    auto old = fn.machine_.lock();
    if (old && old->L && old->serial == fn.serial_) luaL_unref(old->L, LUA_REGISTRYINDEX, fn.fn_);
    // luaL_ref pops what it stores; the copy leaves the function itself in place for the call.
    lua_pushvalue(L, -1);
    fn.fn_ = luaL_ref(L, LUA_REGISTRYINDEX);
    fn.machine_ = shared_->weak;
    fn.serial_ = shared_->serial;
  }
  lua_checkstack(L, int(args.size()) + 4);
  try {
    // An Arg only points at bytes and values, which must therefore outlive this call; Lua makes
    // its own copy of the bytes.
    for (const Arg& a : args) {
      switch (a.kind) {
        case Arg::Kind::Number: lua_pushnumber(L, a.number); break;
        case Arg::Kind::Boolean: lua_pushboolean(L, a.number != 0); break;
        case Arg::Kind::Bytes: lua_pushlstring(L, a.data, a.size); break;
        case Arg::Kind::Value: PushArgument(L, *a.value); break;
      }
    }
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
  FinishCall(L, int(args.size()), handler, top, result, fn.name_);
  return true;
}

// The callable holds the machine weakly, so keeping it does not keep the machine open.
reflect::CallablePtr LuaState::GetFunction(std::string_view dottedName) {
  lua_State* L = shared_->L;
  if (!PushDotted(L, dottedName)) return nullptr;
  return std::make_shared<LuaFunction>(shared_, luaL_ref(L, LUA_REGISTRYINDEX));
}

namespace {
// Runs a prelude function each frame. An error is logged and goes no further: the observer is not
// told, and the next frame calls again.
void CallRef(lua_State* L, int ref, std::initializer_list<double> args) {
  if (!L || ref == LUA_NOREF) return;
  int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  for (double a : args) lua_pushnumber(L, a);
  std::string err;
  if (!ProtectedCall(L, int(args.size()), 0, &err)) Log::Error(err);
  lua_settop(L, top);
}
}  // namespace

void LuaState::Update(float dt, float unscaled) {
  CallRef(shared_->L, shared_->updateFn, {dt, unscaled});
}
void LuaState::LateUpdate() { CallRef(shared_->L, shared_->lateUpdateFn, {}); }
void LuaState::FixedUpdate(float dt) { CallRef(shared_->L, shared_->fixedUpdateFn, {dt}); }

void LuaState::Collect() { lua_gc(shared_->L, LUA_GCCOLLECT, 0); }

// Whole kilobytes; Lua reports the remaining bytes separately.
int LuaState::MemoryKB() const { return lua_gc(shared_->L, LUA_GCCOUNT, 0); }

}  // namespace engine::lua
