// Frame-stepped routines: C++20 coroutines owned by a component and resumed by the frame
// loop on the main thread.
//
//   Routine Blink(Image* img) {
//     co_await Wait(0.1f);          // seconds of game time
//     co_await NextFrame();
//     co_await EndOfFrame();
//     co_await Until([&] { return done; });
//     co_await OtherRoutine();      // runs the other routine to its end
//   }
//
// g++ 12 destroys a temporary that lives inside a co_await operand twice (a compiler bug):
// a predicate handed to Until may capture only trivially destructible values (pointers,
// numbers), never a shared_ptr or a string.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

// What a suspended routine waits for.
struct RoutineWait {
  enum class Kind { None, GameSeconds, RealSeconds, NextFrame, EndOfFrame, Until };
  Kind kind = Kind::None;
  double until = 0;    // GameSeconds / RealSeconds: the time to reach
  uint64_t frame = 0;  // NextFrame / EndOfFrame: the frame it was asked in
  std::function<bool()> predicate;
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    std::coroutine_handle<promise_type> child;   // a routine this one awaits
    std::coroutine_handle<promise_type> parent;  // the routine awaiting this one
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  Handle release() { return std::exchange(h_, {}); }
  Handle handle() const { return h_; }

  // Awaiting a routine runs it (at once, until its first wait) and resumes the awaiting
  // routine when it ends; its error, if any, is rethrown in the awaiting routine.
  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    bool await_suspend(Handle parent);
    void await_resume();
  };
  Awaiter operator co_await() && { return Awaiter{h_}; }

 private:
  Handle h_;
};

namespace detail {
struct WaitAwaiter {
  RoutineWait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { h.promise().wait = std::move(wait); }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Waits for `seconds` of scaled game time (at least until the next frame).
detail::WaitAwaiter Wait(double seconds);
// Waits for `seconds` of unscaled real time (at least until the next frame).
detail::WaitAwaiter WaitRealtime(double seconds);
detail::WaitAwaiter NextFrame();
// Waits for the end of the current frame, after LateUpdate and before destroys and render.
detail::WaitAwaiter EndOfFrame();
// Waits until pred() is true; checked once per frame.
detail::WaitAwaiter Until(std::function<bool()> pred);

}  // namespace engine
