/*
 * Checks layouts, skeletons, scripts and the Resources folder, and gathers mistakes as findings
 * with a place and usually a hint. A layout is read twice: into a document that is walked against
 * the type registry and the bundle map, and through a handler that notes byte offsets by JSON
 * pointer, so that a mistake in the document can be placed in the text. Skeletons and scripts go
 * through their own parsers, whose error places are carried over. The bundle map is held by
 * reference, so it must outlive the checker. Findings pile up in call order until Report prints
 * them and decides whether to stop.
 */
#include "shell/content/ContentCheck.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <functional>
#include <lua.hpp>
#include <memory>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/reflect/Bind.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Files.h"
#include "engine/skeleton/SkeletonAsset.h"

namespace fs = std::filesystem;
using engine::reflect::Kind;
using engine::reflect::TypeRef;
using engine::reflect::Value;

namespace {

constexpr int kMaxDepth = 256;  // layouts come from outside: as deep as the loader follows

// A string stream the reader reads in place: rapidjson copies its own string streams while it
// parses, so their Tell() would lag behind the handler's events.
struct TrackedStream {
  using Ch = char;
  explicit TrackedStream(const char* s) : head(s), at(s) {}
  // There is no length to check against: the text must end in a NUL, which rapidjson takes as the
  // end of the input.
  Ch Peek() const { return *at; }
  Ch Take() { return *at++; }
  size_t Tell() const { return size_t(at - head); }
  // The write half of rapidjson's stream concept. The reader's templates need it to compile, but
  // only in-situ parsing, which is not used here, would write through it.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }
  const char* head;
  const char* at;
};

// How deep containers nest in a document, without recursing.
int NestingDepth(const rapidjson::Value& root) {
  // Stays 0 for a scalar root, since only containers raise it; [[1]] gives 2.
  int deepest = 0;
  std::vector<std::pair<const rapidjson::Value*, int>> todo{{&root, 1}};
  while (!todo.empty()) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    if (v->IsArray()) {
      deepest = std::max(deepest, depth);
      for (const auto& e : v->GetArray()) todo.push_back({&e, depth + 1});
    } else if (v->IsObject()) {
      deepest = std::max(deepest, depth);
      for (const auto& m : v->GetObject()) todo.push_back({&m.value, depth + 1});
    }
  }
  return deepest;
}

// Where each member key and each array element that is a container starts, by JSON pointer.
class PositionIndex : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, PositionIndex> {
 public:
  explicit PositionIndex(const TrackedStream& s) : stream_(s) {}
  // The root is stored under the empty pointer, where LayoutWalk::Report ends its climb. Scalar
  // array elements have no entry and are placed at the nearest parent that has one.
  std::map<std::string, size_t> at;

