// The value types scripts see as tables of numbers (Vector2/3/4, Color, Rect, Quaternion):
// their names and fields in one table that the script binding, the layout loader and the API
// docs all read.
#pragma once

#include <span>
#include <type_traits>

#include "engine/reflect/TypeInfo.h"

namespace engine::reflect {

constexpr size_t kValueTypeCount = 6;
template <class T>
constexpr bool kIsValueType =
    std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> || std::is_same_v<T, Vector4> ||
    std::is_same_v<T, Color> || std::is_same_v<T, Rect> || std::is_same_v<T, Quaternion>;

struct ValueTypeInfo {
  const char* name;  // "Vector3", as scripts and docs name it
  Kind kind;
  size_t count;              // number of fields
  const char* fields[4];     // in the order of the C++ struct's members
  float defaults[4];         // what a field left out reads as
  size_t requiredInLayouts;  // fields a layout must give (list or object form)
  const char* description;   // one line for the docs
};

// Every value type (kValueTypeCount of them), in the order of their kinds.
std::span<const ValueTypeInfo> ValueTypes();
// The value type of a kind, null for other kinds.
const ValueTypeInfo* ValueTypeOf(Kind kind);
// The fields of a value holding a value type, in table order; null when it holds another kind.
const ValueTypeInfo* ValueTypeFields(const Value& v, float out[4]);
// A value of the type from its fields in table order.
Value MakeValueType(const ValueTypeInfo& type, const float* fields);

}  // namespace engine::reflect
