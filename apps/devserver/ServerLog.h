// The devserver's log: timestamped lines to stdout and, when asked, appended to a file.
// Lines are flushed one by one so a test reading the output sees them at once.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace devserver {

class ServerLog {
 public:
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

 private:
  void Write(std::string_view level, std::string_view text);
  std::FILE* file_ = nullptr;
};

}  // namespace devserver