  bool Default() { return Scalar(); }
  bool String(const char*, rapidjson::SizeType, bool) { return Scalar(); }
  bool StartObject() { return Open(); }
  bool StartArray() { return Open(); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool EndArray(rapidjson::SizeType) { return Close(); }
  bool Key(const char* k, rapidjson::SizeType len, bool) {
    pending_ = std::string(k, len);
    size_t end = stream_.Tell();
    // The reader has just passed the key's closing quote, so the opening quote lies the key's
    // length plus two quotes back. In {"a": 1} the stream stands at 4 and the key has length 1,
    // which gives offset 1.
    at[Here() + "/" + Escape(pending_)] = end >= len + 2 ? end - len - 2 : 0;
    return true;
  }

 private:
  // One open container: its own pointer, already escaped, and for an array the index its next
  // element will get.
  struct Level {
    std::string pointer;
    bool array;
    size_t next = 0;
  };
  // JSON pointer escaping, so that a slash inside a key does not read as a step down: "a/b"
  // becomes "a~1b".
  static std::string Escape(const std::string& k) {
    std::string o;
    for (char c : k) o += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return o;
  }
  std::string Here() const { return levels_.empty() ? "" : levels_.back().pointer; }
  // Gives the pointer of the value that starts now. In an array this also moves the index on, so
  // it must run exactly once for each value.
  std::string Child() {
    if (levels_.empty()) return "";
    Level& l = levels_.back();
    return l.pointer + "/" + (l.array ? std::to_string(l.next++) : Escape(pending_));
  }
  bool Scalar() {
    // Called only to advance the array index; the pointer is dropped. Without it the object in [1,
    // {}] would be filed as /0 instead of /1.
    Child();
    return true;
  }
  bool Open() {
    std::string p = Child();
    // A container that is an object member already has the place of its key, and that one is kept.
    // Otherwise the reader has just taken the opening bracket, so the bracket is one byte back.
    if (!at.count(p)) at[p] = stream_.Tell() ? stream_.Tell() - 1 : 0;
    levels_.push_back({p, false});
    return true;
  }
  bool Close() {
    levels_.pop_back();
    return true;
  }

  // Must be the very stream the reader parses from, because offsets are read from it in the middle
  // of the parse.
  const TrackedStream& stream_;
  std::vector<Level> levels_;
  // The key whose value comes next. It goes stale once a nested object has been read, which does
  // no harm: in an object the next value is preceded by a new Key event, and arrays do not use it.
  std::string pending_;
  friend struct ArrayAwareIndex;
};

// rapidjson's handler has no "is array" on open: a thin wrapper records it.
struct ArrayAwareIndex : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ArrayAwareIndex> {
  explicit ArrayAwareIndex(const TrackedStream& s) : index(s) {}
  PositionIndex index;
  // BaseReaderHandler sends the null, bool and number events here, so these values advance the
  // array index too.
  bool Default() { return index.Default(); }
  bool String(const char* s, rapidjson::SizeType n, bool c) { return index.String(s, n, c); }
  bool Key(const char* s, rapidjson::SizeType n, bool c) { return index.Key(s, n, c); }
  bool StartObject() { return index.StartObject(); }
  bool StartArray() {
    index.StartArray();
    // Set right after the level is pushed and before the first element arrives; otherwise the
    // elements would be named by the last key instead of by index.
    index.levels_.back().array = true;
    return true;
  }
  bool EndObject(rapidjson::SizeType n) { return index.EndObject(n); }
  bool EndArray(rapidjson::SizeType n) { return index.EndArray(n); }
};

// Turns a byte offset into a line and column, both counted from 1. UTF-8 continuation bytes
// (10xxxxxx) do not advance the column, so a two-byte letter counts as one. An offset past the end
// gives the end of the text.
void LineColumn(std::string_view text, size_t offset, int* line, int* col) {
  *line = 1;
  *col = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++*line;
      *col = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++*col;
    }
  }
}

// Copies a JSON value into the reflection's Value so that Layout::Coerce can try it. Arrays and
// objects nested more than 64 levels down become null, which bounds the recursion.
Value FromJson(const rapidjson::Value& j, int depth = 0) {
  if (depth > 64 && (j.IsArray() || j.IsObject())) return Value();
  if (j.IsNull()) return Value();
  if (j.IsBool()) return Value(j.GetBool());
  if (j.IsInt64()) return Value(j.GetInt64());
  // Reached by fractions and by integers too large for int64, which are carried as doubles.
  if (j.IsNumber()) return Value(j.GetDouble());
  if (j.IsString()) return Value(std::string(j.GetString(), j.GetStringLength()));
  if (j.IsArray()) {
    engine::reflect::ValueList l;
    for (const auto& e : j.GetArray()) l.push_back(FromJson(e, depth + 1));
    return Value(std::move(l));
  }
  engine::reflect::ValueMap m;
  for (const auto& e : j.GetObject())
    m.emplace(std::string(e.name.GetString(), e.name.GetStringLength()),
              FromJson(e.value, depth + 1));
  return Value(std::move(m));
}

