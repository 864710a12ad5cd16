/*
 * Answers questions about registered types by walking the base chain each TypeInfo links to, and
 * keeps the registry those types are added to. Member lookups start at the most derived type, so
 * nearer declarations win over inherited ones. A plain class's instance pointer must then be moved
 * to the declaring type, which SelfFor does through CastTo before a member is used. The rest
 * names, prints, compares and converts dynamic values. Registration problems go to the innermost
 * living ProblemCollector, or to the registry when none lives.
 */
#include "engine/reflect/TypeInfo.h"

#include <algorithm>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Convert.h"

namespace engine::reflect {

std::string TypeRef::Name() const {
  switch (kind) {
    case Kind::Void: return "void";
    case Kind::Any: return "any";
    case Kind::Bool: return "boolean";
    case Kind::Int: return "int";
    case Kind::Int64: return "long";
    case Kind::Float: return "float";
    case Kind::Double: return "double";
    case Kind::String: return "string";
    case Kind::Bytes: return "bytes";
    case Kind::Vector2: return "Vector2";
    case Kind::Vector3: return "Vector3";
    case Kind::Vector4: return "Vector4";
    case Kind::Color: return "Color";
    case Kind::Rect: return "Rect";
    case Kind::Quaternion: return "Quaternion";
    case Kind::Enum:
    case Kind::Object: return type ? type->QualifiedName() : "object";
    // Recurses into the element, so a list of int lists reads "list<list<int>>"; a missing element
    // type reads as "any".
    case Kind::List: return "list<" + (element ? element->Name() : "any") + ">";
    case Kind::Map: return "map<string," + (element ? element->Name() : "any") + ">";
    case Kind::Function: return "function";
  }
  return "?";
}

// A default as a script would write it.
std::string DefaultText(const Value& v) {
  if (v.IsNil()) return "nil";
  // As returns a pointer that is null for another kind, so this tests the kind held and a stored
  // false still prints "false".
  if (auto b = v.As<bool>()) return *b ? "true" : "false";
  if (auto i = v.As<int64_t>()) return std::to_string(*i);
  if (auto d = v.As<double>()) {
    // to_string gives six decimals: 0.5 becomes "0.500000" and is cut to "0.5". The decimal point
    // stops the loop, so 100.0 is cut to "100." and keeps its whole part.
    std::string t = std::to_string(*d);
    while (t.size() > 1 && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
  }
  if (auto s = v.As<std::string>()) return "\"" + *s + "\"";
  return v.KindName();
}

std::string MethodInfo::Signature() const {
  std::string s = name + "(";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) s += ", ";
    if (i < paramInfo.size()) {
      const Param& p = paramInfo[i];
      std::string one = params[i].Name() + " " + p.name;
      if (p.defaultValue) one = "[" + one + " = " + DefaultText(*p.defaultValue) + "]";
      s += one;
    } else {
      s += params[i].Name();
    }
  }
  return s + ")";
}

// Returns a pointer so that a missing name (null) differs from an enumerator whose value is 0. It
// points into `values` and lasts only until that vector changes.
const int64_t* EnumInfo::ValueOf(std::string_view n) const {
  for (const auto& [name, x] : values)
    if (name == n) return &x;
  return nullptr;
}

// A nested type takes its prefix from the outer type, and its own luaModule is ignored. The module
// therefore comes from the outermost type alone.
std::string TypeInfo::QualifiedName() const {
  if (outer) return outer->QualifiedName() + "." + name;
  return luaModule.empty() ? name : luaModule + "." + name;
}

// Types are compared by address, which works because TypeOf keeps one TypeInfo per C++ type. A
// type counts as being itself.
bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

// The owner returned is the type that declares the field, not the one the search began at; SelfFor
// needs it to cast the instance.
FieldLookup TypeInfo::FindField(std::string_view fieldName) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const FieldInfo& f : t->fields)
      if (f.name == fieldName) return {&f, t};
  return {};
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
  std::vector<const FieldInfo*> out;
  // The chain was gathered nearest first, so it is read backwards to put bases first. A field
  // declared again in a derived class appears twice, the base's entry earlier.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const FieldInfo& f : (*it)->fields) out.push_back(&f);
  return out;
}

std::vector<const MethodInfo*> TypeInfo::FindMethods(std::string_view methodName) const {
  std::vector<const MethodInfo*> out;
  for (const TypeInfo* t = this; t; t = t->base) {
    for (const MethodInfo& m : t->methods)
      if (m.name == methodName) out.push_back(&m);
    if (!out.empty()) break;  // a class's own overloads hide its bases'
  }
  return out;
}

// Applies one toBase step per level, since a base part may lie at a different address than the
// whole object. For C deriving from B deriving from A, casting C to A runs C's toBase and then
// B's. A level without toBase leaves the pointer as it is, and a target outside the chain yields
// null.
void* TypeInfo::CastTo(void* self, const TypeInfo& target) const {
  const TypeInfo* t = this;
  while (t && t != &target) {
    if (t->toBase) self = t->toBase(self);
    t = t->base;
  }
  return t ? self : nullptr;
}

