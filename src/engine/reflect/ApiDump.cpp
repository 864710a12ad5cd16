#include "engine/reflect/ApiDump.h"

#include <algorithm>
#include <vector>

#include "engine/reflect/TypeInfo.h"

namespace engine::reflect {

namespace {

std::vector<const TypeInfo*> VisibleTypes() {
  std::vector<const TypeInfo*> out;
  for (const TypeInfo* t : Registry::Instance().Types())
    if (t->scriptVisible) out.push_back(t);
  std::sort(out.begin(), out.end(),
            [](const TypeInfo* a, const TypeInfo* b) { return a->QualifiedName() < b->QualifiedName(); });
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

std::string DumpApiMarkdown() {
  std::string out = "# Script interface\n";
  for (const TypeInfo* t : VisibleTypes()) {
    out += "\n## " + t->QualifiedName() + "\n\n";
    if (t->base) out += "Derives from `" + t->base->QualifiedName() + "`.\n\n";
    if (t->kind == TypeKind::Enum) {
      for (const auto& [n, v] : t->enumInfo.values) out += "- `" + n + "` = " + std::to_string(v) + "\n";
      continue;
    }
    for (const MethodInfo& c : t->constructors) out += "- constructor `" + t->name + "." + c.Signature() + "`\n";
    for (const FieldInfo& f : t->fields) {
      if (!(f.flags & kScript)) continue;
      out += std::string("- ") + (f.IsStatic() ? "static " : "") + "`" + f.name + "`: " + f.type.Name() + " (" +
             AccessText(f.scriptAccess) + ")\n";
    }
    for (const MethodInfo& m : t->methods) {
      if (!(m.flags & kScript)) continue;
      out += std::string("- ") + (m.isStatic ? "static " : "") + "`" + m.Signature() + "`";
      if (m.result.kind != Kind::Void) out += " -> " + m.result.Name();
      out += "\n";
    }
  }
  return out;
}

std::string DumpApiLuaAnnotations() {
  std::string out = "---@meta\n";
  for (const TypeInfo* t : VisibleTypes()) {
    std::string q = t->QualifiedName();
    out += "\n---@class " + q + (t->base ? " : " + t->base->QualifiedName() : "") + "\n";
    if (t->kind == TypeKind::Enum) {
      for (const auto& [n, v] : t->enumInfo.values) out += "---@field " + n + " integer # " + std::to_string(v) + "\n";
    } else {
      for (const FieldInfo& f : t->fields)
        if (f.flags & kScript) out += "---@field " + f.name + " " + LuaType(f.type) + " # " + AccessText(f.scriptAccess) + "\n";
    }
    std::string local = q;
    std::replace(local.begin(), local.end(), '.', '_');
    out += "local " + local + " = {}\n";
    for (const MethodInfo& m : t->methods) {
      if (!(m.flags & kScript)) continue;
      for (size_t i = 0; i < m.params.size(); ++i) out += "---@param p" + std::to_string(i + 1) + " " + LuaType(m.params[i]) + "\n";
      if (m.result.kind != Kind::Void) out += "---@return " + LuaType(m.result) + "\n";
      std::string args;
      for (size_t i = 0; i < m.params.size(); ++i) args += (i ? ", p" : "p") + std::to_string(i + 1);
      out += "function " + local + (m.isStatic ? "." : ":") + m.name + "(" + args + ") end\n";
    }
  }
  return out;
}

}  // namespace engine::reflect