// Edit distance without regard to ASCII case, kept in a single row: before each step row[j] still
// holds the value for one letter less of a, and diag the value up and to the left. "Imge" and
// "Image" are 1 apart, "image" and "Image" 0.
size_t Distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                  std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// "did you mean 'x'?" for the nearest of names, when one is near enough.
std::string Nearest(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  // One more than the largest distance accepted, as the test below is strict. A five-letter word
  // may be 2 edits off, a twelve-letter word 4. On a tie the earlier name stays.
  size_t bestD = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& n : names)
    if (size_t d = Distance(word, n); d < bestD) {
      bestD = d;
      best = n;
    }
  return best.empty() ? "" : "did you mean '" + best + "'?";
}

// A field typed as GameObject or as a component is filled by a path within the layout; other
// object types are left for IsAsset to judge.
bool IsSceneReference(const TypeRef& t) {
  return t.kind == Kind::Object && t.type &&
         (t.type == &engine::reflect::TypeOf<engine::GameObject>() ||
          t.type->kind == engine::reflect::TypeKind::Component);
}

bool IsAsset(const TypeRef& t) {
  engine::AssetKind k;
  return t.kind == Kind::Object && t.type && engine::AssetKindOfType(*t.type, &k);
}

// The hint for a value that Coerce refused. Kinds without a fixed way of writing give an empty
// string, and the printed finding then has no hint.
std::string FormHint(const TypeRef& t) {
  switch (t.kind) {
    case Kind::Color: return "write a colour as \"#RRGGBB[AA]\" or [r, g, b, a] from 0 to 1";
    case Kind::Vector2: return "write it as [x, y] or {\"x\": .., \"y\": ..}";
    case Kind::Vector3: return "write it as [x, y, z]";
    case Kind::Vector4:
    case Kind::Quaternion: return "write it as [x, y, z, w]";
    case Kind::Rect: return "write it as [x, y, width, height]";
    case Kind::Bool: return "write true or false";
    case Kind::Int:
    case Kind::Int64:
    case Kind::Float:
    case Kind::Double: return "write a number";
    case Kind::String: return "write a string";
    case Kind::Enum: {
      std::string names;
      if (t.type)
        for (const auto& [n, v] : t.type->enumInfo.values) names += (names.empty() ? "" : ", ") + n;
      return "one of: " + names;
    }
    default: return "";
  }
}

// One pass over one parsed layout. Most members refer to CheckLayout's arguments, so a walk must
// not outlive that call. CollectPaths has to run over all objects before CheckObject does, because
// references are looked up in paths.
struct LayoutWalk {
  ContentChecker& checker;
  const BundleAssets& bundles;
  const std::string& file;
  std::string_view text;
  const std::string& ownBundle;
  std::map<std::string, size_t> positions;
  std::set<std::string> paths;  // "Top/Child/..." of every object

  void Report(bool error, const std::string& pointer, std::string message, std::string hint) {
    size_t offset = 0;
    // Climbs from the pointer towards the root until some level has a known place. A finding at
    // /objects/0/components/1/type uses that key if it is indexed, then the component's bracket,
    // and so on upwards.
    for (std::string p = pointer;; p.resize(p.rfind('/'))) {
      if (auto it = positions.find(p); it != positions.end()) {
        offset = it->second;
        break;
      }
      if (p.empty() || p.rfind('/') == std::string::npos) break;
    }
    Finding f{error, file, 1, 1, std::move(message), std::move(hint)};
    LineColumn(text, offset, &f.line, &f.column);
    checker.Add(std::move(f));
  }

  // Uses the same default name and the same depth limit as CheckObject, so the paths looked up
  // here match the ones shown in messages. Objects with equal paths share one entry.
  void CollectPaths(const rapidjson::Value& o, const std::string& parent, int depth) {
    if (!o.IsObject() || depth > kMaxDepth) return;
    auto n = o.FindMember("name");
    std::string name =
        n != o.MemberEnd() && n->value.IsString() ? n->value.GetString() : "GameObject";
    std::string path = parent.empty() ? name : parent + "/" + name;
    paths.insert(path);
    if (auto c = o.FindMember("children"); c != o.MemberEnd() && c->value.IsArray())
      for (const auto& child : c->value.GetArray()) CollectPaths(child, path, depth + 1);
  }

