/*
 * Turns the type registry into documents: Markdown in one text or in pages per module, Lua
 * annotations for editors, and a JSON schema for layouts, plus a list of what lacks names or
 * descriptions. The Markdown and Lua dumps walk the script-visible types in name order and add the
 * sections declared through DeclareScriptGlobals, which must therefore run before a dump. The
 * schema starts from registered components instead, building a small JSON tree whose shared
 * definitions are gathered while fields are visited and written out at the end.
 */
#include "engine/reflect/ApiDump.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "engine/reflect/TypeInfo.h"
#include "engine/reflect/ValueTypes.h"

namespace engine::reflect {

namespace {

// A local static is built on first use, so a declaration made during static initialisation finds
// the list ready.
std::vector<ScriptDeclarations>& Declarations() {
  static std::vector<ScriptDeclarations> d;
  return d;
}

// Sorts a copy by title so the output does not hang on the order of declaration; sections with
// equal titles keep that order.
std::vector<ScriptDeclarations> SortedDeclarations() {
  std::vector<ScriptDeclarations> out = Declarations();
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.title < b.title; });
  return out;
}

std::vector<const TypeInfo*> VisibleTypes() {
  std::vector<const TypeInfo*> out;
  for (const TypeInfo* t : Registry::Instance().Types())
    if (t->scriptVisible) out.push_back(t);
  // Sorted by qualified name so that a dump stays the same when types register in another order.
  std::sort(out.begin(), out.end(), [](const TypeInfo* a, const TypeInfo* b) {
    return a->QualifiedName() < b->QualifiedName();
  });
  return out;
}

// A type the dumps declare: anything else is named by the nearest thing they do declare.
bool Declared(const TypeInfo* t) { return t && t->registered && t->scriptVisible; }

const char* AccessText(Access a) {
  switch (a) {
    case Access::Read: return "r";
    case Access::Write: return "w";
    case Access::ReadWrite: return "rw";
    case Access::None: return "-";
  }
  // Reached only by a value outside the enumerators.
  return "-";
}

// Decides whether a name can be written bare in Lua or needs the ["name"] form: letters, digits
// and underscores, no leading digit, no keyword.
bool IsLuaName(const std::string& s) {
  static const std::set<std::string> kKeywords = {
      "and",      "break",  "do",   "else", "elseif", "end",  "false", "for",
      "function", "goto",   "if",   "in",   "local",  "nil",  "not",   "or",
      "repeat",   "return", "then", "true", "until",  "while"};
  // The character functions are undefined for negative values, hence the casts to unsigned char
  // here and below.
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return !kKeywords.count(s);
}

std::string LowerFirst(std::string s) {
  size_t upper = 0;  // "UIText" -> "uiText", "GameObject" -> "gameObject"
  while (upper < s.size() && std::isupper(static_cast<unsigned char>(s[upper]))) ++upper;
  // In a run of capitals followed by more text, the last capital begins the next word and is kept.
  // A name that is all capitals, such as "URL", is lowered whole to "url".
  size_t n = upper > 1 && upper < s.size() ? upper - 1 : upper;
  for (size_t i = 0; i < n; ++i) s[i] = char(std::tolower(static_cast<unsigned char>(s[i])));
  return s;
}

// A callback's argument has no name in C++: one from what it holds.
std::string ArgNameFor(const TypeRef& t) {
  switch (t.kind) {
    case Kind::Bool: return "ok";
    case Kind::String: return "text";
    case Kind::Bytes: return "bytes";
    case Kind::List: return "list";
    case Kind::Map: return "map";
    case Kind::Function: return "callback";
    case Kind::Enum:
    // Without a type, an enum argument is called "object" too.
    case Kind::Object: return t.type ? LowerFirst(t.type->name) : "object";
    case Kind::Vector2:
    case Kind::Vector3:
    case Kind::Vector4:
    case Kind::Color:
    case Kind::Rect:
    case Kind::Quaternion: return LowerFirst(ValueTypeOf(t.kind)->name);
    // Numbers of whatever width, and kinds not listed above, share this name; CallbackArgNames
    // numbers them when they repeat.
    default: return "value";
  }
}

// Slot 0 of a signature is the result and the arguments start at 1, so names[i - 1] belongs to
// signature[i]. Without a signature the list is empty.
std::vector<std::string> CallbackArgNames(const TypeRef& t) {
  std::vector<std::string> names;
  if (!t.signature) return names;
  // Registered names are used only when there is exactly one per argument; otherwise all of them
  // are made up, never a mixture.
  if (t.argNames && t.argNames->size() + 1 == t.signature->size()) return *t.argNames;
  std::map<std::string, int> seen;
  // Counted before naming so that the first of several equal names gets a number too: int, float,
  // string become value1, value2, text.
  for (size_t i = 1; i < t.signature->size(); ++i) ++seen[ArgNameFor((*t.signature)[i])];
  std::map<std::string, int> used;
  for (size_t i = 1; i < t.signature->size(); ++i) {
    std::string n = ArgNameFor((*t.signature)[i]);
    if (seen[n] > 1) n += std::to_string(++used[n]);
    names.push_back(n);
  }
  return names;
}

