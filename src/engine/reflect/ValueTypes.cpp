/*
 * Describes the value types in one constant table and converts between a Value and a flat array of
 * floats in the table's field order. ValueTypeFields unpacks a value and returns its table row;
 * MakeValueType takes such a row and the floats and builds the value again. The two must agree on
 * the order of fields.
 */
#include "engine/reflect/ValueTypes.h"

#include <iterator>

namespace engine::reflect {

namespace {

// Slots past a row's count stay null or zero and must not be read. Vector3 has three fields but
// requires two, so a layout may leave out z, whose default is 0.
const ValueTypeInfo kValueTypes[] = {
    {"Vector2", Kind::Vector2, 2, {"x", "y"}, {0, 0}, 2, "A 2D vector or point"},
    {"Vector3", Kind::Vector3, 3, {"x", "y", "z"}, {0, 0, 0}, 2, "A 3D vector, point or scale"},
    {"Vector4", Kind::Vector4, 4, {"x", "y", "z", "w"}, {0, 0, 0, 0}, 4, "A 4D vector"},
    {"Color",
     Kind::Color,
     4,
     {"r", "g", "b", "a"},
     {1, 1, 1, 1},
     3,
     "A colour, each channel 0..1 (layouts also take \"#RRGGBB\" or \"#RRGGBBAA\")"},
    {"Rect",
     Kind::Rect,
     4,
     {"x", "y", "width", "height"},
     {0, 0, 0, 0},
     4,
     "A rectangle: its corner (x, y) and its size"},
    {"Quaternion",
     Kind::Quaternion,
     4,
     {"x", "y", "z", "w"},
     {0, 0, 0, 1},
     4,
     "A rotation as a unit quaternion"},
};

// Stops the build when a row is added or removed without changing the constant.
static_assert(std::size(kValueTypes) == kValueTypeCount);

}  // namespace

std::span<const ValueTypeInfo> ValueTypes() { return kValueTypes; }

const ValueTypeInfo* ValueTypeOf(Kind kind) {
  for (const ValueTypeInfo& t : kValueTypes)
    if (t.kind == kind) return &t;
  return nullptr;
}

// Writes only as many entries as the type has fields: a Vector2 sets out[0] and out[1] and leaves
// the others untouched. For other kinds nothing is written.
const ValueTypeInfo* ValueTypeFields(const Value& v, float out[4]) {
  auto put = [&](Kind k, std::initializer_list<float> xs) {
    size_t i = 0;
    for (float x : xs) out[i++] = x;
    return ValueTypeOf(k);
  };
  if (auto x = v.As<Vector2>()) return put(Kind::Vector2, {x->x, x->y});
  if (auto x = v.As<Vector3>()) return put(Kind::Vector3, {x->x, x->y, x->z});
  if (auto x = v.As<Vector4>()) return put(Kind::Vector4, {x->x, x->y, x->z, x->w});
  if (auto x = v.As<Color>()) return put(Kind::Color, {x->r, x->g, x->b, x->a});
  if (auto x = v.As<Rect>()) return put(Kind::Rect, {x->x, x->y, x->width, x->height});
  if (auto x = v.As<Quaternion>()) return put(Kind::Quaternion, {x->x, x->y, x->z, x->w});
  return nullptr;
}

// `c` must hold at least type.count floats.
Value MakeValueType(const ValueTypeInfo& type, const float* c) {
  switch (type.kind) {
    case Kind::Vector2: return Vector2{c[0], c[1]};
    case Kind::Vector3: return Vector3{c[0], c[1], c[2]};
    case Kind::Vector4: return Vector4{c[0], c[1], c[2], c[3]};
    case Kind::Color: return Color{c[0], c[1], c[2], c[3]};
    case Kind::Rect: return Rect{c[0], c[1], c[2], c[3]};
    case Kind::Quaternion: return Quaternion{c[0], c[1], c[2], c[3]};
    // A kind that is not a value type gives nil.
    default: return {};
  }
}

}  // namespace engine::reflect