  void CheckReference(const TypeRef& t, const rapidjson::Value& v, const std::string& pointer,
                      const std::string& where) {
    // An explicit null leaves the reference unset and is accepted for scene objects and assets
    // alike.
    if (v.IsNull()) return;
    if (IsSceneReference(t)) {
      if (!v.IsString()) {
        Report(true, pointer, where + ": an object reference is a path string",
               "write \"Top/Child\"");
      } else if (!paths.count(v.GetString())) {
        std::vector<std::string> all(paths.begin(), paths.end());
        std::string near = Nearest(v.GetString(), all);
        Report(true, pointer,
               where + ": no object at the path '" + v.GetString() + "' in this layout",
               near.empty() ? "paths start with a top object's name and follow the \"name\"s down"
                            : near);
      }
      return;
    }
    // A bare string names an asset of the layout's own bundle, and so does an object that has
    // "asset" but no string "bundle".
    std::string bundle = ownBundle, asset;
    if (v.IsString()) {
      asset = v.GetString();
    } else if (v.IsObject() && v.HasMember("asset") && v["asset"].IsString()) {
      asset = v["asset"].GetString();
      if (v.HasMember("bundle") && v["bundle"].IsString()) bundle = v["bundle"].GetString();
    } else {
      Report(true, pointer,
             where + ": an asset is named as {\"bundle\": \"...\", \"asset\": \"...\"}",
             "or just the asset's name for one of this layout's own bundle");
      return;
    }
    std::string b = bundle;
    // Brings the name into the form of the map's keys. Lower-casing comes first so that an
    // upper-case extension is cut as well: "UI/Start.AB" becomes "ui/start".
    std::transform(b.begin(), b.end(), b.begin(), [](unsigned char c) { return std::tolower(c); });
    if (b.ends_with(".ab")) b.resize(b.size() - 3);
    // Happens when a layout with no bundle of its own, such as a Resources scene, gives just the
    // asset's name.
    if (b.empty()) {
      Report(true, pointer, where + ": the asset '" + asset + "' names no bundle",
             "add \"bundle\": scenes in Resources/ belong to no bundle");
      return;
    }
    auto it = bundles.find(b);
    if (it == bundles.end()) {
      std::vector<std::string> names;
      for (const auto& [n, a] : bundles) names.push_back(n);
      std::string near = Nearest(b, names);
      Report(true, pointer, where + ": no bundle '" + b + "' (no folder bundles/" + b + "/)",
             near.empty() ? "make the folder, or name a bundle that exists" : near);
      return;
    }
    // Unlike the bundle's name, the asset's name is compared exactly, case included. Nearest
    // ignores case, so a name wrong only in its case still gets a suggestion.
    if (!it->second.count(asset)) {
      std::string near = Nearest(asset, {it->second.begin(), it->second.end()});
      Report(true, pointer, where + ": the bundle '" + b + "' has no asset '" + asset + "'",
             near.empty() ? "assets are named by their file name without the extension" : near);
    }
  }

