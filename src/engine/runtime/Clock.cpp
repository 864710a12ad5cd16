/*
 * Measures seconds from construction on the steady clock and waits on that same scale, so a change
 * of the wall clock moves neither.
 */
#include "engine/runtime/Clock.h"

#include <poll.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace engine {

namespace {
double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

SystemClock::SystemClock() : origin_(SteadySeconds()) {}

double SystemClock::Now() { return SteadySeconds() - origin_; }

void SystemClock::WaitUntil(double when) {
  double wait = when - Now();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

void SystemClock::WaitUntilReadable(double when, int fd) {
  double left = when - Now();
  if (left <= 0) return;
  pollfd p{fd, POLLIN, 0};
  timespec ts{};
  // Whole seconds and the fraction go in separately: 1.25 left gives 1 and 250000000.
  ts.tv_sec = static_cast<time_t>(left);
  ts.tv_nsec = static_cast<long>((left - std::floor(left)) * 1e9);
  ppoll(&p, 1, &ts, nullptr);
}

}  // namespace engine
