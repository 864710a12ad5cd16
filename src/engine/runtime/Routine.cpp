/*
 * Lets one routine await another and builds the wait records that suspended routines leave in
 * their promise. A wait only notes its condition, with times made absolute: Wait(0.5) at game time
 * 10 stores 10.5.
 */
#include "engine/runtime/Routine.h"

#include "engine/runtime/Time.h"

namespace engine {

// Links both promises before resuming, so the child can already be found through its parent when
// it suspends. True keeps the parent suspended.
bool Routine::Awaiter::await_suspend(Handle parent) {
  child.promise().parent = parent;
  parent.promise().child = child;
  child.resume();
  if (!child.done()) return true;
  parent.promise().child = {};
  return false;  // finished without waiting: go on at once
}

// The child's frame outlives its end because final_suspend suspends, so its error can still be
// read here.
void Routine::Awaiter::await_resume() {
  if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

detail::WaitAwaiter Wait(double seconds) {
  RoutineWait w;
  w.kind = RoutineWait::Kind::GameSeconds;
  w.until = Time::time() + seconds;
  w.frame = Time::frameCount();
  return {std::move(w)};
}

detail::WaitAwaiter WaitRealtime(double seconds) {
  RoutineWait w;
  w.kind = RoutineWait::Kind::RealSeconds;
  w.until = Time::unscaledTime() + seconds;
  w.frame = Time::frameCount();
  return {std::move(w)};
}

detail::WaitAwaiter NextFrame() {
  RoutineWait w;
  w.kind = RoutineWait::Kind::NextFrame;
  w.frame = Time::frameCount();
  return {std::move(w)};
}

detail::WaitAwaiter EndOfFrame() {
  RoutineWait w;
  w.kind = RoutineWait::Kind::EndOfFrame;
  w.frame = Time::frameCount();
  return {std::move(w)};
}

detail::WaitAwaiter Until(std::function<bool()> pred) {
  RoutineWait w;
  w.kind = RoutineWait::Kind::Until;
  w.predicate = std::move(pred);
  return {std::move(w)};
}

}  // namespace engine