  // Finds the component's type in the registry and tests each member against the type's fields. An
  // unknown type ends the check of this component, since its fields cannot be known; a bad field
  // is reported and the rest are still checked.
  void CheckComponent(const rapidjson::Value& c, const std::string& pointer,
                      const std::string& obj) {
    if (!c.IsObject()) {
      Report(true, pointer, obj + ": a component entry is not a JSON object", "");
      return;
    }
    auto t = c.FindMember("type");
    if (t == c.MemberEnd() || !t->value.IsString()) {
      Report(true, pointer, obj + ": a component without \"type\"",
             "add \"type\": \"Image\" or the like");
      return;
    }
    const std::string typeName = t->value.GetString();
    const auto* type = engine::reflect::Registry::Instance().Find(typeName);
    // A name can be registered and still be no component; that is reported the same way as an
    // unknown one.
    if (!type || type->kind != engine::reflect::TypeKind::Component) {
      std::vector<std::string> names;
      for (const auto* ti : engine::reflect::Registry::Instance().Types())
        if (ti->kind == engine::reflect::TypeKind::Component) names.push_back(ti->name);
      std::string near = Nearest(typeName, names);
      Report(true, pointer + "/type", obj + ": unknown component type '" + typeName + "'",
             near.empty() ? "`gameshell --dump-api DIR` lists the component types" : near);
      return;
    }
    const std::string where = obj + "." + typeName;
    for (const auto& m : c.GetObject()) {
      std::string key(m.name.GetString(), m.name.GetStringLength());
      if (key == "type") continue;
      const std::string at = pointer + "/" + key;
      const engine::reflect::FieldInfo* f = type->FindField(key);
      // A layout can set a field only if it is known, has a setter and is marked as serialized.
      // The suggestions below pass the same filter, so a hint does not name a field that would be
      // refused.
      if (!f || !f->set || !(f->flags & engine::reflect::kSerialized)) {
        std::vector<std::string> names;
        for (const auto* fi : type->AllFields())
          if (fi->set && (fi->flags & engine::reflect::kSerialized)) names.push_back(fi->name);
        std::string near = Nearest(key, names);
        Report(true, at, where + ": no field '" + key + "'",
               near.empty() ? "the fields a layout sets are listed by `gameshell --dump-api DIR`"
                            : near);
        continue;
      }
      const TypeRef& ft = f->type;
      if (IsSceneReference(ft) || IsAsset(ft)) {
        CheckReference(ft, m.value, at, where + "." + key);
        continue;
      }
      // Elements of a reference list are checked one by one but reported at the field's key. A
      // value that is not an array falls through to Coerce below.
      if (ft.kind == Kind::List && ft.element && m.value.IsArray() &&
          (IsSceneReference(*ft.element) || IsAsset(*ft.element))) {
        for (const auto& e : m.value.GetArray())
          CheckReference(*ft.element, e, at, where + "." + key);
        continue;
      }
      // Only whether the conversion succeeds matters here; the converted value is thrown away.
      Value raw = FromJson(m.value);
      if (!engine::Layout::Coerce(ft, raw))
        Report(true, at,
               where + "." + key + ": cannot use a " + raw.KindName() + " as " + ft.Name(),
               FormHint(ft));
    }
  }

  // Recurses through "children", extending the JSON pointer for places in the text and the name
  // path for messages side by side.
  void CheckObject(const rapidjson::Value& o, const std::string& pointer, const std::string& parent,
                   int depth) {
    if (depth > kMaxDepth) return;
    if (!o.IsObject()) {
      Report(true, pointer, "an object entry is not a JSON object",
             "write {\"name\": ..., \"components\": [...]}");
      return;
    }
    auto n = o.FindMember("name");
    std::string name =
        n != o.MemberEnd() && n->value.IsString() ? n->value.GetString() : "GameObject";
    std::string path = parent.empty() ? name : parent + "/" + name;
    for (const auto& m : o.GetObject()) {
      std::string key = m.name.GetString();
      static const std::set<std::string> known = {"name", "active", "layer", "components",
                                                  "children"};
      // A warning rather than an error, so the build stops on it only with warnings counted as
      // errors.
      if (!known.count(key))
        Report(false, pointer + "/" + key,
               path + ": '" + key + "' is not an object member; ignored",
               "an object has name, active, layer, components and children");
    }
    if (auto c = o.FindMember("components"); c != o.MemberEnd()) {
      if (!c->value.IsArray())
        Report(true, pointer + "/components", path + ": \"components\" is not an array", "");
      else
        for (rapidjson::SizeType i = 0; i < c->value.Size(); ++i)
          CheckComponent(c->value[i], pointer + "/components/" + std::to_string(i), path);
    }
    if (auto c = o.FindMember("children"); c != o.MemberEnd() && c->value.IsArray())
      for (rapidjson::SizeType i = 0; i < c->value.Size(); ++i)
        CheckObject(c->value[i], pointer + "/children/" + std::to_string(i), path, depth + 1);
  }
};

}  // namespace

