// The Lua machine: LuaJIT with the native modules ("pb", "struct", "lpeg", "bit", "cjson",
// "cjson.safe"), the classes of the type registry bound into it, the value-type and
// per-frame prelude, and a replaceable file loader that every script load goes through.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect/Value.h"

struct lua_State;

namespace engine::lua {

struct StateShared;

class LuaState {
 public:
  // Where a script's bytes come from: given a script name with "/" separators
  // ("Logic/Game"), the bytes or nothing.
  using FileReader = std::function<std::optional<std::string>(const std::string& fileName)>;

  // How scripts reach registered members: members whose signatures allow it are called
  // straight from compiled code (Fast, what the player runs); GeneralOnly sends every call
  // through the general path, the reference the fast one is checked against.
  enum class Calls { Fast, GeneralOnly };
  explicit LuaState(Calls calls = Calls::Fast);
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* L() const;

  // Marks the machine started; scripts are expected to run only after this.
  void Start() { started_ = true; }
  bool started() const { return started_; }

  // Replaces the loader (null restores the default search-path look-up).
  void SetFileReader(FileReader reader);
  // Search-path patterns tried by the default loader, "?" standing for the script name.
  const std::vector<std::string>& searchPaths() const { return searchPaths_; }
  // Adds "DIR/?.lua" at the end of the list, or at its start.
  void AddSearchPath(const std::string& dir, bool first = false);
  // Folders every machine made from now on searches first (the player's --lua-path); after
  // them comes the application's Lua folder.
  static void AddDefaultSearchPath(const std::string& dir);
  // The first search-path pattern that names an existing file, or nothing.
  std::optional<std::string> FindFile(const std::string& fileName) const;
  // Bytes of a script through the current loader.
  std::optional<std::string> ReadFile(const std::string& fileName) const;

  // Called with the script's or the function's name after DoFile fails, or after a function
  // that C++ calls by name (CallFunction, Call) raises, once the error is logged: the
  // player's --strict ends the run there. Null: nothing more than the log line.
  static void OnEntryFailure(std::function<void(const std::string&)> observer);
  // Runs a script through the loader. Errors are logged with their traceback; false then.
  bool DoFile(const std::string& fileName);
  // Runs code from memory; the error text (with traceback) is returned on failure.
  std::optional<std::string> Run(std::string_view code, const std::string& chunkName);
  bool DoString(std::string_view code, const std::string& chunkName = "=chunk");

  // Looks a function up by its dotted global name ("Game.OnInitOK"); false when there is
  // none. A call that raises is logged with its traceback.
  bool CallFunction(std::string_view dottedName, std::span<const reflect::Value> args = {},
                    reflect::Value* result = nullptr);
  // The function as a callable (null when there is none).
  reflect::CallablePtr GetFunction(std::string_view dottedName);

  // A dotted name called often from C++, resolved once per machine: the first call that finds
  // a function under the name (raw look-ups, as CallFunction makes) keeps it, and later calls
  // in that machine go straight to it. Until one is found each call looks again, so a name
  // defined later is found then; once found, a function assigned to the name afterwards is
  // not seen (CallFunction is for names that change). A reference may outlive machines and
  // serve one after another: used with a machine it did not resolve in (Restart makes a new
  // machine; a reloaded state is a new machine), it resolves there afresh and lets go of the
  // old one's function.
  class FunctionRef {
   public:
    explicit FunctionRef(std::string dottedName) : name_(std::move(dottedName)) {}
    ~FunctionRef();
    FunctionRef(const FunctionRef&) = delete;
    FunctionRef& operator=(const FunctionRef&) = delete;
    const std::string& name() const { return name_; }

   private:
    friend class LuaState;
    std::string name_;
    std::weak_ptr<StateShared> machine_;
    uint64_t serial_ = 0;  // of the machine `fn_` lives in; 0: none
    int fn_ = -1;          // registry reference of the function found there
  };
  // One argument of a call by reference: a number, a boolean, bytes (made a Lua string
  // straight from the caller's memory) or any registry value.
  struct Arg {
    enum class Kind { Number, Boolean, Bytes, Value };
    Arg(double v) : kind(Kind::Number), number(v) {}
    Arg(int64_t v) : kind(Kind::Number), number(double(v)) {}
    Arg(int32_t v) : kind(Kind::Number), number(v) {}
    Arg(bool v) : kind(Kind::Boolean), number(v ? 1 : 0) {}
    Arg(std::span<const uint8_t> bytes)
        : kind(Kind::Bytes),
          data(reinterpret_cast<const char*>(bytes.data())),
          size(bytes.size()) {}
    Arg(const reflect::Value& v) : kind(Kind::Value), value(&v) {}
    Kind kind;
    double number = 0;
    const char* data = nullptr;
    size_t size = 0;
    const reflect::Value* value = nullptr;
  };
  // As CallFunction: false when the name finds no function, a call that raises is logged.
  bool Call(FunctionRef& fn, std::initializer_list<Arg> args = {},
            reflect::Value* result = nullptr);

  // The per-frame driver's entry points.
  void Update(float deltaTime, float unscaledDeltaTime);
  void LateUpdate();
  void FixedUpdate(float fixedDeltaTime);

  void Collect();
  // Memory in use, in kilobytes.
  int MemoryKB() const;

  const std::shared_ptr<StateShared>& shared() const { return shared_; }

  // Every script loaded through the loader so far, by the loader's name ("Logic/Game"), so a
  // development reload knows which changed scripts the game has run.
  const std::vector<std::string>& scriptsLoaded() const { return scriptsLoaded_; }
  void NoteScriptLoaded(const std::string& name);

 private:
  friend struct StateShared;
  std::shared_ptr<StateShared> shared_;
  FileReader reader_;
  std::vector<std::string> searchPaths_;
  std::vector<std::string> scriptsLoaded_;
  bool started_ = false;
};

}  // namespace engine::lua
