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
}

void ServerLog::Write(std::string_view level, std::string_view text) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  for (std::FILE* f : {stdout, file_}) {
    if (!f) continue;
    std::fprintf(f, "[%s.%03d] [%.*s] %.*s\n", stamp, ms, static_cast<int>(level.size()),
                 level.data(), static_cast<int>(text.size()), text.data());
    std::fflush(f);
  }
}

}  // namespace devserver
