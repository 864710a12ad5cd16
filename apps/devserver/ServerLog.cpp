/*
 * Turns each log call into one line that is printed, appended to the file if one is open, then
 * numbered and kept for the console. Write adds the stamp and level while Announce prints the bare
 * text; both end in Keep, which trims the history and calls the listeners. Nothing here locks, so
 * callers must stay on one thread.
 */
#include "ServerLog.h"

#include <chrono>
#include <ctime>

namespace devserver {

ServerLog::~ServerLog() {
  if (file_) std::fclose(file_);
}

bool ServerLog::OpenFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return false;
  // The old file is closed only once the new one is open, so a failed call leaves logging as it
  // was.
  if (file_) std::fclose(file_);
  file_ = f;
  return true;
}

void ServerLog::Announce(std::string_view text) {
  std::fprintf(stdout, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
  if (file_) {
    std::fprintf(file_, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(file_);
  }
  Keep(std::string(text));
}

std::vector<LogLine> ServerLog::LinesAfter(uint64_t seq) const {
  std::vector<LogLine> out;
  for (const LogLine& line : kept_)
    if (line.seq > seq) out.push_back(line);
  return out;
}

uint64_t ServerLog::Listen(Listener listener) {
  listeners_.emplace(nextListener_, std::move(listener));
  return nextListener_++;
}

void ServerLog::Unlisten(uint64_t id) { listeners_.erase(id); }

void ServerLog::Keep(std::string line) {
  kept_.push_back({nextSeq_++, std::move(line)});
  if (kept_.size() > kKeptLines) kept_.pop_front();
  if (listeners_.empty()) return;
  // A listener may unlisten itself (or another) from inside its call.
  std::vector<uint64_t> ids;
  for (const auto& [id, _] : listeners_) ids.push_back(id);
  const LogLine& last = kept_.back();
  // Each id is looked up again because an earlier listener in this round may have removed it.
  for (uint64_t id : ids)
    if (auto it = listeners_.find(id); it != listeners_.end()) it->second(last);
}

void ServerLog::Write(std::string_view level, std::string_view text) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[48];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // Adding 1000 and dropping the first digit pads to three places: 7 ms gives 1007, then "007".
  std::string line = "[" + std::string(stamp) + "." + std::to_string(1000 + ms).substr(1) + "] [" +
                     std::string(level) + "] " + std::string(text);
  for (std::FILE* f : {stdout, file_}) {
    if (!f) continue;
    std::fprintf(f, "%s\n", line.c_str());
    std::fflush(f);
  }
  Keep(std::move(line));
}

}  // namespace devserver
