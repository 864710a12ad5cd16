// The type registry: one table per class naming its fields, properties, methods, enums and
// base. Layout loading, object copying, the script binding and the API dump all read it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect/Value.h"

namespace engine {
class Object;
class GameObject;
class Component;
}  // namespace engine

namespace engine::reflect {

// What a member or parameter holds.
enum class Kind {
  Void,
  Any,
  Bool,
  Int,
  Int64,
  Float,
  Double,
  String,
  Bytes,
  Vector2,
  Vector3,
  Vector4,
  Color,
  Rect,
  Quaternion,
  Enum,
  Object,
  List,
  Map,
  Function
};

struct TypeRef {
  TypeRef(Kind k = Kind::Void, const TypeInfo* t = nullptr,
          std::shared_ptr<const TypeRef> e = nullptr)
      : kind(k), type(t), element(std::move(e)) {}
  Kind kind = Kind::Void;
  const TypeInfo* type = nullptr;          // Enum, Object: the registered type
  std::shared_ptr<const TypeRef> element;  // List: element type; Map: value type
  // Function: the result first, then the arguments a callback is called with; null when the
  // shape is not known (a bare Callable).
  std::shared_ptr<const std::vector<TypeRef>> signature;
  // Function: names for those arguments, when the registration gave them (docs only).
  std::shared_ptr<const std::vector<std::string>> argNames;
  // Nil is a value of its own here (std::optional): a variable that reads as nil takes nil.
  bool nilable = false;
  std::string Name() const;  // "int", "string", "GameObject", "list<int>"...
};

enum class Access : uint8_t { None = 0, Read = 1, Write = 2, ReadWrite = 3 };
constexpr bool CanRead(Access a) { return (uint8_t(a) & 1) != 0; }
constexpr bool CanWrite(Access a) { return (uint8_t(a) & 2) != 0; }

// Which users see a member.
enum MemberFlags : uint32_t {
  kScript = 1u << 0,      // visible to scripts with its Access
  kSerialized = 1u << 1,  // set from layouts and copied by Instantiate
  kStatic = 1u << 2,
  kConstant = 1u << 3,  // never changes at run time
  // The member's body may run script code (listeners, script callbacks, the enable/disable or
  // destroy handlers of script components) or wait: scripts always reach it through the
  // general path, never through the FFI (see reflect/Bind.h, "Which calls are fast").
  kReachesScripts = 1u << 4,
  // Only writing the variable may run script code: reads may still take the FFI.
  kSetterReachesScripts = 1u << 5,
};

using Getter = std::function<Value(void* self)>;

// A call without registry values, made for members whose parameters and result are numbers,
// booleans, enumerations, value types, engine objects and text: the script binding's fast
// path. Arguments arrive as doubles, value types one double per field ("lanes"), an object as
// its pointer's bytes, text as its address's bytes and its length; a number or boolean result
// is returned, a value type's fields are written to `out` (0 returned). `fn` holds the
// function, member pointer or captureless callable the thunk was made for.
struct FastCall {
  using Thunk = double (*)(const void* fn, void* self, const double* args, double* out);
  static constexpr size_t kMaxArgLanes = 8;
  static constexpr size_t kMaxResultLanes = 4;
  Thunk thunk = nullptr;
  alignas(16) unsigned char fn[16] = {};
  explicit operator bool() const { return thunk != nullptr; }
};
using Setter = std::function<void(void* self, const Value& v)>;

struct FieldInfo {
  std::string name;
  TypeRef type;
  Access scriptAccess = Access::ReadWrite;
  uint32_t flags = 0;
  Getter get;               // null when not readable at all
  Setter set;               // null when not writable at all
  FastCall fastGet;         // set when the value has lanes (see FastCall) and is readable
  FastCall fastSet;         // the same for writing; args[0..] are the value's lanes
  std::string description;  // one line for the docs, "" when none was given
  bool IsStatic() const { return flags & kStatic; }
};

// A parameter as the header declares it: its name and, for an optional one, the value a
// caller who leaves it out gets. Written in a registration as "name" or {"name", default}:
//   .Method("LoadPrefab", &ResourceManager::LoadPrefab, {"abName", "assetNames", {"func",
//   nullptr}})
// A list of one optional parameter needs its own braces: {{"func", nullptr}}.
struct Param {
  Param(const char* n) : name(n) {}
  Param(std::string n) : name(std::move(n)) {}
  Param(const char* n, Value dflt) : name(n), defaultValue(std::move(dflt)) {}
  Param(std::nullptr_t) = delete;  // {"f", nullptr} meant {{"f", nullptr}}
  std::string name;
  std::optional<Value> defaultValue;
  bool IsOptional() const { return defaultValue.has_value(); }
};

// A default as a script would write it: nil, true, 3, 0.5, "text".
std::string DefaultText(const Value& v);

using Invoker = std::function<Value(void* self, std::span<const Value> args)>;

struct MethodInfo {
  std::string name;
  bool isStatic = false;
  std::vector<TypeRef> params;
  // Names and defaults, one per entry of `params` once the registration named them (empty
  // when it did not). Parameters with a default come last.
  std::vector<Param> paramInfo;
  size_t requiredParams = 0;  // trailing parameters past this may be omitted
  TypeRef result;
  Invoker invoke;
  FastCall fast;  // set when every parameter and the result have lanes (see FastCall)
  uint32_t flags = kScript;
  std::string description;  // one line for the docs, "" when none was given
  // "GetManager(string name)", optional parameters as "[int count = 1]"; types only when the
  // registration named no parameters.
  std::string Signature() const;
  // The default of parameter i, null when it has none.
  const Value* DefaultOf(size_t i) const {
    return i < paramInfo.size() && paramInfo[i].defaultValue ? &*paramInfo[i].defaultValue
                                                             : nullptr;
  }
};

struct EnumInfo {
  std::vector<std::pair<std::string, int64_t>> values;
  const int64_t* ValueOf(std::string_view name) const;
};

enum class TypeKind { Component, EngineObject, Class, Static, Enum };

// A field and the class that declares it: its getter and setter expect a pointer to that
// class, which a plain class's instance pointer must be cast to first.
struct FieldLookup {
  const FieldInfo* field = nullptr;
  const TypeInfo* owner = nullptr;
  operator const FieldInfo*() const { return field; }  // for callers that need only the field
  const FieldInfo* operator->() const { return field; }
};

class TypeInfo {
 public:
  std::string name;                 // "Transform", "VersionConfig"
  std::string luaModule;            // "LuaFramework", "VersionSpace" or "" for the top level
  const TypeInfo* outer = nullptr;  // for nested types ("IRawImage.RawSize")
  const TypeInfo* base = nullptr;
  TypeKind kind = TypeKind::Class;
  bool registered = false;
  bool scriptVisible = true;
  std::string description;  // one line for the docs
  // The source file of the registration that named the type (its first one), so checks can
  // tell the shell's own classes from the engine's.
  std::string registeredIn;

  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;  // overloads share a name
  std::vector<MethodInfo> constructors;
  EnumInfo enumInfo;

