/*
 * Turns a JSON object into a new instance of a registered class and back, driven by the class's
 * reflection data. Reading parses the text, looks up each member's field, converts the JSON with
 * FromJson to a registry Value and hands that to the field's setter; writing takes Values from the
 * getters and sends them through WriteValue. An unsuitable class throws in both directions, while
 * bad input text comes back as a failed Result. Messages carry the class and field name once a
 * field is known.
 */
#include "shell/util/JsonRecord.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/reflect/Convert.h"

namespace LuaFramework {

namespace {

// The parser checks the raw bytes, but a \uD800-\uDFFF escape without its pair decodes to
// the 3-byte form of a surrogate (ED A0..BF xx), which is not UTF-8 and which no writer
// accepts back. Such text is refused on reading.
bool EncodesSurrogate(const char* s, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i)
    if (static_cast<unsigned char>(s[i]) == 0xED &&
        (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0)
      return true;
  return false;
}

using engine::reflect::FieldInfo;
using engine::reflect::Kind;
using engine::reflect::TypeInfo;
using engine::reflect::TypeRef;
using engine::reflect::Value;
using engine::reflect::ValueList;
using engine::reflect::ValueMap;

// Both pointers refer into the registry's type descriptions and own nothing.
struct OwnedField {
  const TypeInfo* owner;
  const FieldInfo* field;
};

// Serialized instance fields, bases first, each with the class that registered it (its
// setter and getter expect a pointer to that class).
std::vector<OwnedField> SerializedFields(const TypeInfo& type) {
  // The chain runs from the class up to its root and is then walked backwards: for C derived from
  // B derived from A, the fields come out as A, B, C.
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = &type; t; t = t->base) chain.push_back(t);
  std::vector<OwnedField> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const FieldInfo& f : (*it)->fields)
      if ((f.flags & engine::reflect::kSerialized) && !f.IsStatic()) out.push_back({*it, &f});
  return out;
}

const char* JsonKind(const rapidjson::Value& j) {
  switch (j.GetType()) {
    case rapidjson::kNullType: return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return "boolean";
    case rapidjson::kObjectType: return "object";
    case rapidjson::kArrayType: return "array";
    case rapidjson::kStringType: return "string";
    // The number's stored form decides: 3 is an integer, but 3.0 is parsed as a double and
    // reported as a number.
    case rapidjson::kNumberType: return j.IsInt64() || j.IsUint64() ? "integer" : "number";
  }
  return "?";
}

// Converts a non-null JSON value to the registry value of ref's kind; false (with err) when
// the JSON type does not fit. Recursion follows the field's type, never the input's depth.
bool FromJson(const rapidjson::Value& j, const TypeRef& ref, Value& out, std::string& err) {
  switch (ref.kind) {
    case Kind::Bool:
      // The comma operator stores the value first and then returns true. A break instead leads to
      // the shared type mismatch message at the end.
      if (j.IsBool()) return out = j.GetBool(), true;
      break;
    case Kind::Int:
    case Kind::Enum:
      // IsInt also checks the 32-bit range, so 2147483648 is refused here rather than cut down,
      // and 3.0 is refused as well.
      if (j.IsInt()) return out = int64_t{j.GetInt()}, true;
      break;
    case Kind::Int64:
      if (j.IsInt64()) return out = j.GetInt64(), true;
      break;
    case Kind::Float:
      // Integers are accepted too. The range check refuses values such as 1e39, which a float
      // cannot hold (FLT_MAX is about 3.4e38).
      if (j.IsNumber() && std::fabs(j.GetDouble()) <= FLT_MAX) return out = j.GetDouble(), true;
      break;
    case Kind::Double:
      if (j.IsNumber()) return out = j.GetDouble(), true;
      break;
    case Kind::String:
    case Kind::Bytes:
      if (!j.IsString()) break;
      if (EncodesSurrogate(j.GetString(), j.GetStringLength())) {
        err = "text is not valid UTF-8 (an unpaired \\u surrogate)";
        return false;
      }
      if (ref.kind == Kind::String)
        return out = std::string(j.GetString(), j.GetStringLength()), true;
      return out = engine::reflect::Bytes{std::string(j.GetString(), j.GetStringLength())}, true;
    case Kind::List:
      if (j.IsArray() && ref.element) {
        ValueList list;
        list.reserve(j.Size());
        for (const rapidjson::Value& e : j.GetArray()) {
          Value v;
          // Nulls are stopped before the recursive call, which requires a non-null value. One bad
          // element fails the whole list, and out is left unset.
          if (e.IsNull()) {
            err = "null in a list of " + ref.element->Name();
            return false;
          }
          if (!FromJson(e, *ref.element, v, err)) return false;
          list.push_back(std::move(v));
        }
        out = Value(std::move(list));
        return true;
      }
      break;
    case Kind::Map:
      if (j.IsObject() && ref.element) {
        ValueMap map;
        for (const auto& m : j.GetObject()) {
          Value v;
          if (m.value.IsNull()) {
            err = "null in a map of " + ref.element->Name();
            return false;
          }
          if (!FromJson(m.value, *ref.element, v, err)) return false;
          if (EncodesSurrogate(m.name.GetString(), m.name.GetStringLength())) {
            err = "key is not valid UTF-8 (an unpaired \\u surrogate)";
            return false;
          }
          // When a key occurs twice the later value wins: {"a":1,"a":2} gives 2.
          map.insert_or_assign(std::string(m.name.GetString(), m.name.GetStringLength()),
                               std::move(v));
        }
        out = Value(std::move(map));
        return true;
      }
      break;
    default: err = "a " + ref.Name() + " field cannot be read from JSON"; return false;
  }
  err = ref.Name() + " expected, got " + JsonKind(j);
  return false;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                 rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

void WriteText(Writer& w, const std::string& s, const std::string& where) {
  // The length is checked before the cast below, which would otherwise silently shorten the text.
  if (s.size() > std::numeric_limits<rapidjson::SizeType>::max())
    throw std::runtime_error(where + ": text too long for JSON");
  // The validating writer returns false on malformed UTF-8, so the result has to be checked here.
  if (!w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())))
    throw std::runtime_error(where + ": text is not valid UTF-8");
}

