#include "engine/runtime/FrameLoop.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/object/World.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace {

struct System {
  int id;
  FramePhase phase;
  std::string name;
  std::function<void()> fn;
};

struct LoopState {
  std::unique_ptr<Clock> clock = std::make_unique<SystemClock>();
  std::vector<System> systems;
  int nextId = 1;
  double lastNow = 0;
  double fixedAccumulator = 0;
  bool first = true;
  double frameStart = 0;
  // The earliest time asked for with WakeAt since the frame started.
  double wakeAt = std::numeric_limits<double>::infinity();
};

LoopState& State() {
  static LoopState s;
  return s;
}

// Outlives resets: it belongs to a facility (the HTTP client), not to a test's frame loop.
std::function<FrameLoop::Idle(double, int)>& IdleWaiter() {
  static std::function<FrameLoop::Idle(double, int)> w;
  return w;
}

// Readable while work arrived that the waiting frame has not looked at yet.
int WakeFd() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

// What a waiting frame watches: the wake descriptor and the watched sockets, one descriptor
// that waiters can poll. Sockets are edge-triggered, so bytes that stay unread (a connection
// winding down) start no frame after frame.
int ArrivalsFd() {
  static const int fd = [] {
    int ep = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = WakeFd();
    epoll_ctl(ep, EPOLL_CTL_ADD, WakeFd(), &ev);
    return ep;
  }();
  return fd;
}

// Whether bytes arrived on a watched socket since the last look that are still unread: an
// edge for bytes the hand-off step has already taken is stale.
bool TakeArrivals() {
  epoll_event events[16];
  bool arrived = false;
  for (int round = 0; round < 64; ++round) {
    int n = epoll_wait(ArrivalsFd(), events, 16, 0);
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == WakeFd()) continue;
      pollfd p{events[i].data.fd, POLLIN | POLLRDHUP, 0};
      if (poll(&p, 1, 0) == 1) arrived = true;
    }
    if (n < 16) break;
  }
  return arrived;
}

// Set by Wake, cleared when a frame starts: something arrived for the next frame.
std::atomic<bool> wakeRequested{false};

void ClearWake() {
  uint64_t count;
  while (read(WakeFd(), &count, sizeof count) == sizeof count) {
  }
}

struct QueueItem {
  std::function<void()> fn;
  const char* from;  // names the poster in a failure line; static text
};

struct QueueState {
  std::mutex mutex;
  std::vector<QueueItem> items;
  // Read by any thread; the default id means no thread was declared the main thread yet.
  std::atomic<std::thread::id> mainThread{};
};

QueueState& Queue() {
  static QueueState q;
  return q;
}

// Looked up by id: the failing system may have removed itself or others before it threw.
[[gnu::cold, gnu::noinline]] void ReportSystemFailure(int id) noexcept {
  std::string where;
  try {
    where = "FrameLoop.system";
    for (const System& sys : State().systems)
      if (sys.id == id) {
        where = "FrameLoop." + sys.name;
        break;
      }
  } catch (...) {
  }
  Log::CaughtError(where);
}

void RunPhase(FramePhase phase) {
  LoopState& s = State();
  // By index: a system may add others.
  for (size_t i = 0; i < s.systems.size(); ++i)
    if (s.systems[i].phase == phase) {
      auto fn = s.systems[i].fn;
      const int id = s.systems[i].id;
      try {
        fn();
      } catch (...) {  // one failing system costs its own turn, never the frame
        ReportSystemFailure(id);
      }
    }
}

}  // namespace

void FrameLoop::SetClock(std::unique_ptr<Clock> clock) {
  LoopState& s = State();
  s.clock = std::move(clock);
  s.first = true;
  s.lastNow = 0;
  s.fixedAccumulator = 0;
  Time::time_ = 0;
  Time::unscaledTime_ = 0;
  Time::deltaTime_ = 0;
  Time::unscaledDeltaTime_ = 0;
}

Clock& FrameLoop::clock() { return *State().clock; }

double Time::realtimeSinceStartup() { return FrameLoop::clock().Now(); }

