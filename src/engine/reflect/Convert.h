// Conversions between C++ types and registry values, used by the registration templates.
// Included only where classes register their members.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/object/Object.h"
#include "engine/reflect/TypeInfo.h"

namespace engine::reflect {

// A value of the wrong kind handed to a registered member (a caller's misuse).
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call through a reference whose engine object was destroyed.
class DestroyedObjectError : public std::runtime_error {
 public:
  DestroyedObjectError() : std::runtime_error("object has been destroyed") {}
};

// Because this never returns, each From below can end in it without a return statement; if it came
// back, a value-returning function would run off its end.
[[noreturn]] void ThrowKind(const TypeRef& expected, const Value& got);

// The primary template is left undefined, so a type without a specialization fails at compile
// time. Type describes the type, Accepts tests a value without converting it, To makes a Value,
// and From reads one back or throws. The second parameter is the slot for enable_if conditions.
template <class T, class = void>
struct Convert;

// Drops a reference and outer const first, so a parameter declared const std::string& finds
// Convert<std::string>. A const behind a pointer stays.
template <class T>
TypeRef TypeRefOf() {
  return Convert<std::remove_cvref_t<T>>::Type();
}

// The instance pointer to pass as `self` to members registered on `owner`.
void* SelfFor(const ObjectRef& ref, const TypeInfo& owner);

// Only Type exists, for the result slot of a signature. CallWithValues and Held branch on void
// themselves, so no value is ever converted.
template <>
struct Convert<void> {
  static TypeRef Type() { return {Kind::Void}; }
};

template <>
struct Convert<Value> {
  static TypeRef Type() { return {Kind::Any}; }
  static bool Accepts(const Value&) { return true; }
  static Value To(const Value& v) { return v; }
  static Value From(const Value& v) { return v; }
};

template <>
struct Convert<bool> {
  static TypeRef Type() { return {Kind::Bool}; }
  static bool Accepts(const Value& v) { return v.Is<bool>(); }
  static Value To(bool b) { return b; }
  static bool From(const Value& v) {
    if (auto b = v.As<bool>()) return *b;
    ThrowKind(Type(), v);
  }
};

// Integers of each width are stored as int64_t, while Type reports the declared size: uint8_t and
// int32_t give Int, int64_t gives Int64.
template <class T>
struct Convert<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static TypeRef Type() { return {sizeof(T) > 4 ? Kind::Int64 : Kind::Int}; }
  static bool Accepts(const Value& v) { return v.IsNumber(); }
  // A uint64_t above the int64_t maximum is stored as a negative number, and From's cast restores
  // it: 2^64-1 is held as -1 and reads back as 2^64-1.
  static Value To(T x) { return int64_t(x); }
  static T From(const Value& v) {
    // Narrowing keeps the low bits and does not throw: 300 read as uint8_t gives 44.
    if (auto i = v.As<int64_t>()) return static_cast<T>(*i);
    // A fractional number is cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
    if (auto d = v.As<double>()) return static_cast<T>(static_cast<int64_t>(*d));
    ThrowKind(Type(), v);
  }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static TypeRef Type() { return {sizeof(T) > 4 ? Kind::Double : Kind::Float}; }
  static bool Accepts(const Value& v) { return v.IsNumber(); }
  // Widening a float to double is exact, so a float survives the trip to a Value and back.
  static Value To(T x) { return double(x); }
  static T From(const Value& v) {
    if (v.IsNumber()) return static_cast<T>(v.AsNumber());
    ThrowKind(Type(), v);
  }
};

template <class E>
struct Convert<E, std::enable_if_t<std::is_enum_v<E>>> {
  static TypeRef Type() { return {Kind::Enum, &TypeOf<E>()}; }
  static bool Accepts(const Value& v) { return v.IsNumber(); }
  static Value To(E e) { return int64_t(e); }
  static E From(const Value& v) {
    // The number is not matched against the declared enumerators; one that names none of them
    // still comes through as an E.
    if (v.IsNumber()) return static_cast<E>(static_cast<int64_t>(v.AsNumber()));
    ThrowKind(Type(), v);
  }
};

template <>
struct Convert<std::string> {
  static TypeRef Type() { return {Kind::String}; }
  // Numbers pass as well, so code that has seen true here must still read through From and not
  // assume that the value holds a string.
  static bool Accepts(const Value& v) { return v.Is<std::string>() || v.IsNumber(); }
  static Value To(std::string s) { return Value(std::move(s)); }
  static std::string From(const Value& v);
};

// From is inherited and returns an owning std::string. As a call argument that temporary lives
// until the call expression ends, so a callee may read its string_view parameter during the call
// but must copy the text to keep it.
template <>
struct Convert<std::string_view> : Convert<std::string> {
  static Value To(std::string_view s) { return Value(std::string(s)); }
};