void ContentChecker::CheckLayout(const std::string& file, std::string_view text,
                                 const std::string& ownBundle) {
  rapidjson::Document doc;
  // The iterative parser keeps its state on the heap, so a deeply nested file cannot exhaust the
  // call stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (doc.HasParseError()) {
    Finding f{true, file, 1, 1, "not valid JSON", "check the commas and brackets around here"};
    LineColumn(text, doc.GetErrorOffset(), &f.line, &f.column);
    findings_.push_back(std::move(f));
    return;
  }
  // A string_view need not end in a NUL, which TrackedStream relies on. The copy has the same
  // bytes, so its offsets hold for text too.
  std::string copy(text);
  TrackedStream stream(copy.c_str());
  ArrayAwareIndex handler(stream);
  // The positions come from the recursive reader (the iterative one reports a container after
  // the bracket that opens it), so it reads only documents whose depth it can take; deeper ones
  // are checked as far as the walk goes, their findings placed at the start of the file.
  if (NestingDepth(doc) <= 4 * kMaxDepth) {
    rapidjson::Reader reader;
    reader.Parse(stream, handler);
  }
  // The offsets are moved out of the handler, so this must come after the reader has run.
  LayoutWalk walk{*this, bundles_, file, text, ownBundle, std::move(handler.index.at), {}};
  auto objects = doc.IsObject() ? doc.FindMember("objects") : doc.MemberEnd();
  if (objects != doc.MemberEnd() && objects->value.IsArray()) {
    // All paths are collected before any object is checked, because a reference may point to an
    // object further down the file.
    for (const auto& o : objects->value.GetArray()) walk.CollectPaths(o, "", 0);
    for (rapidjson::SizeType i = 0; i < objects->value.Size(); ++i)
      walk.CheckObject(objects->value[i], "/objects/" + std::to_string(i), "", 0);
  } else if (doc.IsObject()) {
    // Without an "objects" array the document itself is taken as the single top object, so its
    // pointer is the empty root.
    walk.CollectPaths(doc, "", 0);
    walk.CheckObject(doc, "", "", 0);
  } else {
    walk.Report(true, "", "a layout is {\"objects\": [...]} or one object", "");
  }
}

// A skeleton that does not parse gives one finding at the parser's own place, and the sprites are
// not looked at.
void ContentChecker::CheckSkeleton(const std::string& file, std::string_view text,
                                   const std::string& ownBundle) {
  using engine::skeleton::SkeletonAsset;
  engine::skeleton::ReadFailure where;
  auto read = SkeletonAsset::Parse(text, &where);
  if (!read) {
    findings_.push_back({true, file, where.line, where.column, where.message,
                         "the skeleton format is in docs/skeleton.md"});
    return;
  }
  auto own = bundles_.find(ownBundle);
  const SkeletonAsset& d = **read;
  for (const auto& skin : d.skins)
    for (const auto& e : skin->entries) {
      const auto& a = *e.attachment;
      // When the bundle is not in the map at all, each attachment is reported.
      if (own != bundles_.end() && own->second.count(a.sprite)) continue;
      Finding f{true,
                file,
                1,
                1,
                "attachment \"" + a.name + "\" of skin \"" + skin->name + "\": no sprite \"" +
                    a.sprite + "\" in bundle " + ownBundle,
                "add the image (or its sprite sheet entry) to the skeleton's bundle folder"};
      // Replaces the 1:1 placeholder with the attachment's place, using the nesting skin, slot,
      // attachment. The entry holds only the slot's index, so its name is taken from the skeleton.
      engine::skeleton::PlaceOfPointer(
          text, "/skins/" + skin->name + "/" + d.slots[size_t(e.slot)].name + "/" + a.name, &f.line,
          &f.column);
      findings_.push_back(std::move(f));
    }
}

