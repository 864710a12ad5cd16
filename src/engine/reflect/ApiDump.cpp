#include "engine/reflect/ApiDump.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/reflect/TypeInfo.h"
#include "engine/reflect/ValueTypes.h"

namespace engine::reflect {

namespace {

std::vector<const TypeInfo*> VisibleTypes() {
  std::vector<const TypeInfo*> out;
  for (const TypeInfo* t : Registry::Instance().Types())
    if (t->scriptVisible) out.push_back(t);
  std::sort(out.begin(), out.end(), [](const TypeInfo* a, const TypeInfo* b) {
    return a->QualifiedName() < b->QualifiedName();
  });
  return out;
}

const char* AccessText(Access a) {
  switch (a) {
    case Access::Read: return "r";
    case Access::Write: return "w";
    case Access::ReadWrite: return "rw";
    case Access::None: return "-";
  }
  return "-";
}

std::string LuaType(const TypeRef& t) {
  switch (t.kind) {
    case Kind::Void: return "nil";
    case Kind::Any: return "any";
    case Kind::Bool: return "boolean";
    case Kind::Int:
    case Kind::Int64:
    case Kind::Enum: return "integer";
    case Kind::Float:
    case Kind::Double: return "number";
    case Kind::String:
    case Kind::Bytes: return "string";
    case Kind::List: return (t.element ? LuaType(*t.element) : "any") + "[]";
    case Kind::Map: return "table<string," + (t.element ? LuaType(*t.element) : "any") + ">";
    case Kind::Function: return "function";
    default: return t.Name();
  }
}

}  // namespace

namespace {

// " — text" after a member, nothing when it has no description.
std::string DocTail(const std::string& d) { return d.empty() ? "" : " — " + d; }

std::string TypeSection(const TypeInfo* t) {
  std::string out = "\n## " + t->QualifiedName() + "\n\n";
  if (!t->description.empty()) out += t->description + "\n\n";
  if (t->base) out += "Derives from `" + t->base->QualifiedName() + "`.\n\n";
  if (t->kind == TypeKind::Enum) {
    for (const auto& [n, v] : t->enumInfo.values)
      out += "- `" + n + "` = " + std::to_string(v) + "\n";
    return out;
  }
  for (const MethodInfo& c : t->constructors)
    out += "- constructor `" + t->name + "." + c.Signature() + "`" + DocTail(c.description) + "\n";
  for (const FieldInfo& f : t->fields) {
    if (!(f.flags & kScript)) continue;
    out += std::string("- ") + (f.IsStatic() ? "static " : "") + "`" + f.name +
           "`: " + f.type.Name() + " (" + AccessText(f.scriptAccess) + ")" +
           DocTail(f.description) + "\n";
  }
  for (const MethodInfo& m : t->methods) {
    if (!(m.flags & kScript)) continue;
    out += std::string("- ") + (m.isStatic ? "static " : "") + "`" + m.Signature() + "`";
    if (m.result.kind != Kind::Void) out += " -> " + m.result.Name();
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

// A parameter's name, "p<i>" when the registration named none.
std::string ParamName(const MethodInfo& m, size_t i) {
  return i < m.paramInfo.size() ? m.paramInfo[i].name : "p" + std::to_string(i + 1);
}

// The Lua module a type is reached through (a nested type's outer type's).
std::string ModuleOf(const TypeInfo* t) {
  while (t->outer) t = t->outer;
  return t->luaModule;
}

}  // namespace

std::string DumpApiMarkdown() {
  std::string out = "# Script interface\n";
  for (const TypeInfo* t : VisibleTypes()) out += TypeSection(t);
  return out + ValueTypesSection();
}

std::map<std::string, std::string> DumpApiMarkdownPages() {
  std::map<std::string, std::string> pages;
  std::map<std::string, std::vector<const TypeInfo*>> byModule;
  for (const TypeInfo* t : VisibleTypes()) byModule[ModuleOf(t)].push_back(t);
  std::string index = "# Script interface\n\nModules:\n\n";
  for (const auto& [module, types] : byModule) {
    std::string title = module.empty() ? "Global" : module;
    std::string page =
        "# " + title + "\n\n" +
        (module.empty() ? std::string("Classes at the top level of the Lua globals.\n")
                        : "Classes in the Lua module `" + module + "`.\n");
    for (const TypeInfo* t : types) page += TypeSection(t);
    pages[title + ".md"] = std::move(page);
    index += "- [" + title + "](" + title + ".md): " + std::to_string(types.size()) + " classes\n";
  }
  pages["index.md"] = std::move(index) + ValueTypesSection();
  return pages;
}

std::string DumpApiLuaAnnotations() {
  std::string out = "---@meta\n";
  std::map<std::string, bool> modules;
  for (const TypeInfo* t : VisibleTypes())
    if (!t->outer && !t->luaModule.empty()) modules[t->luaModule] = true;
  for (const auto& [m, _] : modules) out += m + " = {}\n";
  for (const ValueTypeInfo& v : ValueTypes()) {
    out += std::string("\n--- ") + v.description + "\n---@class " + v.name + "\n";
    for (size_t i = 0; i < v.count; ++i)
      out += std::string("---@field ") + v.fields[i] + " number\n";
  }
  for (const TypeInfo* t : VisibleTypes()) {
    std::string q = t->QualifiedName();
    out += "\n";
    if (!t->description.empty()) out += "--- " + t->description + "\n";
    out += "---@class " + q + (t->base ? " : " + t->base->QualifiedName() : "") + "\n";
    if (t->kind == TypeKind::Enum) {
      for (const auto& [n, v] : t->enumInfo.values)
        out += "---@field " + n + " integer # " + std::to_string(v) + "\n";
    } else {
      for (const FieldInfo& f : t->fields)
        if (f.flags & kScript)
          out += "---@field " + f.name + " " + LuaType(f.type) + " # " +
                 AccessText(f.scriptAccess) + DocTail(f.description) + "\n";
    }
    // Globals under the names scripts use, so editors complete LuaFramework.Util.md5.
    const std::string& local = q;
    out += local + " = {}\n";
    for (const MethodInfo& m : t->methods) {
      if (!(m.flags & kScript)) continue;
      if (!m.description.empty()) out += "--- " + m.description + "\n";
      std::string args;
      for (size_t i = 0; i < m.params.size(); ++i) {
        std::string name = ParamName(m, i);
        out +=
            "---@param " + name + (m.DefaultOf(i) ? "?" : "") + " " + LuaType(m.params[i]) + "\n";
        args += (i ? ", " : "") + name;
      }
      if (m.result.kind != Kind::Void) out += "---@return " + LuaType(m.result) + "\n";
      out += "function " + local + (m.isStatic ? "." : ":") + m.name + "(" + args + ") end\n";
    }
  }
  return out;
}

std::vector<std::string> ApiGaps() {
  std::vector<std::string> gaps;
  auto method = [&](const std::string& where, const MethodInfo& m) {
    if (!m.params.empty() && m.paramInfo.empty())
      gaps.push_back(where + ": parameters without names");
    if (m.description.empty()) gaps.push_back(where + ": no description");
  };
  for (const TypeInfo* t : VisibleTypes()) {
    std::string q = t->QualifiedName();
    if (t->description.empty()) gaps.push_back(q + ": no description");
    for (const MethodInfo& c : t->constructors) method(q + ".New", c);
    for (const FieldInfo& f : t->fields)
      if ((f.flags & kScript) && f.description.empty())
        gaps.push_back(q + "." + f.name + ": no description");
    for (const MethodInfo& m : t->methods)
      if (m.flags & kScript) method(q + (m.isStatic ? "." : ":") + m.name, m);
  }
  return gaps;
}

}  // namespace engine::reflect