void FrameLoop::Step() {
  LoopState& s = State();
  World& w = World::Get();
  if (Queue().mainThread.load(std::memory_order_acquire) == std::thread::id())
    MainThreadQueue::BindMainThread();

  s.clock->BeginFrame();
  double now = s.clock->Now();
  s.frameStart = now;
  s.wakeAt = std::numeric_limits<double>::infinity();
  // Sums in double, so stepped clocks give exact, drift-free game time.
  double unscaled = s.first ? 0.0 : now - s.lastNow;
  s.first = false;
  s.lastNow = now;
  double delta = std::min(unscaled, double(Time::maximumDeltaTime_)) * Time::timeScale_;
  Time::frameCount_++;
  Time::unscaledDeltaTime_ = static_cast<float>(unscaled);
  Time::unscaledTime_ = now;
  Time::deltaTime_ = static_cast<float>(delta);
  Time::time_ += delta;

  w.SetInFrame(true);
  // Cleared on every way out, so a later load is not held back by a frame that never ended.
  struct FrameScope {
    World& w;
    ~FrameScope() { w.SetInFrame(false); }
  } frameScope{w};
  RunPhase(FramePhase::Input);
  wakeRequested = false;  // what woke this frame is handed out now
  MainThreadQueue::Drain();
  RunPhase(FramePhase::HandOff);
  w.RunPendingStarts();

  s.fixedAccumulator += delta;
  int fixedSteps = 0;
  while (s.fixedAccumulator + 1e-9 >= Time::fixedDeltaTime_ && fixedSteps < 8) {
    s.fixedAccumulator -= Time::fixedDeltaTime_;
    w.RunFixedUpdate();
    ++fixedSteps;
  }
  if (fixedSteps == 8) s.fixedAccumulator = 0;  // too far behind: drop the backlog

  w.RunUpdate();
  w.RunRoutines(false);
  w.RunLateUpdate();
  RunPhase(FramePhase::Tween);
  w.RunDeferredDestroys();
  RunPhase(FramePhase::Layout);
  // End-of-frame routines see the frame as it will be drawn: destroys done, layout laid
  // out. Scene loads asked for during the frame (or by them) follow; what either changed is
  // laid out again before the draw.
  const bool resumed = w.RunRoutines(true);
  if (resumed) w.RunDeferredDestroys();
  w.SetInFrame(false);
  const bool loaded = w.RunSceneLoads();
  if (resumed || loaded) RunPhase(FramePhase::Layout);
  RunPhase(FramePhase::Render);
  PlayerPrefs::Save();

  int fps = Application::targetFrameRate();
  double period = 1.0 / (fps > 0 ? fps : 60);
  double next = s.frameStart + period;
  if (!s.clock->IsRealTime()) {
    s.clock->WaitUntil(next);
    return;
  }
  // Real time: wait for the next start, or begin early once something arrives for the
  // main thread (see Wake).
  for (;;) {
    ClearWake();  // anything posted after this makes the descriptor readable again
    bool ready = wakeRequested.exchange(false);
    ready = TakeArrivals() || ready;
    if (!ready) {
      const double at = s.clock->Now();
      if (at >= next) return;
      if (at >= s.wakeAt) {
        ready = true;
      } else {
        const double until = std::min(next, s.wakeAt);
        Idle idle = IdleWaiter() ? IdleWaiter()(until, ArrivalsFd()) : Idle::Nothing;
        if (idle == Idle::Nothing) s.clock->WaitUntilReadable(until, ArrivalsFd());
        ready = idle == Idle::Ready;
      }
    }
    if (ready) {
      s.clock->WaitUntil(std::min(next, s.frameStart + period / 4));
      return;
    }
  }
}

void FrameLoop::SetIdleWaiter(std::function<Idle(double until, int wakeFd)> waiter) {
  IdleWaiter() = std::move(waiter);
}

void FrameLoop::Wake() {
  // Once told, the waiting frame needs no second signal until it has looked.
  if (wakeRequested.exchange(true)) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(WakeFd(), &one, sizeof one);
}

void FrameLoop::WakeAt(double when) {
  LoopState& s = State();
  s.wakeAt = std::min(s.wakeAt, when);
}

void FrameLoop::WatchArrivals(int fd) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  ev.data.fd = fd;
  if (epoll_ctl(ArrivalsFd(), EPOLL_CTL_ADD, fd, &ev) != 0 && errno == EEXIST)
    epoll_ctl(ArrivalsFd(), EPOLL_CTL_MOD, fd, &ev);
}

double FrameLoop::frameStart() { return State().frameStart; }

uint64_t FrameLoop::Run(uint64_t maxFrames, double maxSeconds) {
  uint64_t frames = 0;
  double start = clock().Now();
  while (!Application::IsQuitting()) {
    if (maxFrames && frames >= maxFrames) break;
    if (maxSeconds > 0 && frames > 0 && clock().Now() - start >= maxSeconds - 1e-9) break;
    Step();
    ++frames;
  }
  if (Application::IsQuitting()) World::Get().BroadcastQuit();
  PlayerPrefs::Save();
  return frames;
}

int FrameLoop::AddSystem(FramePhase phase, std::string name, std::function<void()> fn) {
  LoopState& s = State();
  int id = s.nextId++;
  s.systems.push_back({id, phase, std::move(name), std::move(fn)});
  return id;
}

void FrameLoop::RemoveSystem(int id) {
  std::erase_if(State().systems, [id](const System& sys) { return sys.id == id; });
}

bool FrameLoop::HasSystem(int id) {
  const auto& systems = State().systems;
  return std::any_of(systems.begin(), systems.end(),
                     [id](const System& sys) { return sys.id == id; });
}

void FrameLoop::Reset() {
  LoopState& s = State();
  s.systems.clear();
  s.wakeAt = std::numeric_limits<double>::infinity();
  SetClock(std::make_unique<SystemClock>());
  Time::frameCount_ = 0;
  Time::timeScale_ = 1;
  Time::fixedDeltaTime_ = 0.02f;
}

void MainThreadQueue::Post(const char* from, std::function<void()> fn) {
  QueueState& q = Queue();
  {
    std::lock_guard lock(q.mutex);
    q.items.push_back({std::move(fn), from});
  }
  FrameLoop::Wake();
}

size_t MainThreadQueue::Drain() {
  QueueState& q = Queue();
  std::vector<QueueItem> items;
  {
    std::lock_guard lock(q.mutex);
    items.swap(q.items);
  }
  for (auto& item : items) {
    try {
      item.fn();
    } catch (...) {  // the other hand-offs still run
      Log::CaughtError(item.from ? item.from : "MainThreadQueue.Drain");
    }
  }
  return items.size();
}

bool MainThreadQueue::IsMainThread() {
  const std::thread::id main = Queue().mainThread.load(std::memory_order_acquire);
  return main == std::thread::id() || main == std::this_thread::get_id();
}

void MainThreadQueue::BindMainThread() {
  Queue().mainThread.store(std::this_thread::get_id(), std::memory_order_release);
}

}  // namespace engine
