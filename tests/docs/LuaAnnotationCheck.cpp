/*
 * Collects the type names a Lua text declares and the names its annotations use, then reports each
 * use without a declaration. The comparison waits until the whole text is read, so a type may be
 * declared after the line that uses it. Each annotation line is split into a tag and a rest; the
 * rest loses its description and is scanned for names. The scan is a simple tokenizer that does
 * not check the syntax of a type expression.
 */
#include "docs/LuaAnnotationCheck.h"

#include <cctype>
#include <set>
#include <sstream>

namespace gstest {

namespace {

// A dot belongs to the name, so a dotted type is looked up whole. The cast matters because isalnum
// is undefined for negative char values.
bool NameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Takes the next blank-separated word off the front of s and leaves s just after it; gives an
// empty view when nothing is left. The result points into the caller's text.
std::string_view Word(std::string_view& s) {
  s = Trim(s);
  size_t n = 0;
  while (n < s.size() && !std::isspace(static_cast<unsigned char>(s[n]))) ++n;
  std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

// The type expression of an annotation: everything before its description, which starts at
// " #" (a description without the '#' reads as more of the type, and fails).
std::string_view TypeExpression(std::string_view s) {
  size_t hash = s.find(" #");
  return Trim(hash == std::string_view::npos ? s : s.substr(0, hash));
}

// The names a type expression refers to: "fun(go: GameObject, n: integer): T[]" gives
// GameObject, integer, T. Parameter names (before a ':') and string or number literals are
// not types.
std::vector<std::string> TypeNames(std::string_view expr) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < expr.size()) {
    char c = expr[i];
    if (c == '"' || c == '\'') {
      // A string literal is skipped with its quotes; one that is not closed ends the scan.
      size_t end = expr.find(c, i + 1);
      i = end == std::string_view::npos ? expr.size() : end + 1;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < expr.size() && std::isdigit(static_cast<unsigned char>(expr[i]))) ++i;
      continue;
    }
    if (!NameChar(c)) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < expr.size() && NameChar(expr[i])) ++i;
    std::string name(expr.substr(start, i - start));
    size_t j = i;
    while (j < expr.size() && (expr[j] == '?' || expr[j] == ' ')) ++j;
    // Before "(" the word fun is syntax, not a type. The lookahead above passes over "?" and
    // spaces, so the colon in "a?: Missing" is found as well.
    if (name == "fun" && j < expr.size() && expr[j] == '(') continue;
    if (name == "..." || name.find_first_not_of('.') == std::string::npos) continue;
    // In "fun(go: A, n: integer)" the name n is followed by ":" and, going back over the space,
    // preceded by a comma, so it is dropped. A and integer are followed by neither and are kept.
    if (j < expr.size() && expr[j] == ':' && (j + 1 >= expr.size() || expr[j + 1] != ':')) {
      // "name: type" inside fun(...), unless it is the result after "fun(...):".
      size_t back = start;
      while (back > 0 && expr[back - 1] == ' ') --back;
      if (back > 0 && (expr[back - 1] == '(' || expr[back - 1] == ','))
        continue;  // a parameter's name
    }
    out.push_back(name);
  }
  return out;
}

}  // namespace

std::vector<std::string> CheckLuaAnnotations(std::string_view text, const std::string& file) {
  static const std::set<std::string> kBuiltIn = {
      "nil",      "any",    "boolean",       "integer", "number",  "string", "table", "function",
      "userdata", "thread", "lightuserdata", "self",    "unknown", "true",   "false", "..."};
  // Starting from the built-in names lets one lookup serve both kinds.
  std::set<std::string> declared = kBuiltIn;
  struct Use {
    int line;
    std::string tag, name;
  };
  std::vector<Use> uses;
  std::istringstream in{std::string(text)};
  std::string lineText;
  int line = 0;
  bool inAlias = false;
  while (std::getline(in, lineText)) {
    ++line;
    std::string_view l = Trim(lineText);
    // These lines count only in an unbroken run after an alias that has no type on its own line;
    // any other line ends the run.
    if (l.rfind("---|", 0) == 0 && inAlias) {
      for (const std::string& n : TypeNames(TypeExpression(l.substr(4))))
        uses.push_back({line, "---|", n});
      continue;
    }
    inAlias = false;
    if (l.rfind("---@", 0) != 0) continue;
    std::string_view rest = l.substr(4);
    std::string tag(Word(rest));
    auto use = [&](std::string_view expr) {
      for (const std::string& n : TypeNames(TypeExpression(expr))) uses.push_back({line, tag, n});
    };
    if (tag == "class") {
      std::string_view name = Word(rest);
      declared.insert(std::string(name));
      rest = Trim(rest);
      // What follows the colon names the parent types, which must be declared too.
      if (!rest.empty() && rest[0] == ':') use(rest.substr(1));
    } else if (tag == "enum") {
      declared.insert(std::string(Word(rest)));
    } else if (tag == "alias") {
      declared.insert(std::string(Word(rest)));
      // "---@alias Code" alone leaves its values to the lines below, while an alias with a type
      // after the name uses that type here.
      if (Trim(rest).empty())
        inAlias = true;
      else
        use(rest);
    } else if (tag == "param" || tag == "field") {
      // Word moves rest past the name: "b B" leaves " B", so the field's own name is not taken for
      // a type.
      Word(rest);  // the name
      use(rest);
    } else if (tag == "return" || tag == "type" || tag == "overload") {
      use(rest);
    } else if (tag != "meta" && tag != "deprecated" && tag != "diagnostic" && tag != "see" &&
               tag != "async" && tag != "nodiscard") {
      // A tag outside the lists above is recorded as a finding itself, so a mistyped tag cannot
      // hide the types after it.
      uses.push_back({line, "---@" + tag, "(unknown annotation)"});
    }
  }
  std::vector<std::string> problems;
  // Uses were gathered in reading order, so findings come out by line, and a name used twice is
  // reported twice.
  for (const Use& u : uses) {
    std::string name = u.name;
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0)
      name.resize(name.size() - 2);
    // The marker cannot be mistaken for a type, because scanned names hold no parentheses or
    // spaces.
    if (u.name == "(unknown annotation)")
      problems.push_back(file + ":" + std::to_string(u.line) + ": unknown annotation " + u.tag);
    else if (!declared.count(name))
      problems.push_back(file + ":" + std::to_string(u.line) + ": undeclared type '" + name +
                         "' in " + (u.tag.rfind("---", 0) == 0 ? u.tag : "---@" + u.tag));
  }
  return problems;
}

}  // namespace gstest