// Picks the JSON form from what the Value holds, not from the field's declared type. Nested
// elements pass the same where along, so an error deep in a list names the outer field.
void WriteValue(Writer& w, const Value& v, const std::string& where) {
  if (v.IsNil()) {
    w.Null();
  } else if (const bool* b = v.As<bool>()) {
    w.Bool(*b);
  } else if (const int64_t* i = v.As<int64_t>()) {
    w.Int64(*i);
  } else if (const double* d = v.As<double>()) {
    // JSON has no form for NaN or infinity. The writer would refuse the number after the key was
    // already out, and its result is not looked at here.
    if (!std::isfinite(*d)) throw std::runtime_error(where + ": a non-finite number");
    w.Double(*d);
  } else if (const std::string* s = v.As<std::string>()) {
    WriteText(w, *s, where);
  } else if (const auto* bytes = v.As<engine::reflect::Bytes>()) {
    // Bytes are written as plain JSON text without any encoding step, so data that is not valid
    // UTF-8 throws.
    WriteText(w, bytes->data, where);
  } else if (const ValueList* list = v.List()) {
    w.StartArray();
    for (const Value& e : *list) WriteValue(w, e, where);
    w.EndArray();
  } else if (const ValueMap* map = v.Map()) {
    w.StartObject();
    for (const auto& [key, e] : *map) {
      WriteText(w, key, where);
      WriteValue(w, e, where);
    }
    w.EndObject();
  } else {
    throw std::runtime_error(where + ": a " + v.KindName() + " cannot be written as JSON");
  }
}

}  // namespace

void RequireJsonRecordType(const TypeInfo& type) {
  // The factory is demanded for writing too, although only reading calls it, so a class that can
  // be written can also be created again.
  if (!type.registered || !type.create)
    throw std::runtime_error("JSON records need a registered, default-constructible class: " +
                             (type.name.empty() ? std::string("(unregistered)") : type.name));
}

engine::Result<std::shared_ptr<void>> ParseJsonRecord(const TypeInfo& type, std::string_view text) {
  using R = engine::Result<std::shared_ptr<void>>;
  RequireJsonRecordType(type);
  // JSON text never holds a raw NUL, and the parser would take one for the end of input.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos)
    return R::Fail("offset " + std::to_string(nul) + ": NUL byte in JSON text");
  rapidjson::Document doc;
  // Strict UTF-8 so that bytes read with the wrong transform setting never pass; iterative
  // so that deep nesting cannot exhaust the stack.
  doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.data(),
                                                                                    text.size());
  if (doc.HasParseError())
    return R::Fail("offset " + std::to_string(doc.GetErrorOffset()) + ": " +
                   rapidjson::GetParseError_En(doc.GetParseError()));
  if (!doc.IsObject()) return R::Fail(std::string("a JSON object expected, got ") + JsonKind(doc));

  // Members missing from the text keep what the factory set. A failure further down drops this
  // record, so the caller never receives a half-filled one.
  std::shared_ptr<void> record = type.create();
  for (const auto& m : doc.GetObject()) {
    engine::reflect::FieldLookup f = type.FindField({m.name.GetString(), m.name.GetStringLength()});
    // Unknown members are skipped without an error, as are static, unserialized and setter-less
    // fields; their values are not even type checked.
    if (!f || !(f->flags & engine::reflect::kSerialized) || f->IsStatic() || !f->set) continue;
    const std::string where = type.name + "." + f->name;
    Value v;
    std::string err;
    // A null skips the conversion and leaves v nil, so the setter decides whether the field can
    // take it.
    if (!m.value.IsNull() && !FromJson(m.value, f->type, v, err))
      return R::Fail(where + ": " + err);
    try {
      // A field may come from a base class, so the pointer is first converted to the class that
      // registered it. Only ArgumentError is handled; other exceptions from a setter reach the
      // caller.
      f->set(type.CastTo(record.get(), *f.owner), v);
    } catch (const engine::reflect::ArgumentError& e) {
      // A null on a field that cannot be absent counts as a missing member.
      if (!v.IsNil()) return R::Fail(where + ": " + e.what());
    }
  }
  return record;
}

std::string WriteJsonRecord(const TypeInfo& type, const void* record) {
  RequireJsonRecordType(type);
  // The cast is only there to fit CastTo, which is given a mutable pointer; the fields are read
  // through getters alone. record must point to an object of exactly the given type, since the
  // conversions start from it.
  void* self = const_cast<void*>(record);
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  for (const OwnedField& f : SerializedFields(type)) {
    // Fields without a getter are left out. One with a getter but no setter is written, then
    // ignored when the text is read back.
    if (!f.field->get) continue;
    const std::string where = type.name + "." + f.field->name;
    WriteText(w, f.field->name, where);
    WriteValue(w, f.field->get(type.CastTo(self, *f.owner)), where);
  }
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace LuaFramework
