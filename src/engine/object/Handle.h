// Weak references to engine objects: an id plus a pointer, checked against the live set, so a
// destroyed object reads as null everywhere.
#pragma once

#include <cstdint>
#include <type_traits>

namespace engine {

class Object;

namespace detail {
// The world's object slots, published where every handle check can read them without a call:
// a handle is checked on every member call from scripts.
struct LiveSlot {
  Object* obj = nullptr;
  uint64_t id = 0;
  uint32_t generation = 0;
};
struct LiveTable {
  const LiveSlot* slots = nullptr;
  uint32_t count = 0;
};
extern constinit LiveTable gLive;

// True when ptr is the live object with this id. O(1): the id holds the object's slot.
inline bool IsLive(uint64_t id, const Object* ptr) {
  const uint32_t slot = uint32_t(id);
  return slot < gLive.count && gLive.slots[slot].obj == ptr && gLive.slots[slot].id == id;
}
}  // namespace detail

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* obj);  // defined in Object.h, which knows the id
  template <class U>
  requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other)
      : id_(other.Id()), ptr_(other.Raw()) {}

  T* Get() const { return ptr_ && detail::IsLive(id_, ptr_) ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  template <class U>
  bool operator==(const Handle<U>& o) const {
    return Get() == o.Get();
  }
  bool operator==(const T* p) const { return Get() == p; }

  uint64_t Id() const { return id_; }
  // The pointer as stored, possibly dangling; only for comparisons and diagnostics.
  T* Raw() const { return ptr_; }

 private:
  uint64_t id_ = 0;
  T* ptr_ = nullptr;
};

}  // namespace engine