template <>
struct Convert<Bytes> {
  static TypeRef Type() { return {Kind::Bytes}; }
  static bool Accepts(const Value& v) { return v.Is<Bytes>() || v.Is<std::string>(); }
  static Value To(Bytes b) { return Value(std::move(b)); }
  static Bytes From(const Value& v);
};

// Crosses as one block of bytes and not as a List of numbers. Both directions copy the data.
template <>
struct Convert<std::vector<uint8_t>> {
  static TypeRef Type() { return {Kind::Bytes}; }
  static bool Accepts(const Value& v) { return Convert<Bytes>::Accepts(v); }
  static Value To(const std::vector<uint8_t>& b) {
    return Value(Bytes{std::string(b.begin(), b.end())});
  }
  static std::vector<uint8_t> From(const Value& v) {
    Bytes b = Convert<Bytes>::From(v);
    return std::vector<uint8_t>(b.data.begin(), b.data.end());
  }
};

// The one name T serves as the C++ type, the type asked of Value and the Kind enumerator, so a
// type added to the list needs the same spelling in all three places.
#define GS_CONVERT_PLAIN(T)                                   \
  template <>                                                 \
  struct Convert<T> {                                         \
    static TypeRef Type() { return {Kind::T}; }               \
    static bool Accepts(const Value& v) { return v.Is<T>(); } \
    static Value To(T x) { return x; }                        \
    static T From(const Value& v) {                           \
      if (auto p = v.As<T>()) return *p;                      \
      ThrowKind(Type(), v);                                   \
    }                                                         \
  };
GS_CONVERT_PLAIN(Vector2)
GS_CONVERT_PLAIN(Vector3)
GS_CONVERT_PLAIN(Vector4)
GS_CONVERT_PLAIN(Color)
GS_CONVERT_PLAIN(Rect)
GS_CONVERT_PLAIN(Quaternion)
#undef GS_CONVERT_PLAIN

// Engine objects cross as weak references.
template <class T>
struct Convert<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static TypeRef Type() { return {Kind::Object, &TypeOf<T>()}; }
  static bool Accepts(const Value& v) {
    if (v.IsNil()) return true;
    auto r = v.As<ObjectRef>();
    // Tests the type recorded in the reference and does not fetch the object, so a value can pass
    // here and still make From throw DestroyedObjectError.
    return r && r->IsEngineObject() && r->type && r->type->IsA(TypeOf<T>());
  }
  static Value To(T* obj) {
    if (!obj) return Value();
    // The type comes from the object itself, not from T, so a reference made through a base
    // pointer carries whatever GetType reports.
    return ObjectRef{&obj->GetType(), Handle<Object>(obj), nullptr};
  }
  static T* From(const Value& v) {
    if (v.IsNil()) return nullptr;
    auto r = v.As<ObjectRef>();
    if (!r || !r->IsEngineObject()) ThrowKind(Type(), v);
    // The kind test comes first, so a null here means a destroyed object and gets its own error
    // instead of a wrong-kind one.
    Object* o = static_cast<Object*>(r->Get());
    if (!o) throw DestroyedObjectError();
    // Checks the live object and adjusts the address if T is not at the start of it; a mismatch is
    // a wrong-kind error.
    T* t = dynamic_cast<T*>(o);
    if (!t) ThrowKind(Type(), v);
    return t;
  }
};

// Plain registered classes cross shared.
template <class T>
struct Convert<std::shared_ptr<T>, std::enable_if_t<!std::is_base_of_v<Object, T>>> {
  static TypeRef Type() { return {Kind::Object, &TypeOf<T>()}; }
  static bool Accepts(const Value& v) {
    if (v.IsNil()) return true;
    auto r = v.As<ObjectRef>();
    return r && !r->IsEngineObject() && r->type && r->type->IsA(TypeOf<T>());
  }
  static Value To(std::shared_ptr<T> p) {
    if (!p) return Value();
    // Records the static type T, unlike engine objects: a derived object handed over as a
    // shared_ptr to its base is known as the base from then on. The const is cast away first
    // because static_pointer_cast to void cannot remove it.
    return ObjectRef{
        &TypeOf<T>(),
        {},
        std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(p))};
  }
  static std::shared_ptr<T> From(const Value& v) {
    if (v.IsNil()) return nullptr;
    auto r = v.As<ObjectRef>();
    if (!r || r->IsEngineObject() || !r->type || !r->type->IsA(TypeOf<T>())) ThrowKind(Type(), v);
    // The stored pointer is untyped and refers to an object of the recorded type, so CastTo must
    // find the T part before the static_cast; a base class may sit at another address.
    void* p = r->type->CastTo(r->shared.get(), TypeOf<T>());
    // Shares ownership with the stored pointer while pointing at the T part, so the whole object
    // stays alive as long as the result does.
    return std::shared_ptr<T>(r->shared, static_cast<T*>(p));
  }
};

