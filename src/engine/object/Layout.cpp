/*
 * Turns JSON layouts into object trees. Build parses the text, and BuildObject creates each object
 * with its lifecycle held back, adds its components and passes every field to SetField. SetField
 * converts the value through Coerce or the asset resolver, but queues scene references in the
 * BuildContext, since their targets may not exist yet. Build resolves those queues once all top
 * objects are in place, and Load then activates the result. AssetRefs walks the same JSON without
 * creating anything.
 */
#include "engine/object/Layout.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Convert.h"
#include "engine/reflect/ValueTypes.h"
#include "engine/runtime/Log.h"

namespace engine {

using reflect::Kind;
using reflect::TypeRef;
using reflect::Value;
using reflect::ValueList;
using reflect::ValueMap;

namespace {

Layout::AssetResolver& Resolver() {
  static Layout::AssetResolver r;
  return r;
}

// Layouts come from outside: nesting past these depths is cut off (with a warning) rather
// than followed into a stack overflow.
constexpr int kMaxValueDepth = 64;
// Depth counts from 0 and is compared with a greater-than, so objects at depth 256 are still built
// and those at 257 are skipped.
constexpr int kMaxObjectDepth = 256;

// The integer test comes before the general number test, so 3 stays an integer while 3.5, or a
// whole number too large for int64_t, becomes a double. Past the depth limit a list or map becomes
// an empty value, but plain values are still read.
Value FromJson(const rapidjson::Value& j, int depth = 0) {
  if (depth > kMaxValueDepth && (j.IsArray() || j.IsObject())) return Value();
  if (j.IsNull()) return Value();
  if (j.IsBool()) return Value(j.GetBool());
  if (j.IsInt64()) return Value(j.GetInt64());
  if (j.IsNumber()) return Value(j.GetDouble());
  if (j.IsString()) return Value(std::string(j.GetString(), j.GetStringLength()));
  if (j.IsArray()) {
    ValueList l;
    for (const auto& e : j.GetArray()) l.push_back(FromJson(e, depth + 1));
    return Value(std::move(l));
  }
  ValueMap m;
  for (const auto& e : j.GetObject())
    m.emplace(std::string(e.name.GetString(), e.name.GetStringLength()),
              FromJson(e.value, depth + 1));
  return Value(std::move(m));
}

// Reads numbered components of a vector-like value: a map by the given names, or a list.
bool Components(const Value& v, const reflect::ValueTypeInfo& type, float* out) {
  // Components the input leaves out are not written, so the caller must fill out with defaults
  // first. With 2 required of 3, the list [5, 6] sets out[0] and out[1] and keeps out[2], while
  // [5] is refused. List elements beyond type.count are ignored. On failure out may already be
  // partly written.
  const size_t required = type.requiredInLayouts;
  if (const ValueList* l = v.List()) {
    if (l->size() < required) return false;
    for (size_t i = 0; i < type.count && i < l->size(); ++i) {
      if (!(*l)[i].IsNumber()) return false;
      out[i] = float((*l)[i].AsNumber());
    }
    return true;
  }
  if (const ValueMap* m = v.Map()) {
    for (size_t i = 0; i < type.count; ++i) {
      auto it = m->find(type.fields[i]);
      if (it != m->end()) {
        if (!it->second.IsNumber()) return false;
        out[i] = float(it->second.AsNumber());
      } else if (i < required) {
        return false;
      }
    }
    return true;
  }
  return false;
}

// "#FF8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha 1 because no fourth pair is
// present. Every digit is checked beforehand, since strtol would stop quietly at a bad character
// and return a wrong number.
std::optional<Color> ParseHexColor(const std::string& s) {
  if (s.size() != 7 && s.size() != 9) return std::nullopt;
  if (s[0] != '#') return std::nullopt;
  for (size_t i = 1; i < s.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  auto byte = [&](size_t at) {
    return float(std::strtol(s.substr(at, 2).c_str(), nullptr, 16)) / 255.0f;
  };
  return Color{byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
}

// A single scene reference waiting for the tree. SetField queues it and Build resolves it, so a
// path may name an object that appears later in the document.
struct PendingRef {
  GameObject* owner;
  Component* component;
  const reflect::FieldInfo* field;
  std::string path;
};

// A list field of scene references: every element a path, or null for an empty entry.
struct PendingListRef {
  GameObject* owner;
  Component* component;
  const reflect::FieldInfo* field;
  std::vector<std::optional<std::string>> paths;
};

// State of one Build call. The queues fill while objects are being built, but roots receives a top
// object only after its whole subtree is done, so ResolvePath is of use only after the last
// BuildObject.
struct BuildContext {
  std::string file;
  std::vector<GameObject*> roots;
  std::vector<PendingRef> refs;
  std::vector<PendingListRef> listRefs;
};

// Scene objects and components are named by paths inside the layout.
bool IsSceneReference(const TypeRef& t) {
  // Object fields of other types, such as assets or plain classes, are not paths and take the
  // conversion route in SetField.
  return t.kind == Kind::Object && t.type &&
         (t.type == &reflect::TypeOf<GameObject>() || t.type->kind == reflect::TypeKind::Component);
}

// "Canvas/Panel/Button" picks the root named "Canvas" and asks its transform for "Panel/Button";
// without a slash the root itself is the answer. The first root with the name decides: if the rest
// is not found below it, a later root of the same name is not tried.
GameObject* ResolvePath(const BuildContext& ctx, const std::string& path) {
  std::string_view p = path;
  size_t slash = p.find('/');
  std::string_view first = p.substr(0, slash);
  for (GameObject* r : ctx.roots)
    if (r->GetName() == first) {
      if (slash == std::string_view::npos) return r;
      Transform* t = r->transform()->Find(p.substr(slash + 1));
      return t ? t->gameObject() : nullptr;
    }
  return nullptr;
}

void SetField(BuildContext& ctx, GameObject* go, Component* comp, const reflect::FieldInfo& f,
              const Value& raw, const std::string& where) {
  // Scene references wait until the whole tree exists.
  if (IsSceneReference(f.type))
    if (auto s = raw.As<std::string>()) {
      // The address of f is kept until Build resolves the queue, so f must be the registered field
      // and not a temporary.
      ctx.refs.push_back({go, comp, &f, *s});
      return;
    }
  std::optional<Value> v;
  if (f.type.kind == Kind::List && f.type.element && raw.List()) {
    const TypeRef& el = *f.type.element;
    if (IsSceneReference(el)) {
      PendingListRef pending{go, comp, &f, {}};
      // Cleared by any element that is neither null nor a string. The list is then not queued and
      // goes through the general conversion below.
      bool paths = true;
      for (const Value& e : *raw.List()) {
        if (e.IsNil())
          pending.paths.emplace_back(std::nullopt);
        else if (auto s = e.As<std::string>())
          pending.paths.emplace_back(*s);
        else
          paths = false;
      }
      if (paths) {
        ctx.listRefs.push_back(std::move(pending));
        return;
      }
    } else if (el.kind == Kind::Object) {
      // Assets (sprites, textures...) one by one through the resolver; null stays empty.
      ValueList out;
      bool ok = true;
      for (const Value& e : *raw.List()) {
        // Null is wrapped as an empty value, because an empty optional would mean that the
        // conversion failed. The resolver is asked only for elements Coerce refuses, and one
        // element that both refuse drops the list built here.
        std::optional<Value> x = e.IsNil() ? std::optional<Value>(Value()) : Layout::Coerce(el, e);
        if (!x && Resolver()) x = Resolver()(el, e);
        if (!x) {
          ok = false;
          break;
        }
        out.push_back(std::move(*x));
      }
      if (ok) v = Value(std::move(out));
    }
  }
  // Reached with v empty for everything not converted above. The resolver gets the whole value
  // only after Coerce has refused it, so a type Coerce can handle does not reach the hook.
  if (!v) v = Layout::Coerce(f.type, raw);
  if (!v && Resolver()) v = Resolver()(f.type, raw);
  if (!v) {
    Log::Warning(ctx.file + ": " + where + "." + f.name + ": cannot use a " + raw.KindName() +
                 " as " + f.type.Name());
    return;
  }
  try {
    f.set(static_cast<Object*>(comp), *v);
  } catch (const std::exception& e) {
    Log::Warning(ctx.file + ": " + where + "." + f.name + ": " + e.what());
  }
}

// Returns null for an entry it skips, and the callers carry on with the next one. An object exists
// before its components and children are read, so each child can be created directly under its
// parent's transform.
GameObject* BuildObject(BuildContext& ctx, const rapidjson::Value& j, Transform* parent,
                        int depth = 0) {
  if (depth > kMaxObjectDepth) {
    Log::Warning(ctx.file + ": objects nested deeper than " + std::to_string(kMaxObjectDepth) +
                 " levels; skipped");
    return nullptr;
  }
  if (!j.IsObject()) {
    Log::Warning(ctx.file + ": an object entry is not a JSON object; skipped");
    return nullptr;
  }
  std::string name = "GameObject";
  if (auto it = j.FindMember("name"); it != j.MemberEnd() && it->value.IsString())
    name = it->value.GetString();
  GameObject* go = GameObject::CreateDeferred(name, parent);
  if (auto it = j.FindMember("layer"); it != j.MemberEnd() && it->value.IsInt())
    go->layer = it->value.GetInt();
  if (auto it = j.FindMember("active"); it != j.MemberEnd() && it->value.IsBool())
    go->SetActive(it->value.GetBool());

  if (auto it = j.FindMember("components"); it != j.MemberEnd() && it->value.IsArray()) {
    for (const auto& cj : it->value.GetArray()) {
      if (!cj.IsObject()) continue;
      auto tIt = cj.FindMember("type");
      if (tIt == cj.MemberEnd() || !tIt->value.IsString()) {
        Log::Warning(ctx.file + ": " + name + ": a component without \"type\"; skipped");
        continue;
      }
      std::string typeName = tIt->value.GetString();
      const reflect::TypeInfo* type = reflect::Registry::Instance().Find(typeName);
      if (!type || type->kind != reflect::TypeKind::Component) {
        Log::Warning(ctx.file + ": " + name + ": unknown component type '" + typeName + "'");
        continue;
      }
      Component* comp = go->AddComponent(*type);
      // A component that could not be added is skipped along with its fields; the rest of the
      // object is still built.
      if (!comp) continue;
      for (const auto& m : cj.GetObject()) {
        std::string key(m.name.GetString(), m.name.GetStringLength());
        if (key == "type") continue;
        // Looked up on the component's own type, and accepted only if it has a setter and is
        // marked serialized. Anything else is logged as if the field did not exist.
        const reflect::FieldInfo* f = comp->GetType().FindField(key);
        if (!f || !f->set || !(f->flags & reflect::kSerialized)) {
          Log::Warning(ctx.file + ": " + name + "." + typeName + ": no field '" + key + "'");
          continue;
        }
        SetField(ctx, go, comp, *f, FromJson(m.value), name + "." + typeName);
      }
    }
  }
  // The returned child is not needed here: it already hangs under this transform, and only top
  // objects belong in roots.
  if (auto it = j.FindMember("children"); it != j.MemberEnd() && it->value.IsArray())
    for (const auto& cj : it->value.GetArray()) BuildObject(ctx, cj, go->transform(), depth + 1);
  return go;
}

// Line and column count from 1, and the column counts bytes, so a multi-byte UTF-8 character moves
// it by more than one. For a brace, a newline and two spaces, offset 4 gives "2:3".
std::string PositionText(std::string_view text, size_t offset) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

}  // namespace

void Layout::SetAssetResolver(AssetResolver resolver) { Resolver() = std::move(resolver); }
const Layout::AssetResolver& Layout::assetResolver() { return Resolver(); }

// An empty optional means the value does not fit the type, whereas an optional holding an empty
// Value is a successful result. Callers must keep the two apart: SetField turns to the resolver
// only on the first. Lists, maps and inline objects convert their contents by calling this again.
std::optional<Value> Layout::Coerce(const TypeRef& type, const Value& v) {
  switch (type.kind) {
    case Kind::Any: return v;
    case Kind::Bool:
      if (v.Is<bool>()) return v;
      if (v.IsNumber()) return Value(v.AsNumber() != 0);
      return std::nullopt;
    case Kind::Int:
    case Kind::Int64:
      // The fraction is cut off toward zero: 2.9 becomes 2 and -2.9 becomes -2.
      if (v.IsNumber()) return Value(int64_t(v.AsNumber()));
      return std::nullopt;
    case Kind::Float:
    case Kind::Double:
      if (v.IsNumber()) return Value(v.AsNumber());
      return std::nullopt;
    case Kind::String:
      if (v.Is<std::string>()) return v;
      if (v.IsNil()) return Value(std::string());
      return std::nullopt;
    case Kind::Bytes:
      if (auto s = v.As<std::string>()) return Value(reflect::Bytes{*s});
      return std::nullopt;
    case Kind::Vector2:
    case Kind::Vector3:
    case Kind::Vector4:
    case Kind::Quaternion:
    case Kind::Rect:
    case Kind::Color: {
      // Only a colour may be written as a string. For the other kinds here a string falls through
      // to Components, which refuses whatever is neither a list nor a map.
      if (auto s = v.As<std::string>(); s && type.kind == Kind::Color) {
        auto col = ParseHexColor(*s);
        return col ? std::optional<Value>(Value(*col)) : std::nullopt;
      }
      const reflect::ValueTypeInfo& vt = *reflect::ValueTypeOf(type.kind);
      // Filled with the type's defaults so that components missing from the input keep them. The
      // type's defaults and its count must fit in these four slots.
      float c[4];
      std::copy(std::begin(vt.defaults), std::end(vt.defaults), c);
      if (!Components(v, vt, c)) return std::nullopt;
      return reflect::MakeValueType(vt, c);
    }
    case Kind::Enum:
      // A number is taken as it is, without checking that the enum has such a value; a name must
      // be known to the enum.
      if (v.IsNumber()) return Value(int64_t(v.AsNumber()));
      if (auto s = v.As<std::string>(); s && type.type)
        if (const int64_t* x = type.type->enumInfo.ValueOf(*s)) return Value(*x);
      return std::nullopt;
    case Kind::List: {
      const ValueList* l = v.List();
      // Null gives an empty list, but for a map it is refused. Conversion is all or nothing: one
      // element that does not fit refuses the whole list.
      if (!l) return v.IsNil() ? std::optional<Value>(Value(ValueList{})) : std::nullopt;
      ValueList out;
      for (const Value& e : *l) {
        auto x = type.element ? Coerce(*type.element, e) : std::optional<Value>(e);
        if (!x) return std::nullopt;
        out.push_back(std::move(*x));
      }
      return Value(std::move(out));
    }
    case Kind::Map: {
      const ValueMap* m = v.Map();
      if (!m) return std::nullopt;
      ValueMap out;
      for (const auto& [k, e] : *m) {
        auto x = type.element ? Coerce(*type.element, e) : std::optional<Value>(e);
        if (!x) return std::nullopt;
        out.emplace(k, std::move(*x));
      }
      return Value(std::move(out));
    }
    case Kind::Object: {
      // A plain registered class written inline: a fresh instance with the given fields.
      const reflect::TypeInfo* t = type.type;
      const ValueMap* m = v.Map();
      // A type without a create function is refused here, which lets SetField offer the value to
      // the asset resolver instead.
      if (!t || !m || !t->create) return std::nullopt;
      std::shared_ptr<void> obj = t->create();
      for (const auto& [k, e] : *m) {
        reflect::FieldLookup f = t->FindField(k);
        // Unknown or unsettable names are passed over without a log entry, but a known field whose
        // value does not fit refuses the whole object.
        if (!f || !f->set) continue;
        auto x = Coerce(f->type, e);
        if (!x) return std::nullopt;
        // The setter is given the instance cast to the owner type the lookup reported, not the
        // bare pointer from create.
        f->set(t->CastTo(obj.get(), *f.owner), *x);
      }
      return Value(reflect::ObjectRef{t, {}, obj});
    }
    case Kind::Void:
    case Kind::Function: return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// The one way a layout's text is read: without recursion, however deep the input.
Result<void> ParseLayout(std::string_view json, const std::string& file, rapidjson::Document& doc) {
  doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (doc.HasParseError())
    return Result<void>::Fail(file + ":" + PositionText(json, doc.GetErrorOffset()) + ": " +
                              rapidjson::GetParseError_En(doc.GetParseError()));
  return {};
}

// How deep Build goes into a document: objects in "children" arrays to kMaxObjectDepth, each
// holding components whose values go kMaxValueDepth deep.
constexpr int kMaxDocumentDepth = 2 * kMaxObjectDepth + kMaxValueDepth + 8;

}  // namespace

Result<std::vector<Layout::AssetRef>> Layout::AssetRefs(std::string_view json,
                                                        const std::string& file) {
  rapidjson::Document doc;
  if (Result<void> parsed = ParseLayout(json, file, doc); !parsed)
    return Result<std::vector<AssetRef>>::Fail(parsed.error());
  std::vector<AssetRef> refs;
  // A stack of its own: a deep document costs memory in proportion to its size, never stack.
  std::vector<std::pair<const rapidjson::Value*, int>> todo{{&doc, 0}};
  bool cut = false;
  while (!todo.empty()) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    if (!v->IsObject() && !v->IsArray()) continue;
    // The limit is 2 * 256 + 64 + 8 = 584. Each level of objects costs two levels of JSON, the
    // object and its "children" array, which is why the object depth counts twice.
    if (depth > kMaxDocumentDepth) {
      cut = true;
      continue;
    }
    if (v->IsArray()) {
      // Pushed from last to first so that they are popped in document order: for [A, B] the stack
      // receives B, then A, and A is read next. The members of an object below are pushed the same
      // way.
      for (auto it = v->End(); it != v->Begin();) todo.emplace_back(&*--it, depth + 1);
      continue;
    }
    auto b = v->FindMember("bundle");
    auto a = v->FindMember("asset");
    // Recorded wherever the two strings occur together, whatever the surrounding field is.
    // Repeated references are kept, and the object's members are still searched afterwards.
    if (b != v->MemberEnd() && a != v->MemberEnd() && b->value.IsString() && a->value.IsString())
      refs.push_back({std::string(b->value.GetString(), b->value.GetStringLength()),
                      std::string(a->value.GetString(), a->value.GetStringLength())});
    for (auto it = v->MemberEnd(); it != v->MemberBegin();)
      todo.emplace_back(&(--it)->value, depth + 1);
  }
  if (cut)
    Log::Warning(file + ": nested deeper than " + std::to_string(kMaxDocumentDepth) +
                 " levels; the rest is not read");
  return refs;
}

// Every failure is returned before the first object is created, so a failed result leaves nothing
// behind in the scene. Later problems are logged and cost only the entry or field concerned.
Result<std::vector<GameObject*>> Layout::Build(std::string_view json, const std::string& file,
                                               Transform* parent) {
  rapidjson::Document doc;
  if (Result<void> parsed = ParseLayout(json, file, doc); !parsed)
    return Result<std::vector<GameObject*>>::Fail(parsed.error());
  if (!doc.IsObject())
    return Result<std::vector<GameObject*>>::Fail(file + ": a layout must be a JSON object");

  BuildContext ctx;
  ctx.file = file;
  auto objects = doc.FindMember("objects");
  // Without an "objects" member the document itself is taken as the one top object.
  if (objects != doc.MemberEnd()) {
    if (!objects->value.IsArray())
      return Result<std::vector<GameObject*>>::Fail(file + ": \"objects\" must be an array");
    for (const auto& oj : objects->value.GetArray())
      if (GameObject* go = BuildObject(ctx, oj, parent)) ctx.roots.push_back(go);
  } else if (GameObject* go = BuildObject(ctx, doc, parent)) {
    ctx.roots.push_back(go);
  }

  for (const PendingRef& r : ctx.refs) {
    GameObject* target = ResolvePath(ctx, r.path);
    if (!target) {
      Log::Warning(file + ": " + r.owner->GetName() + "." + r.field->name + ": no object at '" +
                   r.path + "'");
      continue;
    }
    Value v;
    // A GameObject field takes the object at the path; a component field takes the component of
    // its own type found on that object, so the path does not name the component.
    if (r.field->type.type == &reflect::TypeOf<GameObject>()) {
      v = reflect::Convert<GameObject*>::To(target);
    } else {
      Component* c = target->GetComponent(*r.field->type.type);
      if (!c) {
        Log::Warning(file + ": " + r.owner->GetName() + "." + r.field->name + ": '" + r.path +
                     "' has no " + r.field->type.type->name);
        continue;
      }
      v = reflect::Convert<Component*>::To(c);
    }
    try {
      r.field->set(static_cast<Object*>(r.component), v);
    } catch (const std::exception& e) {
      Log::Warning(file + ": " + r.field->name + ": " + e.what());
    }
  }
  for (const PendingListRef& r : ctx.listRefs) {
    const reflect::TypeInfo* el = r.field->type.element->type;
    ValueList list;
    for (const auto& path : r.paths) {
      // A null entry stays empty silently, while a path that finds nothing is logged. With "A"
      // present and "B" absent, ["A", null, "B"] gives three entries, the last two empty.
      GameObject* target = path ? ResolvePath(ctx, *path) : nullptr;
      if (path && !target)
        Log::Warning(file + ": " + r.owner->GetName() + "." + r.field->name + ": no object at '" +
                     *path + "'");
      if (!target) {
        list.emplace_back();  // an empty entry keeps the others' places
      } else if (el == &reflect::TypeOf<GameObject>()) {
        list.push_back(reflect::Convert<GameObject*>::To(target));
      } else {
        Component* c = target->GetComponent(*el);
        if (!c)
          Log::Warning(file + ": " + r.owner->GetName() + "." + r.field->name + ": '" + *path +
                       "' has no " + el->name);
        list.push_back(c ? reflect::Convert<Component*>::To(c) : Value());
      }
    }
    try {
      r.field->set(static_cast<Object*>(r.component), Value(std::move(list)));
    } catch (const std::exception& e) {
      Log::Warning(file + ": " + r.field->name + ": " + e.what());
    }
  }
  return ctx.roots;
}

Result<std::vector<GameObject*>> Layout::Load(std::string_view json, const std::string& file,
                                              Transform* parent) {
  auto r = Build(json, file, parent);
  if (!r) return r;
  // Handles are taken before any activation, because the lifecycle code of one root may destroy
  // another. A destroyed root then reads as null and is skipped.
  std::vector<Handle<GameObject>> roots(r.value().begin(), r.value().end());
  for (auto& h : roots)
    if (GameObject* go = h.Get()) go->ActivateDeferred();
  return r;
}

}  // namespace engine
