/*
 * Holds callbacks in the order they were added and calls them in that order. Each call goes
 * through CallLogged, so one that throws is logged and the next still runs. Empty callbacks are
 * not stored, which lets Raise call each entry without a check.
 */
#include "shell/input/CallbackSlot.h"

#include "engine/object/Component.h"
#include "engine/object/Handle.h"
#include "engine/runtime/Log.h"
#include "engine/ui/widgets/ListenerList.h"

void CallbackSlot::Add(engine::reflect::CallablePtr callback) {
  if (callback) callbacks_.push_back(std::move(callback));
}

void CallbackSlot::Set(engine::reflect::CallablePtr callback) {
  callbacks_.clear();
  Add(std::move(callback));
}

// A null callback empties the slot; otherwise only the latest added match goes.
void CallbackSlot::Remove(const engine::reflect::CallablePtr& callback) {
  if (!callback) {
    callbacks_.clear();
    return;
  }
  for (auto it = callbacks_.rbegin(); it != callbacks_.rend(); ++it)
    if (engine::SameCallable(*it, callback)) {
      // A reverse iterator's base() is one place past its element, so it is advanced first: in A,
      // B, A the match at index 2 erases index 2.
      callbacks_.erase(std::next(it).base());
      return;
    }
}

void CallbackSlot::Raise(std::span<const engine::reflect::Value> args, const char* where,
                         const engine::Component* owner) const {
  if (callbacks_.empty()) return;
  // A copy: a callback may change this slot, or destroy the component that owns it (and the
  // slot with it).
  const std::vector<engine::reflect::CallablePtr> now = callbacks_;
  const engine::Handle<engine::Component> alive(const_cast<engine::Component*>(owner));
  for (const auto& c : now) {
    // Asked before each call. Once the owner is gone this slot may be too, so the loop uses only
    // locals and arguments.
    if (!alive.Get()) return;
    CallLogged(c, args, where);
  }
}

void CallLogged(const engine::reflect::CallablePtr& callback,
                std::span<const engine::reflect::Value> args, const char* where) {
  try {
    callback->Call(args);
  } catch (...) {
    engine::Log::CaughtError(where);
  }
}
