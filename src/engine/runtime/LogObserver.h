// One observer of every log line, beside the sinks: called on the writing thread with the
// log's lock held, so it must neither log nor wait on anything that logs.
#pragma once

#include <functional>
#include <string_view>

#include "engine/runtime/Log.h"

namespace engine::Log {

// Null removes it.
void SetObserver(std::function<void(LogLevel level, std::string_view text)> observer);

}  // namespace engine::Log
