// The dynamic value that crosses the type registry: what layouts, copying and the script
// binding read from and write to registered members.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Handle.h"

namespace engine::reflect {

class TypeInfo;
class Value;

// A byte array (as opposed to a text string); scripts see both as Lua strings.
struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

// A reference to an instance of a registered class: engine objects through a weak handle,
// plain classes (records, buffers) shared.
struct ObjectRef {
  const TypeInfo* type = nullptr;
  Handle<Object> object;
  std::shared_ptr<void> shared;
  // The instance pointer, or null when the engine object is gone. Engine objects yield
  // their Object*; plain classes the pointer to the most-derived registered type.
  void* Get() const;
  bool IsEngineObject() const { return shared == nullptr; }
  bool operator==(const ObjectRef& o) const { return Get() == o.Get(); }
};

// Something callable with values: script functions become these.
class Callable {
 public:
  virtual ~Callable() = default;
  virtual Value Call(std::span<const Value> args) = 0;
  // Whether both stand for the same function: a script passing one function twice hands
  // over two callables, and removing a listener by function must find the first.
  virtual bool SameAs(const Callable& other) const { return this == &other; }
};
using CallablePtr = std::shared_ptr<Callable>;

using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, Vector2,
                               Vector3, Vector4, Color, Rect, Quaternion, ObjectRef,
                               std::shared_ptr<ValueList>, std::shared_ptr<ValueMap>, CallablePtr>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(int64_t{i}) {}
  Value(int64_t i) : v_(i) {}
  Value(double d) : v_(d) {}
  Value(float f) : v_(double{f}) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(Bytes b) : v_(std::move(b)) {}
  Value(Vector2 x) : v_(x) {}
  Value(Vector3 x) : v_(x) {}
  Value(Vector4 x) : v_(x) {}
  Value(Color x) : v_(x) {}
  Value(Rect x) : v_(x) {}
  Value(Quaternion x) : v_(x) {}
  Value(ObjectRef r) : v_(std::move(r)) {}
  Value(ValueList l) : v_(std::make_shared<ValueList>(std::move(l))) {}
  Value(ValueMap m) : v_(std::make_shared<ValueMap>(std::move(m))) {}
  Value(CallablePtr c) : v_(std::move(c)) {}

  bool IsNil() const { return v_.index() == 0; }
  template <class T>
  bool Is() const {
    return std::holds_alternative<T>(v_);
  }
  template <class T>
  const T* As() const {
    return std::get_if<T>(&v_);
  }
  bool IsNumber() const { return Is<int64_t>() || Is<double>(); }
  double AsNumber() const {
    return Is<int64_t>() ? double(std::get<int64_t>(v_)) : std::get<double>(v_);
  }
  const ValueList* List() const {
    auto p = std::get_if<std::shared_ptr<ValueList>>(&v_);
    return p ? p->get() : nullptr;
  }
  const ValueMap* Map() const {
    auto p = std::get_if<std::shared_ptr<ValueMap>>(&v_);
    return p ? p->get() : nullptr;
  }
  const Storage& storage() const { return v_; }
  // A short name of the kind held ("nil", "integer", "string", "GameObject"...), for errors.
  std::string KindName() const;
  bool operator==(const Value& o) const;

 private:
  Storage v_;
};

}  // namespace engine::reflect