  // Components: a new, not yet attached instance.
  std::function<std::unique_ptr<Component>()> newComponent;
  // Plain classes: a default-constructed instance.
  std::function<std::shared_ptr<void>()> create;
  // Converts a pointer to this type into a pointer to its base (plain classes).
  void* (*toBase)(void*) = nullptr;

  // The name scripts and docs use: "LuaFramework.Util", "IRawImage.RawSize", "GameObject".
  std::string QualifiedName() const;
  bool IsA(const TypeInfo& other) const;
  // Looks a field up here and in the bases (nearest first); empty when there is none.
  FieldLookup FindField(std::string_view fieldName) const;
  // All fields, bases first, in declaration order.
  std::vector<const FieldInfo*> AllFields() const;
  std::vector<const MethodInfo*> FindMethods(std::string_view methodName) const;
  // Converts an instance pointer of this type to one of `target`, a base of this type.
  void* CastTo(void* self, const TypeInfo& target) const;
};

// Every registered type, by qualified name and by plain name.
class Registry {
 public:
  static Registry& Instance();
  void Add(TypeInfo& type);
  // Finds by plain name ("Main") or qualified name ("LuaFramework.Util").
  const TypeInfo* Find(std::string_view name) const;
  const std::vector<TypeInfo*>& Types() const { return types_; }
  // What registrations got wrong (parameter names that do not fit their function, defaults
  // of the wrong kind, modifiers in the wrong place): empty when all is well. Programs check
  // it at start-up.
  const std::vector<std::string>& Problems() const { return problems_; }
  void AddProblem(std::string p) { problems_.push_back(std::move(p)); }

 private:
  std::vector<TypeInfo*> types_;
  std::vector<std::string> problems_;
};

namespace detail {
// Records a problem found while registering (a parameter list that does not fit its
// function, a default of the wrong kind, a modifier in the wrong place).
void AddRegistrationProblem(std::string problem);
}  // namespace detail

// While one lives, registration problems go to it instead of the registry: tests of the
// checks make faulty registrations without leaving the program's registry at fault. Nests;
// registering happens on one thread.
class ProblemCollector {
 public:
  ProblemCollector();
  ~ProblemCollector();
  ProblemCollector(const ProblemCollector&) = delete;
  ProblemCollector& operator=(const ProblemCollector&) = delete;
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  friend void detail::AddRegistrationProblem(std::string problem);
  ProblemCollector* outer_;
  std::vector<std::string> problems_;
};

// The one TypeInfo object of a C++ type (filled by its registration).
template <class T>
TypeInfo& TypeOf() {
  static TypeInfo info;
  return info;
}

}  // namespace engine::reflect
