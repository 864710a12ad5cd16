// The value types' table against the C++ structs it describes.
#include <gtest/gtest.h>

#include "engine/reflect/ValueTypes.h"

namespace {

using namespace engine;
using reflect::Value;

TEST(ValueTypesTest, DefaultsAreTheStructsOwnAndFieldsFollowTheirMembers) {
  const Value blanks[] = {Vector2{}, Vector3{}, Vector4{}, Color{}, Rect{}, Quaternion{}};
  // A value type added to the table without a blank in this list fails here, so none goes
  // unchecked.
  ASSERT_EQ(std::size(blanks), reflect::ValueTypes().size());
  for (const Value& blank : blanks) {
    // Four floats are the most a value type here has; for smaller ones only the first count
    // entries are compared.
    float c[4];
    const reflect::ValueTypeInfo* t = reflect::ValueTypeFields(blank, c);
    ASSERT_NE(t, nullptr);
    SCOPED_TRACE(t->name);
    EXPECT_EQ(reflect::ValueTypeOf(t->kind), t);
    for (size_t i = 0; i < t->count; ++i) EXPECT_EQ(c[i], t->defaults[i]) << t->fields[i];
    // Distinct numbers, so that two swapped components show up in the round trip.
    const float given[4] = {1, 2, 3, 4};
    Value v = reflect::MakeValueType(*t, given);
    float back[4];
    EXPECT_EQ(reflect::ValueTypeFields(v, back), t);
    for (size_t i = 0; i < t->count; ++i) EXPECT_EQ(back[i], given[i]) << t->fields[i];
  }
  // The round trip alone would miss a swap made the same way in both directions, so the fourth
  // component is also checked against the struct's own member.
  const float c[4] = {1, 2, 3, 4};
  EXPECT_EQ(
      reflect::MakeValueType(*reflect::ValueTypeOf(reflect::Kind::Rect), c).As<Rect>()->height, 4);
  EXPECT_EQ(reflect::MakeValueType(*reflect::ValueTypeOf(reflect::Kind::Color), c).As<Color>()->a,
            4);
  EXPECT_EQ(reflect::ValueTypeOf(reflect::Kind::Rect)->fields[3], std::string("height"));
  EXPECT_EQ(reflect::ValueTypeOf(reflect::Kind::Color)->fields[3], std::string("a"));
  EXPECT_EQ(reflect::ValueTypeOf(reflect::Kind::Int), nullptr);
}

}  // namespace
