// Application events scripts take through callbacks of Application: every log line
// (logMessageReceived, delivered on the main thread once a frame), low memory (lowMemory) and
// the advertising identifier's answer (RequestAdvertisingIdentifierAsync).
#pragma once

#include <cstddef>

namespace engine::AppEvents {

// The system is short of memory: calls Application.lowMemory now, on the main thread. The
// window raises it on the platform's low-memory event.
void RaiseLowMemory();

// The most log lines held for the next delivery; lines past it are dropped and counted.
inline constexpr size_t kMaxPendingLogLines = 1000;

}  // namespace engine::AppEvents
