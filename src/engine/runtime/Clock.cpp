#include "engine/runtime/Clock.h"

#include <chrono>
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

}  // namespace engine
