#include "engine/runtime/AppEvents.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/LogObserver.h"
#include "engine/runtime/ScriptCallbacks.h"

namespace engine {

namespace {

// The numbers scripts know log kinds by.
constexpr int kLogError = 0, kLogWarning = 2, kLogInfo = 3;

using LogFn = std::function<void(std::string condition, std::string stackTrace, int type)>;

// Lines are collected on whichever thread writes them and handed to the script on the main
// thread at the frame's hand-off step; lines its own handler writes are not handed back to
// it, so a handler that logs cannot feed itself.
struct LogFeed {
  std::mutex mutex;
  std::deque<LogLine> lines;
  size_t dropped = 0;
  std::atomic<bool> listening{false};
  bool delivering = false;  // main thread only
  LogFn fn;
  int system = 0;
};

LogFeed& Feed() {
  static LogFeed* feed = new LogFeed();  // log lines may come during static teardown
  return *feed;
}

void Observe(LogLevel level, std::string_view text) {
  LogFeed& f = Feed();
  if (!f.listening.load(std::memory_order_relaxed)) return;
  if (f.delivering && MainThreadQueue::IsMainThread()) return;
  std::lock_guard lock(f.mutex);
  if (f.lines.size() >= AppEvents::kMaxPendingLogLines) {
    ++f.dropped;
    return;
  }
  f.lines.push_back({level, std::string(text)});
}

void DeliverLogLines() {
  LogFeed& f = Feed();
  std::deque<LogLine> lines;
  size_t dropped = 0;
  {
    std::lock_guard lock(f.mutex);
    lines.swap(f.lines);
    std::swap(dropped, f.dropped);
  }
  if (dropped > 0)
    lines.push_back({LogLevel::Warning,
                     std::to_string(dropped) + " log lines were not handed to logMessageReceived"});
  for (const LogLine& l : lines) {
    LogFn fn = f.fn;  // the handler may replace itself
    if (!fn) return;
    const int type = l.level == LogLevel::Error     ? kLogError
                     : l.level == LogLevel::Warning ? kLogWarning
                                                    : kLogInfo;
    f.delivering = true;
    try {
      fn(l.text, "", type);
    } catch (...) {
      f.delivering = false;
      throw;
    }
    f.delivering = false;
  }
}

void SetLogHandler(LogFn fn) {
  LogFeed& f = Feed();
  f.fn = std::move(fn);
  f.listening = bool(f.fn);
  if (!f.fn) {
    std::lock_guard lock(f.mutex);
    f.lines.clear();
    f.dropped = 0;
    return;
  }
  static const bool observed = (Log::SetObserver(Observe), true);
  (void)observed;
  if (!FrameLoop::HasSystem(f.system))
    f.system = FrameLoop::AddSystem(FramePhase::HandOff, "log lines", DeliverLogLines);
}

std::function<void()>& LowMemoryFn() {
  static std::function<void()> fn;
  return fn;
}

using AdvertisingFn =
    std::function<void(std::string advertisingId, bool trackingEnabled, std::string errorMsg)>;

}  // namespace

void AppEvents::RaiseLowMemory() {
  if (std::function<void()> fn = LowMemoryFn()) fn();
}

GS_REGISTRATION {
  ScriptCallbacks::OnClear([] {
    SetLogHandler(nullptr);
    LowMemoryFn() = nullptr;
  });
  reflect::ClassBuilder<Application>("Application")
      .StaticProperty(
          "logMessageReceived", [] { return Feed().fn; }, [](LogFn fn) { SetLogHandler(fn); })
      .Doc(
          "Called with (text, stackTrace, type) for each log line, on the main thread at the "
          "next frame; type 0 error, 2 warning, 3 info; lines it logs itself are not passed")
      .StaticProperty(
          "lowMemory", [] { return LowMemoryFn(); },
          [](std::function<void()> fn) { LowMemoryFn() = std::move(fn); })
      .Doc("Called when the system reports that memory runs short")
      .Method("RequestAdvertisingIdentifierAsync",
              +[](AdvertisingFn callback) {
                if (!callback) return false;
                // The desktop has no advertising identifier: the answer says so, a frame later,
                // as a device without one would answer.
                MainThreadQueue::Post("Application.RequestAdvertisingIdentifierAsync",
                                      [callback = std::move(callback)] {
                                        callback("", false,
                                                 "no advertising identifier on this platform");
                                      });
                return true;
              },
              {"callback"})
      .Doc(
          "Asks for the advertising identifier; callback gets (id, trackingEnabled, error) "
          "on the next frame (here: no identifier). False when callback is nil");
}

}  // namespace engine
