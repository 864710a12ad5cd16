// Registration of a class's members, next to the class. Every member carries its parameter
// names (as the header declares them, defaults included) and a one-line description; the
// modifiers after a member apply to that member:
//
//   GS_REGISTRATION {
//     engine::reflect::ClassBuilder<ByteBuffer>("ByteBuffer")
//         .Module("LuaFramework")
//         .Doc("A growable byte buffer for game messages")
//         .Constructor<>()
//         .Doc("An empty buffer")
//         .Method("WriteInt", &ByteBuffer::WriteInt, {"v"})
//         .Doc("Appends a 32-bit integer")
//         .Method("ReadBytes", &ByteBuffer::ReadBytes, {{"len", -1}})
//         .Doc("Reads len bytes, or the rest when len is left out")
//         .Field("abName", &BundleObj::abName)
//         .ReadOnly()
//         .NotSerialized()
//         .Doc("Name of the bundle the object came from");
//   }
//
// The base class of an engine object is the `Super` its GS_OBJECT names; plain classes name
// theirs with Base<B>().
//
// Which calls are fast. Registration looks at each member's C++ signature: when every
// parameter and the result are numbers, booleans, enumerations, value types (Vector2/3/4,
// Color, Rect, Quaternion), engine objects (`Transform*`) or text (`std::string`, and
// `std::string_view` going in) within 8 doubles in and 4 out (FastCall), and a method has no
// overload of its name, scripts call it straight from compiled code through the FFI; methods,
// static methods, fields, properties and static variables alike, reads and writes. Others
// (shared objects, lists, callbacks, overloads) take the general path. Both give the same
// results and errors: the fast wrapper hands anything it does not expect (nil or a destroyed
// object, a number for text) to the general one.
// LuaJIT forbids running Lua code inside an FFI call, so a member whose body can reach a
// script (listeners, stored script callbacks, enable/disable or destroy handlers of script
// components, the boot steps) is registered with ReachesScripts(), which keeps it on the
// general path. One that is missed is caught at run time: entering the machine from inside a
// fast call is refused before the machine is touched, and the call raises an error naming the
// member and asking for ReachesScripts().
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/reflect/Convert.h"
#include "engine/reflect/ValueTypes.h"

namespace engine {
class Component;
}

#define GS_CONCAT_INNER(a, b) a##b
#define GS_CONCAT(a, b) GS_CONCAT_INNER(a, b)
// Runs the block once at program start. Executables link the engine and shell libraries
// whole, so every registration in them runs.
#define GS_REGISTRATION GS_REGISTRATION_AT(GS_CONCAT(gsRegistration_, __LINE__))
#define GS_REGISTRATION_AT(fn)                           \
  static void fn();                                      \
  static const bool GS_CONCAT(fn, _done) = (fn(), true); \
  static void fn()