// Compiles the text in a fresh Lua state of its own, which the unique_ptr closes on every way out.
void ContentChecker::CheckScript(const std::string& file, std::string_view text) {
  std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), lua_close);
  if (!L) return;
  // The "=" makes Lua use the rest of the chunk name as it stands in its messages, which the
  // prefix test below depends on.
  if (luaL_loadbuffer(L.get(), text.data(), text.size(), ("=" + file).c_str()) == 0) return;
  std::string msg = lua_tostring(L.get(), -1) ? lua_tostring(L.get(), -1) : "syntax error";
  Finding f{true, file, 1, 1, msg, "LuaJIT's parser stops here: the error is at or before it"};
  // "file:LINE: message near 'token'": the line from the message, the column from the token.
  if (msg.starts_with(file + ":")) {
    // For "a.lua:3: unexpected symbol near 'x'" the search starts after "a.lua:", finds the colon
    // after the 3, and skips that colon and the blank. A message without the prefix is kept whole
    // at 1:1.
    size_t colon = msg.find(':', file.size() + 1);
    f.line = std::max(1, std::atoi(msg.c_str() + file.size() + 1));
    f.message = colon == std::string::npos ? msg : msg.substr(colon + 2);
    size_t near = f.message.rfind("near '");
    std::string_view rest = text;
    // Drops one line per step, so that rest starts at the line the message names, or is empty if
    // the text has fewer lines.
    for (int l = 1; l < f.line && !rest.empty(); ++l) {
      size_t nl = rest.find('\n');
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    std::string_view lineText = rest.substr(0, rest.find('\n'));
    if (near != std::string::npos) {
      // Six is the length of "near '". The last match in the line is taken; a token that is not in
      // the line, such as an end-of-file mark, leaves the column at 1.
      std::string token = f.message.substr(near + 6);
      if (!token.empty() && token.back() == '\'') token.pop_back();
      if (size_t at = lineText.rfind(token); at != std::string_view::npos && !token.empty())
        f.column = int(at) + 1;
    }
  }
  findings_.push_back(std::move(f));
}

// These are warnings, so a source without the base bundles can still be built. They have no line
// of their own and are placed at the source folder.
void ContentChecker::CheckRequiredBundles(const std::string& source) {
  for (const char* b : {"lua/lua_base", "lua/lua_pb", "fonts/simkai"})
    if (!bundles_.count(b))
      findings_.push_back({false, source, 1, 1,
                           std::string("no bundle ") + b +
                               ": the boot waits for lua/lua_base, lua/lua_pb and " +
                               "fonts/simkai before any script runs, and retries without end",
                           std::string(b) == "fonts/simkai"
                               ? "add a folder bundles/fonts/simkai/ (a font file, or any file)"
                           : std::string(b) == "lua/lua_pb"
                               ? "add a script named *_pb.lua, e.g. lua/Proto/game_pb.lua"
                               : "add lua/Main.lua and lua/Logic/Game.lua"});
}