// Recursive over elements and callback signatures. A type that the annotations do not declare
// falls back to a built-in one, integer for enums and any for objects, so that no undefined class
// is named.
std::string LuaType(const TypeRef& t) {
  switch (t.kind) {
    case Kind::Void: return "nil";
    case Kind::Any: return "any";
    case Kind::Bool: return "boolean";
    case Kind::Int:
    case Kind::Int64: return "integer";
    case Kind::Enum: return Declared(t.type) ? t.type->QualifiedName() : "integer";
    case Kind::Float:
    case Kind::Double: return "number";
    case Kind::String:
    case Kind::Bytes: return "string";
    case Kind::Object: return Declared(t.type) ? t.type->QualifiedName() : "any";
    case Kind::List: {
      std::string e = t.element ? LuaType(*t.element) : "any";
      // Without parentheses the [] would bind to the last part only: a list of "fun(value:
      // integer): string" would read as a function returning a list. Tables contain a space and
      // get them as well, which does not change their meaning.
      if (e.find(' ') != std::string::npos || e.find('|') != std::string::npos) e = "(" + e + ")";
      return e + "[]";
    }
    case Kind::Map: return "table<string, " + (t.element ? LuaType(*t.element) : "any") + ">";
    case Kind::Function: {
      if (!t.signature) return "function";
      std::vector<std::string> names = CallbackArgNames(t);
      std::string s = "fun(";
      for (size_t i = 1; i < t.signature->size(); ++i)
        s += (i > 1 ? ", " : "") + names[i - 1] + ": " + LuaType((*t.signature)[i]);
      s += ")";
      const TypeRef& r = (*t.signature)[0];
      // A callback without a result gets no return part, rather than ": nil".
      if (r.kind != Kind::Void) s += ": " + LuaType(r);
      return s;
    }
    default: return t.Name();
  }
}

// The type as the Markdown pages write it: the registry's names, callbacks with their shape.
std::string PageType(const TypeRef& t) {
  // Unlike LuaType, this puts the type before the argument's name. A function without a signature
  // falls through to the registry's name.
  if (t.kind == Kind::Function && t.signature) {
    std::vector<std::string> names = CallbackArgNames(t);
    std::string s = "function(";
    for (size_t i = 1; i < t.signature->size(); ++i)
      s += (i > 1 ? ", " : "") + PageType((*t.signature)[i]) + " " + names[i - 1];
    s += ")";
    const TypeRef& r = (*t.signature)[0];
    if (r.kind != Kind::Void) s += " -> " + PageType(r);
    return s;
  }
  if (t.kind == Kind::List) return "list<" + (t.element ? PageType(*t.element) : "any") + ">";
  return t.Name();
}

// A parameter's name, "p<i>" when the registration named none.
std::string ParamName(const MethodInfo& m, size_t i) {
  // Counted from 1, so an unnamed first parameter is p1.
  return i < m.paramInfo.size() ? m.paramInfo[i].name : "p" + std::to_string(i + 1);
}

std::string PageSignature(const MethodInfo& m) {
  std::string s = m.name + "(";
  for (size_t i = 0; i < m.params.size(); ++i) {
    if (i) s += ", ";
    std::string one = PageType(m.params[i]);
    // Parameters without registered info show their type alone; no made-up name appears on the
    // pages.
    if (i < m.paramInfo.size()) {
      one += " " + m.paramInfo[i].name;
      // Square brackets mark a parameter that may be left out: type T, name layerMask and default
      // -1 read "[T layerMask = -1]".
      if (const Value* d = m.DefaultOf(i)) one = "[" + one + " = " + DefaultText(*d) + "]";
    }
    s += one;
  }
  return s + ")";
}

// " — text" after a member, nothing when it has no description.
std::string DocTail(const std::string& d) { return d.empty() ? "" : " — " + d; }