// There is no To, since a bare pointer brings no ownership to share; returning one from a
// registered function does not compile. The pointer From gives is borrowed and lasts only while
// the Value or another owner holds the object.
template <class T>
struct Convert<T*,
               std::enable_if_t<!std::is_base_of_v<Object, T> && !std::is_same_v<T, const char>>> {
  static TypeRef Type() { return {Kind::Object, &TypeOf<T>()}; }
  static bool Accepts(const Value& v) { return Convert<std::shared_ptr<T>>::Accepts(v); }
  static T* From(const Value& v) { return Convert<std::shared_ptr<T>>::From(v).get(); }
};

template <class T>
struct Convert<std::optional<T>> {
  static TypeRef Type() {
    TypeRef t = TypeRefOf<T>();
    t.nilable = true;
    return t;
  }
  static bool Accepts(const Value& v) { return v.IsNil() || Convert<T>::Accepts(v); }
  static Value To(const std::optional<T>& o) { return o ? Convert<T>::To(*o) : Value(); }
  // Nil is tested before T sees the value, so for an optional pointer nil gives an empty optional,
  // not one holding null. An optional holding a null pointer therefore goes out as nil and comes
  // back empty.
  static std::optional<T> From(const Value& v) {
    if (v.IsNil()) return std::nullopt;
    return Convert<T>::From(v);
  }
};

template <class T>
struct Convert<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
  static TypeRef Type() { return {Kind::List, nullptr, std::make_shared<TypeRef>(TypeRefOf<T>())}; }
  // Looks only at the container. Elements are converted in From, which throws at the first bad
  // one, so a list can be accepted here and still fail there. Nil reads as an empty vector.
  static bool Accepts(const Value& v) { return v.IsNil() || v.List() != nullptr; }
  static Value To(const std::vector<T>& xs) {
    ValueList l;
    l.reserve(xs.size());
    for (const T& x : xs) l.push_back(Convert<T>::To(x));
    return Value(std::move(l));
  }
  static std::vector<T> From(const Value& v) {
    std::vector<T> out;
    if (v.IsNil()) return out;
    const ValueList* l = v.List();
    if (!l) ThrowKind(Type(), v);
    out.reserve(l->size());
    for (const Value& x : *l) out.push_back(Convert<T>::From(x));
    return out;
  }
};

// Shared by the ordered and unordered maps. Keys are strings, so the TypeRef carries just the
// value type; as with lists, Accepts does not look at the entries.
template <class M>
struct ConvertStringMap {
  using V = typename M::mapped_type;
  static TypeRef Type() { return {Kind::Map, nullptr, std::make_shared<TypeRef>(TypeRefOf<V>())}; }
  static bool Accepts(const Value& v) { return v.IsNil() || v.Map() != nullptr; }
  static Value To(const M& m) {
    ValueMap out;
    for (const auto& [k, x] : m) out.emplace(k, Convert<V>::To(x));
    return Value(std::move(out));
  }
  static M From(const Value& v) {
    M out;
    if (v.IsNil()) return out;
    const ValueMap* m = v.Map();
    if (!m) ThrowKind(Type(), v);
    for (const auto& [k, x] : *m) out.emplace(k, Convert<V>::From(x));
    return out;
  }
};
template <class V>
struct Convert<std::map<std::string, V>> : ConvertStringMap<std::map<std::string, V>> {};
template <class V>
struct Convert<std::unordered_map<std::string, V>>
    : ConvertStringMap<std::unordered_map<std::string, V>> {};

template <>
struct Convert<CallablePtr> {
  static TypeRef Type() { return {Kind::Function}; }
  static bool Accepts(const Value& v) { return v.IsNil() || v.Is<CallablePtr>(); }
  // An empty pointer is stored as nil, so a Value made here never holds a null callable.
  static Value To(CallablePtr c) { return c ? Value(std::move(c)) : Value(); }
  static CallablePtr From(const Value& v) {
    if (v.IsNil()) return nullptr;
    if (auto c = v.As<CallablePtr>()) return *c;
    ThrowKind(Type(), v);
  }
};

namespace detail {
// The reverse of Held: wraps a C++ function so that it can be called with Values. Call is defined
// at the end of the header because it needs ArgTypes and FnTraits.
template <class F>
class FunctionCallable final : public Callable {
 public:
  explicit FunctionCallable(F f) : f_(std::move(f)) {}
  Value Call(std::span<const Value> args) override;

