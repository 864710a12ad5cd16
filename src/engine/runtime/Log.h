// Engine log: info, warning and error lines to the console, an optional file, and
// capture sinks that tests use to assert on exact texts.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);
// For catch blocks: logs the exception being handled as the error "<where>: <what>". Never
// throws, so a failure boundary cannot itself end the program.
void CaughtError(std::string_view where) noexcept;

// Adds a file sink (appends). Returns false when the file cannot be opened.
bool SetFile(const std::string& path);
// Console output on or off (tests turn it off to keep their output readable).
void SetConsole(bool on);
// Drops the file sink and restores the console sink.
void Reset();
}  // namespace Log

// Collects every line written while it lives. Thread-safe; nests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  // True when some line of the level (any level when omitted) equals text exactly.
  bool Has(std::string_view text) const;
  bool Has(LogLevel level, std::string_view text) const;
  // True when some line contains the fragment.
  bool Contains(std::string_view fragment) const;
  size_t Count(std::string_view text) const;
  void Clear();

  void Push(LogLevel level, std::string_view text);

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

}  // namespace engine