// Without the folder nothing else can be checked, so that is the one finding given. A missing
// Restart scene is only a warning, while a missing main scene or missing string files are errors.
void ContentChecker::CheckResourcesKit(const fs::path& resources) {
  const std::string dir = resources.string();
  std::error_code ec;
  if (!fs::is_directory(resources, ec)) {
    findings_.push_back({true, dir, 1, 1, "no Resources/ folder in the app template",
                         "it needs main.scene.json (an object \"GameManager\" with the component "
                         "Main), Restart.scene.json and string_<lang>.txt; `gameshell-content new` "
                         "writes one"});
    return;
  }
  const fs::path main = resources / "main.scene.json";
  auto text = engine::ReadFileBytes(main);
  if (!text) {
    findings_.push_back(
        {true, main.string(), 1, 1, "no boot scene: the player loads \"main\" first",
         "add main.scene.json with an object \"GameManager\" carrying {\"type\": \"Main\"}"});
  } else {
    // Resources scenes belong to no bundle, so the empty name makes their asset references name
    // one.
    CheckLayout(main.string(), *text, "");
    rapidjson::Document doc;
    doc.Parse(text->data(), text->size());
    // A std::function because the lambda calls itself for the children. It stops at the first Main
    // it meets, at any level down to the depth limit.
    std::function<bool(const rapidjson::Value&, int)> hasMain = [&](const rapidjson::Value& o,
                                                                    int d) {
      if (!o.IsObject() || d > kMaxDepth) return false;
      if (auto c = o.FindMember("components"); c != o.MemberEnd() && c->value.IsArray())
        for (const auto& comp : c->value.GetArray())
          if (comp.IsObject() && comp.HasMember("type") && comp["type"].IsString() &&
              std::string_view(comp["type"].GetString()) == "Main")
            return true;
      if (auto c = o.FindMember("children"); c != o.MemberEnd() && c->value.IsArray())
        for (const auto& child : c->value.GetArray())
          if (hasMain(child, d + 1)) return true;
      return false;
    };
    bool found = false;
    if (!doc.HasParseError() && doc.IsObject())
      if (auto o = doc.FindMember("objects"); o != doc.MemberEnd() && o->value.IsArray())
        for (const auto& obj : o->value.GetArray()) found = found || hasMain(obj, 0);
    // A parse error has already been reported by CheckLayout, so no second finding is added for
    // it.
    if (!doc.HasParseError() && !found)
      findings_.push_back(
          {true, main.string(), 1, 1, "no object carries the component Main, so nothing boots",
           "add {\"name\": \"GameManager\", \"components\": [{\"type\": \"Main\"}]}"});
  }
  if (auto restart = engine::ReadFileBytes(resources / "Restart.scene.json"))
    CheckLayout((resources / "Restart.scene.json").string(), *restart, "");
  else
    findings_.push_back({false, (resources / "Restart.scene.json").string(), 1, 1,
                         "no Restart scene: GameManager:Restart() would find nothing to load",
                         "add one object with {\"type\": \"Restart\"}"});
  bool anyStrings = false;
  // With the error code given, a folder that cannot be opened yields no entries and ends in the
  // finding about missing string files.
  for (const auto& e : fs::directory_iterator(resources, ec)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with("string_") || !name.ends_with(".txt")) continue;
    anyStrings = true;
    auto s = engine::ReadFileBytes(e.path());
    if (!s) continue;
    // Counts lines of text rather than line ends: a newline adds a line only if something follows
    // it. "a\r\nb\r\n" has 2 lines, an empty file 0.
    int line = 1, lines = s->empty() ? 0 : 1;
    size_t lineStart = 0;
    bool warned = false;
    for (size_t i = 0; i < s->size(); ++i) {
      if ((*s)[i] != '\n') continue;
      // Reported once per file, at the first newline without a carriage return. The test for 0
      // keeps the look back inside the text.
      if ((i == 0 || (*s)[i - 1] != '\r') && !warned) {
        findings_.push_back({false, e.path().string(), line, int(i - lineStart) + 1,
                             "a line ends in LF alone: the start-up screen splits its texts at "
                             "CRLF, so they run together and a pop-up shows blank",
                             "save the file with CRLF line ends (e.g. unix2dos)"});
        warned = true;
      }
      ++line;
      lineStart = i + 1;
      if (i + 1 < s->size()) ++lines;
    }
    // Skipped after an LF finding, so that a file gets one finding about its lines at most.
    if (!warned && lines < 9)
      findings_.push_back(
          {false, e.path().string(), 1, 1,
           "only " + std::to_string(lines) + " lines: the start-up screen shows lines 1 to 9",
           "one text per line, as in the starter's string_en.txt"});
  }
  if (!anyStrings)
    findings_.push_back({true, dir, 1, 1, "no string_<lang>.txt: the start-up screen has no texts",
                         "add string_cn.txt (the fallback) or one per language, CRLF line ends"});
}

bool ContentChecker::Report(std::ostream& err, bool warningsAsErrors) const {
  bool stop = false;
  for (const Finding& f : findings_) {
    err << f.file << ":" << f.line << ":" << f.column << ": " << (f.error ? "error" : "warning")
        << ": " << f.message;
    if (!f.hint.empty()) err << " (" << f.hint << ")";
    err << "\n";
    // Only remembered, not returned at once, so that the remaining findings are still printed.
    stop = stop || f.error || warningsAsErrors;
  }
  return stop;
}