namespace engine::reflect {

namespace detail {
void AddComponentFactory(TypeInfo& t, std::function<std::unique_ptr<Component>()> make);

template <class C>
C* SelfAs(void* self) {
  if constexpr (std::is_base_of_v<Object, C>) {
    return static_cast<C*>(static_cast<Object*>(self));
  } else {
    return static_cast<C*>(self);
  }
}

// Whether C declares GS_OBJECT itself (a class without it would see its parent's Super).
template <class C, class = void>
struct DeclaresObject : std::false_type {};
template <class C>
struct DeclaresObject<C, std::void_t<typename C::Self, typename C::Super>>
    : std::is_same<typename C::Self, C> {};
template <class C>
constexpr bool kDeclaresObject = DeclaresObject<C>::value;

template <class T>
using Bare = std::remove_cvref_t<T>;

// How a C++ type crosses the fast path: numbers, booleans and enumerations as one double,
// value types as one double per field; kCount 0 for the rest (the general path's).
template <class T, class = void>
struct Lanes {
  static constexpr size_t kCount = 0;
};
template <class T>
struct Lanes<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> {
  static constexpr size_t kCount = 1;
  // As Convert reads a number: integers through int64, so both paths truncate alike.
  static T Read(const double* a) {
    if constexpr (std::is_same_v<T, bool>) {
      return a[0] != 0;
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      return static_cast<T>(static_cast<int64_t>(a[0]));
    } else {
      return static_cast<T>(a[0]);
    }
  }
  static double Write(T v, double*) {
    if constexpr (std::is_enum_v<T>) {
      return static_cast<double>(static_cast<int64_t>(v));
    } else {
      return static_cast<double>(v);
    }
  }
};
template <class T>
struct Lanes<T, std::enable_if_t<kIsValueType<T>>> {
  static constexpr size_t kCount = sizeof(T) / sizeof(float);
  static T Read(const double* a) {
    float f[kCount];
    for (size_t i = 0; i < kCount; ++i) f[i] = static_cast<float>(a[i]);
    T v;
    std::memcpy(&v, f, sizeof v);
    return v;
  }
  static double Write(const T& v, double* out) {
    float f[kCount];
    std::memcpy(f, &v, sizeof v);
    for (size_t i = 0; i < kCount; ++i) out[i] = f[i];
    return 0;
  }
};

// Engine objects come back from a direct call as their handle: the pointer and the id in the
// first two result lanes (as bytes, never read as numbers), and as the call's value the id
// as a number, the key the script side's proxy cache knows an object by (0: none). The
// wrapper then returns the object's existing proxy, or has one made. Going in, an object is
// one lane holding the pointer as bytes: the entry point has found the proxy, checked that it
// holds a live object of the parameter's registered type (or sent the call to the general
// path) and written the pointer there, so the cast below is the downcast that check proved.
template <class T>
constexpr bool kEngineObjectPtr =
    std::is_pointer_v<T>&& std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>>;
template <class T>
struct Lanes<T, std::enable_if_t<kEngineObjectPtr<T>>> {
  static constexpr size_t kCount = 1;
  static T Read(const double* a) {
    Object* o = nullptr;
    std::memcpy(&o, &a[0], sizeof o);
    return static_cast<T>(o);
  }
  static double Write(T v, double* out) {
    if (!v) return 0;
    const Object* o = v;
    const uint64_t id = o->GetInstanceID();
    std::memcpy(&out[0], &o, sizeof o);
    std::memcpy(&out[1], &id, sizeof id);
    return static_cast<double>(id);
  }
};

// Text comes back from a direct call copied into one reusable buffer, its address in the
// first result lane (as bytes) and its length as the call's value; the script side makes its
// string from there before anything else runs. Going in, text is two lanes: the address of
// the script string's bytes (as bytes, written by the entry point) and its length. The
// string lives on the caller's stack for the whole call.
inline std::string& LeafText() {
  static std::string text;
  return text;
}
inline std::string_view LeafTextArg(const double* a) {
  const char* p = nullptr;
  std::memcpy(&p, &a[0], sizeof p);
  return {p, static_cast<size_t>(a[1])};
}
template <class T>
struct Lanes<T, std::enable_if_t<std::is_same_v<T, std::string>>> {
  static constexpr size_t kCount = 2;
  static std::string Read(const double* a) { return std::string(LeafTextArg(a)); }
  static double Write(const std::string& v, double* out) {
    std::string& text = LeafText();
    // One long text read once does not keep its memory for the life of the program.
    constexpr size_t kKept = size_t{1} << 16;
    if (text.capacity() > kKept && v.size() <= kKept) std::string().swap(text);
    text.assign(v);
    const char* p = text.data();
    std::memcpy(&out[0], &p, sizeof p);
    return static_cast<double>(text.size());
  }
};
// A view goes in only: as a result it would have to be copied like a string.
template <class T>
struct Lanes<T, std::enable_if_t<std::is_same_v<T, std::string_view>>> {
  static constexpr size_t kCount = 2;
  static std::string_view Read(const double* a) { return LeafTextArg(a); }
};
template <class T>
constexpr bool kArgOnly = std::is_same_v<T, std::string_view>;

template <class A>
constexpr bool kLaneArg =
    Lanes<Bare<A>>::kCount > 0 &&
    !(std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>);
template <class R>
constexpr bool kLaneResult = std::is_void_v<R> ||
                             (Lanes<Bare<R>>::kCount > 0 && !kArgOnly<Bare<R>> &&
                              Lanes<Bare<R>>::kCount <= FastCall::kMaxResultLanes);

template <class Sig>
struct FastSig {
  static constexpr bool kOk = false;
};
template <class R, class... A>
struct FastSig<R(A...)> {
  static constexpr size_t kCounts[] = {Lanes<Bare<A>>::kCount..., 0};
  static constexpr size_t kLanes = (size_t{0} + ... + Lanes<Bare<A>>::kCount);
  static constexpr bool kOk =
      (kLaneArg<A> && ...) && kLaneResult<R> && kLanes <= FastCall::kMaxArgLanes;
  static constexpr size_t Offset(size_t i) {
    size_t o = 0;
    for (size_t k = 0; k < i; ++k) o += kCounts[k];
    return o;
  }
  // f takes the parameters as the registered function does.
  template <class F, size_t... I>
  static double Call(F&& f, const double* a, double* out, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      f(Lanes<Bare<A>>::Read(a + Offset(I))...);
      return 0;
    } else {
      return Lanes<Bare<R>>::Write(f(Lanes<Bare<A>>::Read(a + Offset(I))...), out);
    }
  }
  template <class F>
  static double Call(F&& f, const double* a, double* out) {
    return Call(std::forward<F>(f), a, out, std::index_sequence_for<A...>{});
  }
};

// What a thunk keeps in FastCall::fn: plain bytes, so only what copies as bytes fits.
template <class T>
constexpr bool kStorable = std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(FastCall::fn);
template <class T>
void StoreFast(FastCall& fc, const T& v) {
  std::memcpy(fc.fn, &v, sizeof v);
}
template <class T>
const T& LoadFast(const void* raw) {
  return *static_cast<const T*>(raw);
}

// A method: a member function pointer, a plain function, or a callable taking C& first
// (`withSelf`).
template <class C, class Sig, bool withSelf, class F>
void SetFastMethod(FastCall& fc, F fn) {
  if constexpr (FastSig<Sig>::kOk && kStorable<F>) {
    StoreFast(fc, fn);
    fc.thunk = [](const void* raw, void* self, const double* a, double* out) -> double {
      const F& f = LoadFast<F>(raw);
      if constexpr (std::is_member_function_pointer_v<F>) {
        C* obj = SelfAs<C>(self);
        return FastSig<Sig>::Call(
            [obj, &f](auto&&... x) -> decltype(auto) {
              return (obj->*f)(std::forward<decltype(x)>(x)...);
            },
            a, out);
      } else if constexpr (withSelf) {
        C* obj = SelfAs<C>(self);
        return FastSig<Sig>::Call(
            [obj, &f](auto&&... x) -> decltype(auto) {
              return f(*obj, std::forward<decltype(x)>(x)...);
            },
            a, out);
      } else {
        return FastSig<Sig>::Call(f, a, out);
      }
    };
  }
}

// A getter giving V: `get(self)` reads it from the stored G.
template <class V, class G, class Get>
void SetFastGet(FastCall& fc, G g, Get) {
  if constexpr (kLaneResult<V> && !std::is_void_v<V> && kStorable<G>) {
    StoreFast(fc, g);
    fc.thunk = [](const void* raw, void* self, const double*, double* out) -> double {
      return Lanes<Bare<V>>::Write(Get{}(LoadFast<G>(raw), self), out);
    };
  }
}
// A setter taking V: `set(self, v)` writes it through the stored S.
template <class V, class S, class Set>
void SetFastSet(FastCall& fc, S s, Set) {
  if constexpr (kLaneArg<V> && Lanes<Bare<V>>::kCount <= FastCall::kMaxArgLanes && kStorable<S>) {
    StoreFast(fc, s);
    fc.thunk = [](const void* raw, void* self, const double* a, double*) -> double {
      Set{}(LoadFast<S>(raw), self, Lanes<Bare<V>>::Read(a));
      return 0;
    };
  }
}

template <class Tuple>
struct ParamCheck;
template <class... A>
struct ParamCheck<std::tuple<A...>> {
  template <class T>
  static bool DefaultFits(const Param& p) {
    return !p.defaultValue || p.defaultValue->IsNil() ||
           Convert<std::remove_cvref_t<T>>::Accepts(*p.defaultValue);
  }
  // Stores the names and defaults on m, after checking them against the parameter types.
  static void Apply(MethodInfo& m, std::vector<Param> ps, const std::string& where) {
    // No list at all leaves the parameters unnamed: a gap of the docs (ApiGaps), not a fault.
    if (ps.empty()) return;
    if (ps.size() != sizeof...(A)) {
      AddRegistrationProblem(where + ": " + std::to_string(ps.size()) + " parameter names for " +
                             std::to_string(sizeof...(A)) + " parameters");
      return;
    }
    size_t i = 0;
    bool ok = true;
    ((ok = ok && CheckOne<A>(ps, i++, where)), ...);
    if (!ok) return;
    size_t required = ps.size();
    for (size_t k = 0; k < ps.size(); ++k) {
      if (ps[k].IsOptional()) {
        if (required == ps.size()) required = k;
      } else if (required != ps.size()) {
        AddRegistrationProblem(where + ": required parameter '" + ps[k].name +
                               "' after an optional one");
        return;
      }
    }
    m.requiredParams = required;
    m.paramInfo = std::move(ps);
  }
  template <class T>
  static bool CheckOne(const std::vector<Param>& ps, size_t i, const std::string& where) {
    if (ps[i].name.empty()) {
      AddRegistrationProblem(where + ": parameter " + std::to_string(i + 1) + " has no name");
      return false;
    }
    if (!DefaultFits<T>(ps[i])) {
      AddRegistrationProblem(where + ": the default of '" + ps[i].name + "' is a " +
                             ps[i].defaultValue->KindName() + ", not a " + TypeRefOf<T>().Name());
      return false;
    }
    return true;
  }
};

template <class C, class F>
MethodInfo MakeMethod(std::string name, F fn) {
  using Traits = FnTraits<F>;
  MethodInfo m;
  m.name = std::move(name);
  m.result = TypeRefOf<typename Traits::Result>();
  if constexpr (std::is_member_function_pointer_v<F>) {
    m.isStatic = false;
    m.params = ArgTypes<typename Traits::Args>::Refs();
    m.invoke = [fn](void* self, std::span<const Value> args) -> Value {
      C* obj = SelfAs<C>(self);
      auto bound = [obj, fn](auto&&... a) -> decltype(auto) {
        return (obj->*fn)(std::forward<decltype(a)>(a)...);
      };
      return ArgTypes<typename Traits::Args>::Call(bound, args);
    };
  } else {
    m.isStatic = true;
    m.params = ArgTypes<typename Traits::Args>::Refs();
    m.invoke = [fn](void*, std::span<const Value> args) -> Value {
      auto f = fn;
      return ArgTypes<typename Traits::Args>::Call(f, args);
    };
  }
  m.requiredParams = m.params.size();
  SetFastMethod<C, typename SigOf<typename Traits::Result, typename Traits::Args>::type, false>(
      m.fast, fn);
  return m;
}
}  // namespace detail