 private:
  F f_;
};
}  // namespace detail

// Callbacks: a script function (or any Callable) becomes a std::function of the shape.
template <class R, class... A>
struct Convert<std::function<R(A...)>> {
  static TypeRef Type() {
    TypeRef t{Kind::Function};
    // The result comes first, then the parameters in order: void(std::string, bool) gives Void,
    // String, Bool.
    t.signature = std::make_shared<const std::vector<TypeRef>>(
        std::vector<TypeRef>{TypeRefOf<R>(), TypeRefOf<A>()...});
    return t;
  }
  // Any callable passes whatever its parameters, as the signature is not compared.
  static bool Accepts(const Value& v) { return v.IsNil() || v.Is<CallablePtr>(); }
  // A function that came from a callable reads back as that callable, so a script that
  // stores a function in a callback variable reads the same function back.
  static Value To(std::function<R(A...)> f) {
    if (!f) return Value();
    // Held is a separate type for each function shape, so only a function made by this same
    // specialization is unwrapped; others get a FunctionCallable.
    if (const auto* held = f.template target<Held>()) return Value(held->c);
    return Value(CallablePtr(
        std::make_shared<detail::FunctionCallable<std::function<R(A...)>>>(std::move(f))));
  }
  static std::function<R(A...)> From(const Value& v) {
    CallablePtr c = Convert<CallablePtr>::From(v);
    if (!c) return nullptr;
    return Held{std::move(c)};
  }

 private:
  struct Held {
    CallablePtr c;
    R operator()(A... args) const {
      // The extra slot keeps the array from having zero length when there are no parameters. The
      // span leaves it out: two arguments make an array of three and a span of two.
      Value argv[sizeof...(A) + 1] = {Convert<std::remove_cvref_t<A>>::To(args)...};
      Value r = c->Call(std::span<const Value>(argv, sizeof...(A)));
      if constexpr (!std::is_void_v<R>) {
        // A callback that failed (its error is logged) or returned nothing gives the
        // default: an engine caller is never unwound by a script's mistake.
        if constexpr (std::is_default_constructible_v<std::remove_cvref_t<R>>)
          if (r.IsNil()) return std::remove_cvref_t<R>{};
        return Convert<std::remove_cvref_t<R>>::From(r);
      }
    }
  };
};

namespace detail {
// Missing arguments are read as nil and surplus ones are ignored. For fn(int, std::optional<int>)
// called with just 5, index 1 is not below size 1, so the second parameter becomes nullopt; a
// missing int would throw instead.
template <class... A, size_t... I, class Fn>
Value CallWithValues(Fn& fn, std::span<const Value> args, std::index_sequence<I...>) {
  using R = decltype(fn(std::declval<A>()...));
  if constexpr (std::is_void_v<R>) {
    fn(Convert<std::remove_cvref_t<A>>::From(I < args.size() ? args[I] : Value())...);
    return Value();
  } else {
    // Conversion happens inside the same expression as the call, while the argument temporaries
    // are still alive, so a returned string_view into an argument is copied in time.
    return Convert<std::remove_cvref_t<R>>::To(
        fn(Convert<std::remove_cvref_t<A>>::From(I < args.size() ? args[I] : Value())...));
  }
}

// Lambdas and other functors are resolved through their call operator, which must be neither
// overloaded nor a template, or its address cannot be taken here.
template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  using Class = C;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};

// Joins a result and a tuple of parameters back into a function type: int with std::tuple<float,
// bool> gives int(float, bool).
template <class R, class Tuple>
struct SigOf;
template <class R, class... A>
struct SigOf<R, std::tuple<A...>> {
  using type = R(A...);
};

// Turns the Args tuple from FnTraits back into a parameter pack, which CallWithValues needs along
// with a matching run of indices.
template <class Tuple>
struct ArgTypes;
template <class... A>
struct ArgTypes<std::tuple<A...>> {
  static std::vector<TypeRef> Refs() { return {TypeRefOf<A>()...}; }
  template <class Fn>
  static Value Call(Fn& fn, std::span<const Value> args) {
    return CallWithValues<A...>(fn, args, std::index_sequence_for<A...>{});
  }
};

template <class F>
Value FunctionCallable<F>::Call(std::span<const Value> args) {
  using Traits = FnTraits<decltype(&F::operator())>;
  // Only the parameter types are passed on; CallWithValues works out the result type from the call
  // itself.
  return ArgTypes<typename Traits::Args>::Call(f_, args);
}
}  // namespace detail

}  // namespace engine::reflect