std::string TypeSection(const TypeInfo* t) {
  std::string out = "\n## " + t->QualifiedName() + "\n\n";
  if (!t->description.empty()) out += t->description + "\n\n";
  if (t->base) out += "Derives from `" + t->base->QualifiedName() + "`.\n\n";
  if (t->kind == TypeKind::Enum) {
    for (const auto& [n, v] : t->enumInfo.values)
      out += "- `" + n + "` = " + std::to_string(v) + "\n";
    // Enums end here: the page lists their values and nothing else.
    return out;
  }
  for (const MethodInfo& c : t->constructors)
    out +=
        "- constructor `" + t->name + "." + PageSignature(c) + "`" + DocTail(c.description) + "\n";
  // Just the type's own field list is walked; the "Derives from" line above points the reader to
  // the base.
  for (const FieldInfo& f : t->fields) {
    if (!(f.flags & kScript)) continue;
    out += std::string("- ") + (f.IsStatic() ? "static " : "") + "`" + f.name +
           "`: " + PageType(f.type) + " (" + AccessText(f.scriptAccess) + ")" +
           DocTail(f.description) + "\n";
  }
  for (const MethodInfo& m : t->methods) {
    if (!(m.flags & kScript)) continue;
    out += std::string("- ") + (m.isStatic ? "static " : "") + "`" + PageSignature(m) + "`";
    // As in callbacks, a method without a result shows no arrow.
    if (m.result.kind != Kind::Void) out += " -> " + PageType(m.result);
    out += DocTail(m.description) + "\n";
  }
  return out;
}

// The value types, which scripts pass as tables of numbers.
std::string ValueTypesSection() {
  std::string out =
      "\n## Value types\n\nPassed as tables of numbers; a field left out reads as "
      "its default.\n\n";
  for (const ValueTypeInfo& v : ValueTypes()) {
    out += std::string("- `") + v.name + "` {";
    for (size_t i = 0; i < v.count; ++i) out += std::string(i ? ", " : "") + v.fields[i];
    out += std::string("}") + DocTail(v.description) + "\n";
  }
  return out;
}

std::string DeclarationSections() {
  std::string out;
  // The added newline keeps the next heading from running into text that does not end in one.
  for (const ScriptDeclarations& d : SortedDeclarations())
    out += "\n## " + d.title + "\n\n" + d.markdown + (d.markdown.ends_with("\n") ? "" : "\n");
  return out;
}

// The Lua module a type is reached through (a nested type's outer type's).
std::string ModuleOf(const TypeInfo* t) {
  while (t->outer) t = t->outer;
  return t->luaModule;
}

// "---@param"s, "---@return" and the parameter list of one method.
struct LuaFunction {
  // LuaMethods uses annotations and args for the first method of a name, and overload, a complete
  // fun(...) type, for the others.
  std::string annotations, args, overload;
};

// The result is passed in rather than read from m, because constructors are shown as returning
// their class. A parameter layerMask of type integer with default -1 gives "---@param layerMask?
// integer # default: -1", "layerMask" in args and "layerMask?: integer" in overload.
LuaFunction LuaFunctionOf(const MethodInfo& m, const TypeRef& result) {
  LuaFunction f;
  std::string overloadArgs;
  for (size_t i = 0; i < m.params.size(); ++i) {
    std::string name = ParamName(m, i);
    const Value* d = m.DefaultOf(i);
    std::string type = LuaType(m.params[i]);
    f.annotations += "---@param " + name + (d ? "?" : "") + " " + type +
                     (d ? " # default: " + DefaultText(*d) : "") + "\n";
    f.args += (i ? ", " : "") + name;
    overloadArgs += (i ? ", " : "") + name + (d ? "?" : "") + ": " + type;
  }
  if (result.kind != Kind::Void) f.annotations += "---@return " + LuaType(result) + "\n";
  f.overload = "fun(" + overloadArgs + ")" +
               (result.kind != Kind::Void ? ": " + LuaType(result) : std::string());
  return f;
}

// Every method of one name (and staticness), first as the function, the others as overloads.
std::string LuaMethods(const std::string& owner, const std::vector<const MethodInfo*>& group,
                       const std::string& name, bool isStatic, const TypeRef* resultOverride) {
  std::string out;
  // The group must not be empty. Its first method supplies the description and the named
  // parameters; descriptions of the others are not written.
  const MethodInfo& first = *group.front();
  if (!first.description.empty()) out += "--- " + first.description + "\n";
  LuaFunction f = LuaFunctionOf(first, resultOverride ? *resultOverride : first.result);
  out += f.annotations;
  for (size_t i = 1; i < group.size(); ++i)
    out += "---@overload " +
           LuaFunctionOf(*group[i], resultOverride ? *resultOverride : group[i]->result).overload +
           "\n";
  // A name Lua cannot write bare is assigned as a table entry instead. The colon form supplies
  // self silently, so the assigned function has to list it: a method "end" with argument a becomes
  // Owner["end"] = function(self, a) end.
  if (IsLuaName(name))
    out += "function " + owner + (isStatic ? "." : ":") + name + "(" + f.args + ") end\n";
  else
    out += owner + "[\"" + name + "\"] = function(" + (isStatic ? "" : "self") +
           (isStatic || f.args.empty() ? "" : ", ") + f.args + ") end\n";
  return out;
}