template <class C>
class ClassBuilder {
 public:
  // `where` is the registering file (the call site's, as the default argument is).
  explicit ClassBuilder(std::string name, const char* where = __builtin_FILE()) : t_(TypeOf<C>()) {
    t_.name = std::move(name);
    if (t_.registeredIn.empty()) t_.registeredIn = where;
    if constexpr (std::is_enum_v<C>) {
      t_.kind = TypeKind::Enum;
    } else if constexpr (std::is_base_of_v<Component, C>) {
      t_.kind = TypeKind::Component;
      if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
        detail::AddComponentFactory(
            t_, [] { return std::unique_ptr<Component>(std::make_unique<C>()); });
    } else if constexpr (std::is_base_of_v<Object, C>) {
      t_.kind = TypeKind::EngineObject;
    } else if constexpr (std::is_class_v<C> && std::is_default_constructible_v<C>) {
      t_.kind = TypeKind::Class;
      t_.create = [] { return std::static_pointer_cast<void>(std::make_shared<C>()); };
    } else {
      t_.kind = TypeKind::Static;
    }
    if constexpr (detail::kDeclaresObject<C>) t_.base = &TypeOf<typename C::Super>();
    Registry::Instance().Add(t_);
  }

  ClassBuilder& Module(std::string m) {
    t_.luaModule = std::move(m);
    return *this;
  }
  template <class O>
  ClassBuilder& Outer() {
    t_.outer = &TypeOf<O>();
    return *this;
  }
  // Only visible to the engine's own users (layouts, copying), not to scripts.
  ClassBuilder& Hidden() {
    t_.scriptVisible = false;
    return *this;
  }
  // The base of a plain class. Engine objects take theirs from GS_OBJECT.
  template <class B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, C>);
    t_.base = &TypeOf<B>();
    if constexpr (!std::is_base_of_v<Object, C>)
      t_.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<C*>(p)); };
    return *this;
  }

  // A data member. Serialized members are set from layouts and copied by Instantiate.
  template <class V, class CC = C>
  ClassBuilder& Field(std::string name, V CC::*member) {
    FieldInfo f{std::move(name),
                TypeRefOf<V>(),
                Access::ReadWrite,
                kScript | kSerialized,
                nullptr,
                nullptr,
                {},
                {},
                {}};
    f.get = [member](void* self) { return Convert<V>::To(detail::SelfAs<C>(self)->*member); };
    f.set = [member](void* self, const Value& v) {
      detail::SelfAs<C>(self)->*member = Convert<V>::From(v);
    };
    using M = V CC::*;
    detail::SetFastGet<V>(f.fastGet, member,
                          [](const M& m, void* self) -> V { return detail::SelfAs<C>(self)->*m; });
    if constexpr (!std::is_const_v<V>)
      detail::SetFastSet<V>(f.fastSet, member,
                            [](const M& m, void* self, V v) { detail::SelfAs<C>(self)->*m = v; });
    t_.fields.push_back(std::move(f));
    MarkLast(Last::Field);
    return *this;
  }

  // A property from a getter and an optional setter: member functions, or callables taking
  // C& (getter) / (C&, V) (setter). Pass nullptr for a missing side.
  template <class G, class S = std::nullptr_t>
  ClassBuilder& Property(std::string name, G getter, S setter = nullptr) {
    FieldInfo f;
    f.name = std::move(name);
    f.flags = kScript;
    bool readable = false, writable = false;
    if constexpr (!std::is_null_pointer_v<G>) {
      readable = true;
      f.get = [getter](void* self) -> Value {
        C& obj = *detail::SelfAs<C>(self);
        if constexpr (std::is_member_function_pointer_v<G>) {
          return Convert<std::remove_cvref_t<decltype((obj.*getter)())>>::To((obj.*getter)());
        } else {
          return Convert<std::remove_cvref_t<decltype(getter(obj))>>::To(getter(obj));
        }
      };
      if constexpr (std::is_member_function_pointer_v<G>) {
        using V = typename detail::FnTraits<G>::Result;
        f.type = TypeRefOf<V>();
        detail::SetFastGet<V>(f.fastGet, getter, [](const G& g, void* self) -> decltype(auto) {
          return (detail::SelfAs<C>(self)->*g)();
        });
      } else {
        using V = decltype(getter(std::declval<C&>()));
        f.type = TypeRefOf<V>();
        detail::SetFastGet<V>(f.fastGet, getter, [](const G& g, void* self) -> decltype(auto) {
          return g(*detail::SelfAs<C>(self));
        });
      }
    }
    if constexpr (!std::is_null_pointer_v<S>) {
      writable = true;
      using Arg =
          std::remove_cvref_t<std::tuple_element_t<std::is_member_function_pointer_v<S> ? 0 : 1,
                                                   typename detail::FnTraits<S>::Args>>;
      if (f.type.kind == Kind::Void) f.type = TypeRefOf<Arg>();
      f.set = [setter](void* self, const Value& v) {
        C& obj = *detail::SelfAs<C>(self);
        if constexpr (std::is_member_function_pointer_v<S>) {
          (obj.*setter)(Convert<Arg>::From(v));
        } else {
          setter(obj, Convert<Arg>::From(v));
        }
      };
      detail::SetFastSet<Arg>(f.fastSet, setter, [](const S& st, void* self, Arg v) {
        if constexpr (std::is_member_function_pointer_v<S>) {
          (detail::SelfAs<C>(self)->*st)(v);
        } else {
          st(*detail::SelfAs<C>(self), v);
        }
      });
    }
    f.scriptAccess = readable && writable ? Access::ReadWrite
                     : readable           ? Access::Read
                                          : Access::Write;
    t_.fields.push_back(std::move(f));
    MarkLast(Last::Field);
    return *this;
  }

  // A static variable of the class.
  template <class V>
  ClassBuilder& StaticField(std::string name, V* ptr) {
    using U = std::remove_cv_t<V>;
    FieldInfo f{std::move(name),
                TypeRefOf<V>(),
                Access::ReadWrite,
                kScript | kStatic,
                nullptr,
                nullptr,
                {},
                {},
                {}};
    f.get = [ptr](void*) { return Convert<U>::To(*ptr); };
    detail::SetFastGet<U>(f.fastGet, ptr, [](V* const& p, void*) -> U { return *p; });
    if constexpr (!std::is_const_v<V>) {
      f.set = [ptr](void*, const Value& v) { *ptr = Convert<U>::From(v); };
      detail::SetFastSet<U>(f.fastSet, ptr, [](V* const& p, void*, U v) { *p = v; });
    }
    if constexpr (std::is_const_v<V>) f.flags |= kConstant;
    t_.fields.push_back(std::move(f));
    MarkLast(Last::Field);
    return *this;
  }

  // A static property: getter () -> V and optional setter (V).
  template <class G, class S = std::nullptr_t>
  ClassBuilder& StaticProperty(std::string name, G getter, S setter = nullptr) {
    FieldInfo f;
    f.name = std::move(name);
    f.flags = kScript | kStatic;
    using V = std::remove_cvref_t<decltype(getter())>;
    f.type = TypeRefOf<V>();
    f.get = [getter](void*) { return Convert<V>::To(getter()); };
    detail::SetFastGet<decltype(getter())>(f.fastGet, getter,
                                           [](const G& g, void*) -> decltype(auto) { return g(); });
    bool writable = false;
    if constexpr (!std::is_null_pointer_v<S>) {
      writable = true;
      f.set = [setter](void*, const Value& v) { setter(Convert<V>::From(v)); };
      detail::SetFastSet<V>(f.fastSet, setter, [](const S& st, void*, V v) { st(v); });
    }
    f.scriptAccess = writable ? Access::ReadWrite : Access::Read;
    t_.fields.push_back(std::move(f));
    MarkLast(Last::Field);
    return *this;
  }

  // A method: a member function pointer (instance) or a plain function (static). Register
  // each overload under the same name; calls choose by argument count and kinds.
  // `params` names every parameter ("name" or {"name", default}); see the top of this file.
  template <class F>
  ClassBuilder& Method(std::string name, F fn, std::vector<Param> params = {}) {
    MethodInfo m = detail::MakeMethod<C>(std::move(name), fn);
    detail::ParamCheck<typename detail::FnTraits<F>::Args>::Apply(m, std::move(params),
                                                                  Where(m.name));
    t_.methods.push_back(std::move(m));
    MarkLast(Last::Method);
    return *this;
  }
  // An instance method written as a callable taking C& first.
  template <class F>
  ClassBuilder& InstanceMethod(std::string name, F fn, std::vector<Param> params = {}) {
    using Traits = detail::FnTraits<F>;
    MethodInfo m;
    m.name = std::move(name);
    m.result = TypeRefOf<typename Traits::Result>();
    m.params = detail::ArgTypes<TailArgs<typename Traits::Args>>::Refs();
    m.requiredParams = m.params.size();
    m.invoke = [fn](void* self, std::span<const Value> args) -> Value {
      C* obj = detail::SelfAs<C>(self);
      auto bound = [obj, fn](auto&&... a) -> decltype(auto) {
        return fn(*obj, std::forward<decltype(a)>(a)...);
      };
      return detail::ArgTypes<TailArgs<typename Traits::Args>>::Call(bound, args);
    };
    detail::SetFastMethod<
        C, typename detail::SigOf<typename Traits::Result, TailArgs<typename Traits::Args>>::type,
        true>(m.fast, fn);
    detail::ParamCheck<TailArgs<typename Traits::Args>>::Apply(m, std::move(params), Where(m.name));
    t_.methods.push_back(std::move(m));
    MarkLast(Last::Method);
    return *this;
  }

  // A constructor for scripts, `Class.New(args...)`, of a plain class.
  template <class... A>
  ClassBuilder& Constructor(std::vector<Param> params = {}) {
    MethodInfo m;
    m.name = "New";
    m.isStatic = true;
    m.params = {TypeRefOf<A>()...};
    m.requiredParams = m.params.size();
    m.result = {Kind::Object, &t_};
    m.invoke = [](void*, std::span<const Value> args) -> Value {
      auto make = [](auto&&... a) { return std::make_shared<C>(std::forward<decltype(a)>(a)...); };
      return detail::ArgTypes<std::tuple<A...>>::Call(make, args);
    };
    detail::ParamCheck<std::tuple<A...>>::Apply(m, std::move(params), Where("New"));
    t_.constructors.push_back(std::move(m));
    MarkLast(Last::Constructor);
    return *this;
  }

  // An enumeration member (C is the enum type).
  ClassBuilder& Enum(std::string name, C v) {
    t_.enumInfo.values.emplace_back(std::move(name), static_cast<int64_t>(v));
    return *this;
  }

  // Modifiers of the member registered last (Doc before any member describes the class).
  ClassBuilder& Doc(std::string line) {
    switch (last_) {
      case Last::None: t_.description = std::move(line); break;
      case Last::Field: t_.fields.back().description = std::move(line); break;
      case Last::Method: t_.methods.back().description = std::move(line); break;
      case Last::Constructor: t_.constructors.back().description = std::move(line); break;
    }
    return *this;
  }
  // Scripts may read the field but not write it.
  ClassBuilder& ReadOnly() {
    LastField("ReadOnly").scriptAccess = Access::Read;
    return *this;
  }
  // Scripts may write the field but not read it.
  ClassBuilder& WriteOnly() {
    LastField("WriteOnly").scriptAccess = Access::Write;
    return *this;
  }
  // Layouts do not set the field and Instantiate does not copy it.
  ClassBuilder& NotSerialized() {
    LastField("NotSerialized").flags &= ~kSerialized;
    return *this;
  }
  // Set from layouts and copied by Instantiate (properties are not, unless marked).
  ClassBuilder& Serialized() {
    LastField("Serialized").flags |= kSerialized;
    return *this;
  }
  // Only the engine's own users (layouts, copying) see the member, not scripts.
  ClassBuilder& NotScripted() {
    if (last_ == Last::Method)
      t_.methods.back().flags &= ~kScript;
    else
      LastField("NotScripted").flags &= ~kScript;
    return *this;
  }
  // The member's body may run script code or wait (see "Which calls are fast" at the top):
  // scripts reach it through the general path only. `on` lets one registration serve both.
  ClassBuilder& ReachesScripts(bool on = true) {
    const uint32_t flag = on ? uint32_t(kReachesScripts) : 0u;
    if (last_ == Last::Method)
      t_.methods.back().flags |= flag;
    else if (last_ == Last::Field)
      t_.fields.back().flags |= flag;
    else
      detail::AddRegistrationProblem(Where("ReachesScripts") + ": not after a member");
    return *this;
  }

  // Writing the property may run script code (its setter fires listeners or changes what is
  // active); reading it does not, so reads stay direct.
  ClassBuilder& SetterReachesScripts() {
    LastField("SetterReachesScripts").flags |= kSetterReachesScripts;
    return *this;
  }

  TypeInfo& type() { return t_; }

 private:
  enum class Last { None, Field, Method, Constructor };
  void MarkLast(Last l) { last_ = l; }
  std::string Where(const std::string& member) const { return t_.name + "." + member; }
  FieldInfo& LastField(const char* modifier) {
    if (last_ != Last::Field) {
      detail::AddRegistrationProblem(Where(modifier) + ": not after a field");
      static FieldInfo scratch;
      return scratch;
    }
    return t_.fields.back();
  }
  Last last_ = Last::None;

  template <class T>
  struct TailImpl;
  template <class H, class... R>
  struct TailImpl<std::tuple<H, R...>> {
    using type = std::tuple<R...>;
  };
  template <class T>
  using TailArgs = typename TailImpl<T>::type;

  TypeInfo& t_;
};

}  // namespace engine::reflect
