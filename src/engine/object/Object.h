// Base of every engine object (scene objects and components): an instance id in the live set,
// a name, its registered type, and destruction (deferred to the end of the frame).
#pragma once

#include <cstdint>
#include <string>

#include "engine/object/Handle.h"
#include "engine/reflect/TypeInfo.h"

// Declares the members that tie an engine class to its registered type.
#define GS_OBJECT(Class, Parent)                                \
 public:                                                        \
  using Super = Parent;                                         \
  using Self = Class;                                           \
  const ::engine::reflect::TypeInfo& GetType() const override { \
    return ::engine::reflect::TypeOf<Class>();                  \
  }                                                             \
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

 protected:
  Object();

 private:
  friend class World;
  uint64_t id_;
  bool destroyPending_ = false;
};

template <class T>
Handle<T>::Handle(T* obj) : id_(obj ? obj->GetInstanceID() : 0), ptr_(obj) {}

}  // namespace engine