std::string LuaClass(const TypeInfo* t) {
  std::string q = t->QualifiedName();
  std::string out = "\n";
  if (!t->description.empty()) out += "--- " + t->description + "\n";
  if (t->kind == TypeKind::Enum) {
    out += "---@enum " + q + "\n" + q + " = {\n";
    // Value names follow the same rule as methods: a keyword or odd name goes in brackets and
    // quotes as a key.
    for (const auto& [n, v] : t->enumInfo.values)
      out += "  " + (IsLuaName(n) ? n : "[\"" + n + "\"]") + " = " + std::to_string(v) + ",\n";
    return out + "}\n";
  }
  // A base that the dump does not declare is left out, since the annotation would refer to an
  // unknown class.
  std::string base = t->base && Declared(t->base) ? " : " + t->base->QualifiedName() : "";
  out += "---@class " + q + base + "\n";
  for (const FieldInfo& f : t->fields)
    if (f.flags & kScript)
      out += "---@field " + f.name + " " + LuaType(f.type) + " # " +
             (f.IsStatic() ? "static, " : "") + AccessText(f.scriptAccess) +
             DocTail(f.description) + "\n";
  // The table under the name scripts use, so editors complete LuaFramework.Util.md5.
  out += q + " = {}\n";
  if (!t->constructors.empty()) {
    std::vector<const MethodInfo*> ctors;
    for (const MethodInfo& c : t->constructors) ctors.push_back(&c);
    // Passed as the result of the constructors, so that New is annotated as returning this class.
    TypeRef self(Kind::Object, t);
    out += LuaMethods(q, ctors, "New", true, &self);
  }
  // Overloads share a name; the first registered is the function, the others its overloads.
  std::vector<std::pair<std::string, bool>> order;
  // The map groups but sorts by name, so order separately remembers when each key first came up.
  // Staticness is part of the key because a static and an instance method of one name are written
  // with "." and ":" and cannot be overloads of each other.
  std::map<std::pair<std::string, bool>, std::vector<const MethodInfo*>> groups;
  for (const MethodInfo& m : t->methods) {
    if (!(m.flags & kScript)) continue;
    auto key = std::make_pair(m.name, m.isStatic);
    if (!groups.count(key)) order.push_back(key);
    groups[key].push_back(&m);
  }
  for (const auto& key : order) out += LuaMethods(q, groups[key], key.first, key.second, nullptr);
  return out;
}

// ---- a small JSON writer for the schema: objects keep their insertion order ----

struct Json {
  // k says which of the members below holds the value; the others keep their defaults. A fresh
  // Json is null.
  enum class K { Null, Bool, Number, String, Array, Object } k = K::Null;
  bool b = false;
  double n = 0;
  std::string s;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  static Json Str(std::string v) {
    Json j;
    j.k = K::String;
    j.s = std::move(v);
    return j;
  }
  static Json Num(double v) {
    Json j;
    j.k = K::Number;
    j.n = v;
    return j;
  }
  static Json Bool(bool v) {
    Json j;
    j.k = K::Bool;
    j.b = v;
    return j;
  }
  static Json Arr(std::vector<Json> v = {}) {
    Json j;
    j.k = K::Array;
    j.items = std::move(v);
    return j;
  }
  static Json Obj() {
    Json j;
    j.k = K::Object;
    return j;
  }
  // Setting an existing key replaces its value and keeps its place. The returned reference holds
  // only until another key is added, which may move the members.
  Json& Set(std::string key, Json v) {
    for (auto& [k2, x] : members)
      if (k2 == key) return x = std::move(v);
    members.emplace_back(std::move(key), std::move(v));
    return members.back().second;
  }
};

// Returns the text with its surrounding quotes. Bytes from 0x80 up are copied unchanged, so UTF-8
// text stays as it is.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

bool Scalar(const Json& j) { return j.k != Json::K::Array && j.k != Json::K::Object; }

