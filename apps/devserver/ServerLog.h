// The devserver's log: timestamped lines to stdout and, when asked, appended to a file.
// Lines are flushed one by one so a test reading the output sees them at once. The last lines
// are kept, numbered, for the console, which also hears each new one as it is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

struct LogLine {
  uint64_t seq = 0;  // 1 for the first line written, one more for each after
  std::string text;  // as printed: stamp, level, text
};

class ServerLog {
 public:
  // How many of the last lines are kept for the console.
  static constexpr size_t kKeptLines = 200;
  using Listener = std::function<void(const LogLine&)>;

  ServerLog() = default;
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // Appends to path from now on. False when the file cannot be opened.
  bool OpenFile(const std::string& path);

  void Info(std::string_view text) { Write("info", text); }
  void Warning(std::string_view text) { Write("warning", text); }
  void Error(std::string_view text) { Write("error", text); }

  // A bare line on stdout (and in the file), without timestamp: the lines other programs parse.
  void Announce(std::string_view text);

  // The kept lines numbered above seq, oldest first.
  std::vector<LogLine> LinesAfter(uint64_t seq) const;
  // listener hears every line written from now on, on the writing thread, until Unlisten.
  // It must not write to the log itself.
  uint64_t Listen(Listener listener);
  void Unlisten(uint64_t id);

 private:
  void Write(std::string_view level, std::string_view text);
  void Keep(std::string line);

  std::FILE* file_ = nullptr;
  std::deque<LogLine> kept_;
  uint64_t nextSeq_ = 1;
  std::map<uint64_t, Listener> listeners_;
  uint64_t nextListener_ = 1;
};

}  // namespace devserver
