#include "DevServerProcess.h"

#include <signal.h>

#include <chrono>
#include <stdexcept>

namespace gstest {
namespace {

std::string LineValue(const std::string& text, const std::string& prefix) {
  size_t at = text.find(prefix);
  if (at == std::string::npos) return {};
  size_t end = text.find('\n', at);
  if (end == std::string::npos) return {};
  return text.substr(at + prefix.size(), end - at - prefix.size());
}

}  // namespace

namespace {

std::vector<std::string> Args(const std::string& root, const std::vector<std::string>& extra) {
  std::vector<std::string> args{GS_DEVSERVER_EXE, "--port", "0", "--root", root};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace

DevServerProcess::DevServerProcess(const std::string& root, const std::vector<std::string>& extra)
    : ChildProcess(Args(root, extra)) {
  const std::string listening = "devserver: listening on https://127.0.0.1:";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LineValue(Output(), listening).empty()) {
    if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) {
      Stop(SIGKILL);
      throw std::runtime_error("devserver did not start:\n" + Output());
    }
  }
  port_ = static_cast<uint16_t>(std::stoi(LineValue(Output(), listening)));
  caFile_ = LineValue(Output(), "devserver: ca-file ");
}

std::string DevServerProcess::Url(const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_);
}

}  // namespace gstest