// Appends j at the current position: the caller has already written the padding or key before it.
// indent is the column of the closing bracket, and children stand two further in.
void Write(const Json& j, std::string& out, int indent) {
  std::string pad(size_t(indent + 2), ' ');
  switch (j.k) {
    case Json::K::Null: out += "null"; return;
    case Json::K::Bool: out += j.b ? "true" : "false"; return;
    case Json::K::Number: {
      char buf[32];
      // Whole numbers come out without a decimal point, so a count of 4 held as a double is
      // written "4".
      std::snprintf(buf, sizeof buf, "%.10g", j.n);
      out += buf;
      return;
    }
    case Json::K::String: out += Quote(j.s); return;
    case Json::K::Array: {
      // Short lists of scalars (enum names, type lists) on one line.
      if (std::all_of(j.items.begin(), j.items.end(), Scalar)) {
        out += "[";
        for (size_t i = 0; i < j.items.size(); ++i) {
          if (i) out += ", ";
          Write(j.items[i], out, indent);
        }
        out += "]";
        return;
      }
      out += "[\n";
      for (size_t i = 0; i < j.items.size(); ++i) {
        out += pad;
        Write(j.items[i], out, indent + 2);
        // The comma depends on the position, because JSON allows none after the last item.
        out += i + 1 < j.items.size() ? ",\n" : "\n";
      }
      out += std::string(size_t(indent), ' ') + "]";
      return;
    }
    case Json::K::Object: {
      if (j.members.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (size_t i = 0; i < j.members.size(); ++i) {
        out += pad + Quote(j.members[i].first) + ": ";
        Write(j.members[i].second, out, indent + 2);
        out += i + 1 < j.members.size() ? ",\n" : "\n";
      }
      out += std::string(size_t(indent), ' ') + "}";
      return;
    }
  }
}

Json TypeList(std::initializer_list<const char*> types) {
  Json a = Json::Arr();
  for (const char* t : types) a.items.push_back(Json::Str(t));
  return a;
}

// One name is written as a string, several as a list: {"string", "null"} gives "type": ["string",
// "null"].
Json Typed(std::initializer_list<const char*> types) {
  Json j = Json::Obj();
  j.Set("type", types.size() == 1 ? Json::Str(*types.begin()) : TypeList(types));
  return j;
}

// The keyword demands that exactly one alternative matches, so those passed in must not overlap; a
// value fitting two of them would be rejected.
Json OneOf(std::vector<Json> alternatives) {
  Json j = Json::Obj();
  j.Set("oneOf", Json::Arr(std::move(alternatives)));
  return j;
}

// Only writes the reference. The definition of that name has to reach the "definitions" object in
// SchemaWriter::Write.
Json Ref(const std::string& definition) {
  Json j = Json::Obj();
  j.Set("$ref", Json::Str("#/definitions/" + definition));
  return j;
}

// A name layouts find the type by: the plain one unless another type took it.
std::string LayoutName(const TypeInfo* t) {
  return Registry::Instance().Find(t->name) == t ? t->name : t->QualifiedName();
}

bool IsSceneObject(const TypeInfo* t) {
  // Fields of these types refer to something in the layout by path instead of holding a value; a
  // null type is not one.
  return t && (t->name == "GameObject" || t->kind == TypeKind::Component);
}

// Builds the layout schema. ValueSchema and FieldsSchema call each other and, as a side effect,
// record the enums and inline classes they meet, so Write has to visit the components before it
// writes those definitions.
class SchemaWriter {
 public:
  // Gives the schema for one field's value. Kinds not handled here get an empty schema, which
  // accepts anything.
  Json ValueSchema(const TypeRef& t) {
    switch (t.kind) {
      case Kind::Bool: return Typed({"boolean"});
      case Kind::Int:
      case Kind::Int64: return Typed({"integer"});
      case Kind::Float:
      case Kind::Double: return Typed({"number"});
      case Kind::String: return Typed({"string", "null"});
      case Kind::Bytes: return Typed({"string"});
      case Kind::Vector2:
      case Kind::Vector3:
      case Kind::Vector4:
      case Kind::Color:
      case Kind::Rect:
      case Kind::Quaternion: return Ref(ValueTypeOf(t.kind)->name);
      case Kind::Enum: {
        if (!t.type) return Typed({"integer"});
        std::string name = t.type->QualifiedName();
        // Defined on first meeting; later fields of the same enum only refer to it.
        if (!enums_.count(name)) {
          Json names = Json::Arr();
          for (const auto& [n, v] : t.type->enumInfo.values) names.items.push_back(Json::Str(n));
          Json byName = Json::Obj();
          byName.Set("enum", std::move(names));
          // A layout may give the value's name or its number. A string is never an integer, so
          // exactly one alternative can match.
          enums_[name] = OneOf({std::move(byName), Typed({"integer"})});
        }
        return Ref(name);
      }
      case Kind::List: {
        Json j = Typed({"array", "null"});
        // A list that does not know its element type accepts items of any kind.
        j.Set("items", t.element ? ValueSchema(*t.element) : Json::Obj());
        return j;
      }
      case Kind::Map: {
        Json j = Typed({"object"});
        j.Set("additionalProperties", t.element ? ValueSchema(*t.element) : Json::Obj());
        return j;
      }
      case Kind::Object: {
        // Asked before the engine-object test, so components and game objects are written as paths
        // whatever that test would say.
        if (IsSceneObject(t.type)) return Ref("objectPath");
        if (t.type && t.type->kind == TypeKind::EngineObject) return Ref("assetReference");
        // A class that can be created is written inline as an object with its own fields; one that
        // cannot ends in the open schema below.
        if (t.type && t.type->create) {
          std::string name = "class." + t.type->QualifiedName();
          if (!classes_.count(name)) {
            classes_[name] = Json();  // taken before the fields, for classes that hold themselves
            classes_[name] = FieldsSchema(t.type, nullptr);
          }
          // For a class that holds itself, the inner visit finds the name taken and returns this
          // reference, which ends the recursion.
          return Ref(name);
        }
        return Json::Obj();
      }
      default: return Json::Obj();
    }
  }

  // A component's (or inline class's) serialized fields; `typeName` adds the "type" member.
  Json FieldsSchema(const TypeInfo* t, const std::string* typeName) {
    Json j = Typed({"object"});
    if (!t->description.empty()) j.Set("description", Json::Str(t->description));
    Json props = Json::Obj();
    if (typeName) {
      Json type = Json::Obj();
      // When the layout name is the plain one and differs from the qualified name, both spellings
      // are allowed; otherwise there is a single constant.
      if (t->QualifiedName() != *typeName)
        type.Set("enum", Json::Arr({Json::Str(*typeName), Json::Str(t->QualifiedName())}));
      else
        type.Set("const", Json::Str(*typeName));
      props.Set("type", std::move(type));
    }
    for (const FieldInfo* f : t->AllFields()) {
      // A field without a setter cannot be filled from a layout, so it is left out, and the closed
      // property list below then rejects it.
      if (!(f->flags & kSerialized) || !f->set) continue;
      if (f->type.kind == Kind::Function || f->type.kind == Kind::Void) continue;
      Json v = ValueSchema(f->type);
      if (!f->description.empty()) {
        // Beside a $ref the description goes through allOf, which every draft-07 reader takes.
        if (!v.members.empty() && v.members.front().first == "$ref") {
          Json wrapped = Json::Obj();
          wrapped.Set("description", Json::Str(f->description));
          wrapped.Set("allOf", Json::Arr({std::move(v)}));
          v = std::move(wrapped);
        } else {
          v.Set("description", Json::Str(f->description));
        }
      }
      props.Set(f->name, std::move(v));
    }
    j.Set("properties", std::move(props));
    if (typeName) j.Set("required", Json::Arr({Json::Str("type")}));
    // Closing the list makes a misspelt field name an error instead of passing unnoticed.
    j.Set("additionalProperties", Json::Bool(false));
    return j;
  }

  std::string Write() {
    std::vector<const TypeInfo*> components;
    // Limited to components with a newComponent entry, so that the type list offers only those a
    // layout can have made.
    for (const TypeInfo* t : Registry::Instance().Types())
      if (t->registered && t->kind == TypeKind::Component && t->newComponent)
        components.push_back(t);
    std::sort(components.begin(), components.end(),
              [](const TypeInfo* a, const TypeInfo* b) { return LayoutName(a) < LayoutName(b); });

    Json defs = Json::Obj();
    Json typeNames = Json::Arr();
    Json dispatch = Json::Arr();
    std::map<std::string, Json> componentDefs;
    for (const TypeInfo* t : components) {
      std::string name = LayoutName(t);
      // This call also fills enums_ and classes_, which is why they are copied into the
      // definitions only after the loop.
      componentDefs["component." + name] = FieldsSchema(t, &name);
      // Layouts name a type in a script module by its name alone or with the module's.
      std::vector<std::string> spellings{name};
      if (t->QualifiedName() != name) spellings.push_back(t->QualifiedName());
      // Both spellings get a rule of their own, leading to the same definition.
      for (const std::string& spelling : spellings) {
        typeNames.items.push_back(Json::Str(spelling));
        Json cond = Json::Obj();
        Json props = Json::Obj();
        Json c = Json::Obj();
        c.Set("const", Json::Str(spelling));
        props.Set("type", std::move(c));
        // A "properties" test also passes when "type" is absent, so then all the rules would
        // apply; the "required" entry of the component definition rejects such an object in any
        // case.
        cond.Set("properties", std::move(props));
        Json rule = Json::Obj();
        rule.Set("if", std::move(cond));
        rule.Set("then", Ref("component." + name));
        dispatch.items.push_back(std::move(rule));
      }
    }

    Json object = Typed({"object"});
    object.Set("description", Json::Str("An object: its name, state, components and children"));
    Json op = Json::Obj();
    Json name = Typed({"string"});
    name.Set("description", Json::Str("The object's name, which object paths use"));
    op.Set("name", std::move(name));
    Json active = Typed({"boolean"});
    active.Set("description", Json::Str("Whether the object starts active (default true)"));
    op.Set("active", std::move(active));
    Json layer = Typed({"integer"});
    layer.Set("description", Json::Str("The object's layer, 0 to 31"));
    op.Set("layer", std::move(layer));
    Json comps = Typed({"array"});
    comps.Set("description", Json::Str("The object's components, added in this order"));
    comps.Set("items", Ref("component"));
    op.Set("components", std::move(comps));
    Json children = Typed({"array"});
    children.Set("description", Json::Str("Objects placed under this one"));
    // The reference to its own definition is what lets objects nest to any depth.
    children.Set("items", Ref("object"));
    op.Set("children", std::move(children));
    object.Set("properties", std::move(op));
    object.Set("additionalProperties", Json::Bool(false));
    defs.Set("object", std::move(object));

    Json component = Typed({"object"});
    component.Set("description", Json::Str("A component by its registered type"));
    Json cp = Json::Obj();
    Json typeEnum = Json::Obj();
    // An unknown type has to be refused here, since no dispatch rule would match it and its fields
    // would go unchecked.
    typeEnum.Set("enum", std::move(typeNames));
    cp.Set("type", std::move(typeEnum));
    component.Set("properties", std::move(cp));
    component.Set("required", Json::Arr({Json::Str("type")}));
    // All rules are evaluated, but a given type triggers only its own. This definition is not
    // closed with additionalProperties: in draft-07 that looks only at the properties beside it
    // and would reject the fields the rules allow. The per-component definitions do the closing.
    component.Set("allOf", std::move(dispatch));
    defs.Set("component", std::move(component));

    Json path = Typed({"string", "null"});
    path.Set("description", Json::Str("A path of object names inside this layout, the first a top "
                                      "object of it (\"Canvas/Panel/Button\")"));
    defs.Set("objectPath", std::move(path));
    Json assetObj = Typed({"object"});
    Json ap = Json::Obj();
    ap.Set("bundle", Typed({"string"}));
    ap.Set("asset", Typed({"string"}));
    assetObj.Set("properties", std::move(ap));
    // The bundle may be omitted, the asset's name may not.
    assetObj.Set("required", Json::Arr({Json::Str("asset")}));
    assetObj.Set("additionalProperties", Json::Bool(false));
    // A string, an object and null are different JSON types, so the alternatives cannot overlap.
    Json assetRef = OneOf({Typed({"string"}), std::move(assetObj), Typed({"null"})});
    assetRef.Set("description",
                 Json::Str("An asset of a bundle: {\"bundle\": ..., \"asset\": ...}, "
                           "or its name alone inside the layout's own bundle"));
    defs.Set("assetReference", std::move(assetRef));

    for (const ValueTypeInfo& v : ValueTypes()) {
      Json list = Typed({"array"});
      list.Set("items", Typed({"number"}));
      // A type with four fields of which three are required accepts arrays of three or four
      // numbers.
      list.Set("minItems", Json::Num(double(v.requiredInLayouts)));
      list.Set("maxItems", Json::Num(double(v.count)));
      Json fields = Typed({"object"});
      Json fp = Json::Obj();
      Json req = Json::Arr();
      for (size_t i = 0; i < v.count; ++i) {
        fp.Set(v.fields[i], Typed({"number"}));
        // The required fields are the leading ones, so the object form asks for the same fields as
        // the shortest array.
        if (i < v.requiredInLayouts) req.items.push_back(Json::Str(v.fields[i]));
      }
      fields.Set("properties", std::move(fp));
      fields.Set("required", std::move(req));
      fields.Set("additionalProperties", Json::Bool(false));
      std::vector<Json> forms{std::move(list), std::move(fields)};
      if (v.kind == Kind::Color) {
        Json hex = Typed({"string"});
        // Six or eight hex digits after the mark: #ff8000 and #ff800080 match, the short form #fff
        // does not.
        hex.Set("pattern", Json::Str("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
        forms.push_back(std::move(hex));
      }
      Json one = OneOf(std::move(forms));
      one.Set("description", Json::Str(v.description));
      defs.Set(v.name, std::move(one));
    }
    // The definitions are moved out of the maps, so a SchemaWriter serves for one Write.
    for (auto& [n, j] : componentDefs) defs.Set(n, std::move(j));
    for (auto& [n, j] : enums_) defs.Set(n, std::move(j));
    for (auto& [n, j] : classes_) defs.Set(n, std::move(j));

    Json root = Json::Obj();
    root.Set("$schema", Json::Str("http://json-schema.org/draft-07/schema#"));
    root.Set("title", Json::Str("gameshell layout"));
    root.Set("description",
             Json::Str("A scene or template: {\"objects\": [...]} or a single object. Written "
                       "from the type registry by `gameshell --api-docs DIR`."));
    Json scene = Typed({"object"});
    Json sp = Json::Obj();
    Json objects = Typed({"array"});
    objects.Set("items", Ref("object"));
    sp.Set("objects", std::move(objects));
    scene.Set("properties", std::move(sp));
    scene.Set("required", Json::Arr({Json::Str("objects")}));
    scene.Set("additionalProperties", Json::Bool(false));
    // The alternatives exclude each other: a scene must have "objects", and the closed property
    // list of a single object does not allow that key.
    root.Set("oneOf", Json::Arr({std::move(scene), Ref("object")}));
    root.Set("definitions", std::move(defs));
    std::string out;
    // Qualified because the member Write hides the free function of the same name.
    engine::reflect::Write(root, out, 0);
    return out + "\n";
  }

 private:
  // Keyed by the names that the references use. Being sorted maps, they give the definitions an
  // order that does not depend on which component mentioned them first.
  std::map<std::string, Json> enums_, classes_;
};

}  // namespace

void DeclareScriptGlobals(ScriptDeclarations declarations) {
  Declarations().push_back(std::move(declarations));
}

std::string DumpApiMarkdown() {
  std::string out =
      "# Script interface\n\nWritten from the type registry by `gameshell --api-docs DIR` "
      "(`make api-docs`); Lua annotations for editors are in `api.lua`, the layout schema in "
      "`layout.schema.json`.\n";
  // Hand-written sections come first, then the types, then the value types they are built on.
  out += DeclarationSections();
  for (const TypeInfo* t : VisibleTypes()) out += TypeSection(t);
  return out + ValueTypesSection();
}

std::map<std::string, std::string> DumpApiMarkdownPages() {
  std::map<std::string, std::string> pages;
  std::map<std::string, std::vector<const TypeInfo*>> byModule;
  // Nested types land on the page of their outermost type's module; the types on a page keep the
  // sorted order.
  for (const TypeInfo* t : VisibleTypes()) byModule[ModuleOf(t)].push_back(t);
  std::string index = "# Script interface\n\nModules:\n\n";
  for (const auto& [module, types] : byModule) {
    // Types without a module share the page "Global.md".
    std::string title = module.empty() ? "Global" : module;
    std::string page =
        "# " + title + "\n\n" +
        (module.empty() ? std::string("Classes at the top level of the Lua globals.\n")
                        : "Classes in the Lua module `" + module + "`.\n");
    for (const TypeInfo* t : types) page += TypeSection(t);
    pages[title + ".md"] = std::move(page);
    index += "- [" + title + "](" + title + ".md): " + std::to_string(types.size()) + " classes\n";
  }
  // Declared sections and value types belong to no module, so they go on the index page after the
  // module links.
  pages["index.md"] = std::move(index) + DeclarationSections() + ValueTypesSection();
  return pages;
}

std::string DumpApiLuaAnnotations() {
  std::string out =
      "---@meta\n-- The script interface for Lua language servers, written from the type "
      "registry\n-- by `gameshell --api-docs DIR` (`make api-docs`).\n";
  // Used as a sorted set: the flag is not read, and a module shared by many types is written once.
  std::map<std::string, bool> modules;
  for (const TypeInfo* t : VisibleTypes())
    if (!t->outer && !t->luaModule.empty()) modules[t->luaModule] = true;
  // The module tables must come before the classes, because a line such as "Module.Class = {}"
  // assigns into one.
  for (const auto& [m, _] : modules) out += m + " = {}\n";
  for (const ValueTypeInfo& v : ValueTypes()) {
    out += std::string("\n--- ") + v.description + "\n---@class " + v.name + "\n";
    for (size_t i = 0; i < v.count; ++i)
      out += std::string("---@field ") + v.fields[i] + " number\n";
    // The table gives script declarations a place to attach functions to the value type's name.
    out += std::string(v.name) + " = {}\n";
  }
  for (const TypeInfo* t : VisibleTypes()) out += LuaClass(t);
  for (const ScriptDeclarations& d : SortedDeclarations())
    if (!d.lua.empty())
      out += "\n-- " + d.title + "\n" + d.lua + (d.lua.ends_with("\n") ? "" : "\n");
  return out;
}

// A new writer for each call, since writing empties its collected definitions.
std::string DumpLayoutSchema() { return SchemaWriter().Write(); }

// Lists what the dumps would show without a name or a description, one line per gap; an empty list
// means none was found.
std::vector<std::string> ApiGaps() {
  std::vector<std::string> gaps;
  auto method = [&](const std::string& where, const MethodInfo& m) {
    // Reports a method only when no parameter info was registered at all; one without parameters
    // has nothing to name.
    if (!m.params.empty() && m.paramInfo.empty())
      gaps.push_back(where + ": parameters without names");
    if (m.description.empty()) gaps.push_back(where + ": no description");
  };
  for (const TypeInfo* t : VisibleTypes()) {
    std::string q = t->QualifiedName();
    if (t->description.empty()) gaps.push_back(q + ": no description");
    // Labelled New to match the name under which the Lua annotations show constructors.
    for (const MethodInfo& c : t->constructors) method(q + ".New", c);
    for (const FieldInfo& f : t->fields)
      if ((f.flags & kScript) && f.description.empty())
        gaps.push_back(q + "." + f.name + ": no description");
    // Labels use "." for static and ":" for instance methods, as a script would call them; methods
    // hidden from scripts are not checked.
    for (const MethodInfo& m : t->methods)
      if (m.flags & kScript) method(q + (m.isStatic ? "." : ":") + m.name, m);
  }
  return gaps;
}

}  // namespace engine::reflect
