// Base of every engine object (scene objects and components): an instance id in the live set,
// a name, its registered type, and destruction (deferred to the end of the frame).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "engine/object/Handle.h"
#include "engine/reflect/TypeInfo.h"

// Declares the members that tie an engine class to its registered type, and tells the world
// whether the class overrides any of the calls it makes every frame or broadcasts.
#define GS_OBJECT(Class, Parent)                                                        \
 public:                                                                                \
  using Super = Parent;                                                                 \
  using Self = Class;                                                                   \
  const ::engine::reflect::TypeInfo& GetType() const override {                         \
    return ::engine::reflect::TypeOf<Class>();                                          \
  }                                                                                     \
  bool OverridesFrameCalls() const override {                                           \
    /* Derived without a declaration of its own, or members out of sight: assume so. */ \
    if (typeid(*this) != typeid(Class)) return true;                                    \
    return [](const auto* self) {                                                       \
      using C = std::remove_cvref_t<decltype(*self)>;                                   \
      if constexpr (requires {                                                          \
                      &C::Update;                                                       \
                      &C::FixedUpdate;                                                  \
                      &C::LateUpdate;                                                   \
                      &C::OnApplicationPause;                                           \
                      &C::OnApplicationFocus;                                           \
                      &C::OnApplicationQuit;                                            \
                    })                                                                  \
        return ::engine::OverridesFrameCallsOf<                                         \
            decltype(&C::Update), decltype(&C::FixedUpdate), decltype(&C::LateUpdate),  \
            decltype(&C::OnApplicationPause), decltype(&C::OnApplicationFocus),         \
            decltype(&C::OnApplicationQuit)>();                                         \
      else                                                                              \
        return true;                                                                    \
    }(this);                                                                            \
  }                                                                                     \
                                                                                        \
 private:

namespace engine {

class Object {
 public:
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint64_t GetInstanceID() const { return id_; }
  virtual const reflect::TypeInfo& GetType() const = 0;
  virtual const std::string& GetName() const = 0;

  // Marks the object for destruction at the end of the current frame (after `delay` seconds
  // of game time when given). Destroying a GameObject destroys its children and components.
  static void Destroy(Object* obj, float delay = 0.0f);
  // Destroys at once. Only for the few places that cannot wait for the end of the frame.
  static void DestroyImmediate(Object* obj);
  // Keeps a root GameObject (or a component's object) alive across single-mode scene loads.
  static void DontDestroyOnLoad(Object* obj);

  // True once Destroy was asked for (the object still lives until the end of the frame).
  bool IsDestroyPending() const { return destroyPending_; }

  // Whether the object's class overrides a component's per-frame steps (Update, FixedUpdate,
  // LateUpdate) or the application broadcasts: only such components are visited each frame.
  // True when not known (classes without GS_OBJECT).
  virtual bool OverridesFrameCalls() const { return true; }

 protected:
  Object();

 private:
  friend class World;
  uint64_t id_;
  bool destroyPending_ = false;
};

template <class T>
Handle<T>::Handle(T* obj) : id_(obj ? obj->GetInstanceID() : 0), ptr_(obj) {}

class Component;

// Whether the members a component class finds under the names of the per-frame and
// broadcast calls (their pointer types, taken in the class's own scope by GS_OBJECT) are not
// all Component's own: a member found in Component itself has Component's type.
template <class Update, class Fixed, class Late, class Pause, class Focus, class Quit>
constexpr bool OverridesFrameCallsOf() {
  using Plain = void (Component::*)();
  using WithFlag = void (Component::*)(bool);
  return !std::is_same_v<Update, Plain> || !std::is_same_v<Fixed, Plain> ||
         !std::is_same_v<Late, Plain> || !std::is_same_v<Pause, WithFlag> ||
         !std::is_same_v<Focus, WithFlag> || !std::is_same_v<Quit, Plain>;
}

}  // namespace engine
