#include "Watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/lua/ScriptLocation.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"

namespace gameshell {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The handler only writes the signal's number here: the watching thread does the rest, so
// nothing unsafe runs inside the handler and a main thread that never returns to the frame
// loop cannot hold the exit up.
int wakeRead = -1, wakeWrite = -1;
std::atomic<int64_t> frameStartedAt{0};  // Clock ticks of the latest frame start
std::atomic<bool> standingDown{false};
std::thread watcher;
int frameSystem = -1;
struct sigaction oldInt {
}, oldTerm{};

int64_t Now() { return Clock::now().time_since_epoch().count(); }

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char n = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t w = ::write(wakeWrite, &n, 1);
  errno = saved;
}

// A traceback when the hook ran, which it does only in interpreted script code.
std::string Place() {
  std::string where = engine::lua::ScriptLocation();
  return where.empty() ? "not known (compiled script code or native code)" : where;
}

void Watch() {
  int signalled = 0;
  Clock::time_point deadline{};
  int64_t reportedFrame = 0;      // the frame start already reported as long
  bool placeOfLongFrame = false;  // its script place still to be logged
  while (!standingDown.load()) {
    pollfd p{wakeRead, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) {
      unsigned char n = 0;
      if (::read(wakeRead, &n, 1) == 1 && n != 0 && signalled == 0) {
        signalled = n;
        deadline = Clock::now() + kQuitGrace;
        engine::lua::RequestScriptLocation();
        engine::MainThreadQueue::Post("Watchdog", [] { engine::Application::Quit(); });
        engine::FrameLoop::Wake();
      }
    }
    if (standingDown.load()) break;
    const Clock::time_point now = Clock::now();
    if (signalled != 0 && now >= deadline) {
      // The log takes a lock the stuck thread might hold: the exit does not wait on it.
      std::thread([code = 128 + signalled] {
        std::this_thread::sleep_for(1s);
        std::_Exit(code);
      }).detach();
      engine::Log::Error("gameshell: still running " + std::to_string(kQuitGrace.count()) +
                         " s after " + strsignal(signalled) +
                         "; exiting. The main thread's place: " + Place());
      std::_Exit(128 + signalled);
    }
    const int64_t started = frameStartedAt.load();
    const auto running = Clock::duration(Now() - started);
    if (started != reportedFrame && running >= kLongFrame) {
      reportedFrame = started;
      placeOfLongFrame = true;
      engine::lua::RequestScriptLocation();
      engine::Log::Warning("gameshell: one frame has been running for over " +
                           std::to_string(kLongFrame.count()) + " s");
    } else if (placeOfLongFrame && started == reportedFrame && running >= kLongFrame + 1s) {
      // Given a moment for the hook to fire in interpreted code.
      placeOfLongFrame = false;
      if (signalled == 0) engine::Log::Warning("gameshell: the long frame's place: " + Place());
    }
  }
}

}  // namespace

void StartWatchdog() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    engine::Log::Error(std::string("gameshell: no watchdog: ") + std::strerror(errno));
    return;
  }
  wakeRead = fds[0];
  wakeWrite = fds[1];
  frameStartedAt = Now();  // the start-up counts as the first frame
  frameSystem = engine::FrameLoop::AddSystem(engine::FramePhase::Input, "Watchdog",
                                             [] { frameStartedAt = Now(); });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &oldInt);
  sigaction(SIGTERM, &sa, &oldTerm);
  standingDown = false;
  watcher = std::thread(Watch);
}

void StopWatchdog() {
  if (!watcher.joinable()) return;
  standingDown = true;
  const unsigned char wake = 0;
  [[maybe_unused]] ssize_t w = ::write(wakeWrite, &wake, 1);
  watcher.join();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  engine::FrameLoop::RemoveSystem(frameSystem);
  ::close(wakeRead);
  ::close(wakeWrite);
  wakeRead = wakeWrite = -1;
}

}  // namespace gameshell
