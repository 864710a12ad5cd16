/*
 * Sends each log line, under one lock, to the console, an optional file, the live captures and one
 * observer. The shared state is built on first use, so logging works from static initialisers.
 * Info, Warning, Error and CaughtError go through Write, while the setters and the capture
 * constructor and destructor take the same lock to change where lines go.
 */
#include "engine/runtime/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <functional>

#include "engine/runtime/LogObserver.h"

namespace engine {
namespace {

// The mutex guards every other field here. Captures are borrowed pointers: each LogCapture adds
// itself when built and removes itself when destroyed.
struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> console;
  std::shared_ptr<spdlog::logger> file;
  bool consoleOn = true;
  std::vector<LogCapture*> captures;
  std::function<void(LogLevel, std::string_view)> observer;
};

LogState& State() {
  static LogState* state = [] {
    auto* s = new LogState();  // never destroyed: logging may run during static teardown
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    s->console = std::make_shared<spdlog::logger>("gameshell", sink);
    s->console->set_pattern("[%H:%M:%S.%e] [%l] %v");
    s->console->set_level(spdlog::level::info);
    return s;
  }();
  return *state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

namespace Log {

// The lock is not recursive, so whatever runs inside, the observer above all, must not log or the
// thread blocks on itself. Holding it throughout gives all receivers the same line order.
void Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.consoleOn) s.console->log(ToSpd(level), text);
  if (s.file) s.file->log(ToSpd(level), text);
  for (LogCapture* c : s.captures) c->Push(level, text);
  if (s.observer) s.observer(level, text);
}

void SetObserver(std::function<void(LogLevel level, std::string_view text)> observer) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.observer = std::move(observer);
}

void Info(std::string_view text) { Write(LogLevel::Info, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Write(LogLevel::Error, text); }

// Call only while an exception is being handled: the bare throw below rethrows the current one to
// learn its type, and with none active it would end the program.
void CaughtError(std::string_view where) noexcept {
  try {
    std::string line(where);
    line += ": ";
    try {
      throw;
    } catch (const std::exception& e) {
      line += e.what();
    } catch (...) {
      line += "unknown exception";
    }
    Write(LogLevel::Error, line);
  } catch (...) {  // out of memory while reporting: the report is lost, the program goes on
  }
}

bool SetFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  try {
    // The sink constructor throws when the file cannot be opened, before s.file is assigned, so a
    // failed call leaves an earlier file sink in place.
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
    s.file = std::make_shared<spdlog::logger>("gameshell-file", sink);
    s.file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
    // Flushes from info up, the lowest level used here, so each line leaves the logger's buffer as
    // it is written.
    s.file->flush_on(spdlog::level::info);
    return true;
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
}

void SetConsole(bool on) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.consoleOn = on;
}

// Captures and the observer stay installed; only the file and the console switch are reset.
void Reset() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file) s.file->flush();
  s.file.reset();
  s.consoleOn = true;
}

}  // namespace Log

LogCapture::LogCapture() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.captures.push_back(this);
}

// Taking the log's lock waits out a Write in progress, so no Push can reach a capture whose
// members are being destroyed.
LogCapture::~LogCapture() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  std::erase(s.captures, this);
}

// Runs with the log's lock held, then takes the capture's own. Keep that order: code holding
// mutex_ must not log.
void LogCapture::Push(LogLevel level, std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.push_back({level, std::string(text)});
}

// Returns a copy, so the caller can walk it while other threads keep logging.
std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::Has(std::string_view text) const { return Count(text) > 0; }

bool LogCapture::Has(LogLevel level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.level == level && l.text == text; });
}

bool LogCapture::Contains(std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.text.find(fragment) != std::string::npos; });
}

size_t LogCapture::Count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(),
                                           [&](const LogLine& l) { return l.text == text; }));
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace engine