namespace {
// Top of a stack of collectors linked through outer_; null when none lives.
ProblemCollector* gCollector = nullptr;
}  // namespace

// The destructor puts back the collector saved here, so collectors must be destroyed in the
// reverse order of their creation, as scoped locals are.
ProblemCollector::ProblemCollector() : outer_(gCollector) { gCollector = this; }
ProblemCollector::~ProblemCollector() { gCollector = outer_; }

namespace detail {
void AddRegistrationProblem(std::string problem) {
  if (gCollector)
    gCollector->problems_.push_back(std::move(problem));
  else
    Registry::Instance().AddProblem(std::move(problem));
}
}  // namespace detail

Registry& Registry::Instance() {
  // Built on first use, so code running during static initialisation can already add types.
  static Registry r;
  return r;
}

void Registry::Add(TypeInfo& type) {
  type.registered = true;
  // Adding a type again keeps its single entry and its place. Only the address is stored, so the
  // TypeInfo must outlive its use through the registry.
  if (std::find(types_.begin(), types_.end(), &type) == types_.end()) types_.push_back(&type);
}

// Plain names are tried across all types before any qualified name. When two modules each have a
// "Util", the plain name finds the one added first, and "LuaFramework.Util" picks out the other in
// the second pass.
const TypeInfo* Registry::Find(std::string_view name) const {
  for (const TypeInfo* t : types_)
    if (t->name == name) return t;
  for (const TypeInfo* t : types_)
    if (t->QualifiedName() == name) return t;
  return nullptr;
}

// ---- values

void* ObjectRef::Get() const {
  if (shared) return shared.get();
  return object.Get();
}

// Gives the pointer a member of `owner` expects. An engine object that is gone throws, while a
// plain instance whose type is unknown or does not derive from `owner` yields null, which callers
// must handle.
void* SelfFor(const ObjectRef& ref, const TypeInfo& owner) {
  void* p = ref.Get();
  if (!p) {
    if (ref.IsEngineObject()) throw DestroyedObjectError();
    return nullptr;
  }
  if (ref.IsEngineObject()) return p;  // engine members cast from Object* themselves
  return ref.type ? ref.type->CastTo(p, owner) : nullptr;
}

std::string Value::KindName() const {
  // The numbers are positions in Value::Storage, so a change to the order of its alternatives must
  // be repeated here.
  switch (v_.index()) {
    case 0: return "nil";
    case 1: return "boolean";
    case 2: return "integer";
    case 3: return "number";
    case 4: return "string";
    case 5: return "bytes";
    case 6: return "Vector2";
    case 7: return "Vector3";
    case 8: return "Vector4";
    case 9: return "Color";
    case 10: return "Rect";
    case 11: return "Quaternion";
    case 12: {
      const ObjectRef& r = std::get<ObjectRef>(v_);
      if (r.IsEngineObject() && !r.Get()) return "destroyed object";
      return r.type ? r.type->QualifiedName() : "object";
    }
    case 13: return "list";
    case 14: return "table";
    case 15: return "function";
  }
  return "?";
}

// Integers and doubles compare by value, so 1 equals 1.0; otherwise values of different kinds are
// unequal, even a string and a Bytes with the same content.
bool Value::operator==(const Value& o) const {
  if (IsNumber() && o.IsNumber()) return AsNumber() == o.AsNumber();
  if (v_.index() != o.v_.index()) return false;
  // Lists and maps are held by shared_ptr, which would compare addresses; looking through the
  // pointers compares their contents instead.
  if (auto l = List()) return *l == *o.List();
  if (auto m = Map()) return *m == *o.Map();
  // Callables end here and are equal only when they are the same object; SameAs is not consulted.
  return v_ == o.v_;
}

void ThrowKind(const TypeRef& expected, const Value& got) {
  throw ArgumentError(expected.Name() + " expected, got " + got.KindName());
}

std::string Convert<std::string>::From(const Value& v) {
  if (auto s = v.As<std::string>()) return *s;
  if (auto b = v.As<Bytes>()) return b->data;
  // Integers are printed apart from doubles to keep every digit, which the 14 significant digits
  // below would not.
  if (auto i = v.As<int64_t>()) return std::to_string(*i);
  if (auto d = v.As<double>()) {
    char buf[32];
    // Whole doubles print without a decimal point, 3.0 as "3". The longest result, with sign,
    // point and exponent, fits well within the buffer.
    std::snprintf(buf, sizeof buf, "%.14g", *d);
    return buf;
  }
  ThrowKind(Type(), v);
}

// Takes text as raw bytes but, unlike the string conversion, refuses numbers.
Bytes Convert<Bytes>::From(const Value& v) {
  if (auto b = v.As<Bytes>()) return *b;
  if (auto s = v.As<std::string>()) return Bytes{*s};
  ThrowKind(Type(), v);
}

namespace detail {
void AddComponentFactory(TypeInfo& t, std::function<std::unique_ptr<Component>()> make) {
  t.newComponent = std::move(make);
}
}  // namespace detail

}  // namespace engine::reflect
