#include "DevServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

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

DevServerProcess::DevServerProcess(const std::string& root, const std::vector<std::string>& extra) {
  std::vector<std::string> args{GS_DEVSERVER_EXE, "--port", "0", "--root", root};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  out_ = fds[0];
  fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const std::string listening = "devserver: listening on https://127.0.0.1:";
  while (LineValue(output_, listening).empty()) {
    if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) {
      Stop(SIGKILL);
      throw std::runtime_error("devserver did not start:\n" + output_);
    }
  }
  port_ = static_cast<uint16_t>(std::stoi(LineValue(output_, listening)));
  caFile_ = LineValue(output_, "devserver: ca-file ");
}

DevServerProcess::~DevServerProcess() {
  if (pid_ > 0) Stop(SIGKILL);
  if (out_ >= 0) close(out_);
}

std::string DevServerProcess::Url(const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_);
}

// False once the process has closed its output.
bool DevServerProcess::ReadSome(int timeoutMs) {
  pollfd p{out_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return true;
  char buf[4096];
  ssize_t n = read(out_, buf, sizeof buf);
  if (n > 0) output_.append(buf, static_cast<size_t>(n));
  return n != 0;
}

const std::string& DevServerProcess::Output() {
  if (out_ >= 0)
    while (true) {
      size_t before = output_.size();
      if (!ReadSome(0) || output_.size() == before) break;
    }
  return output_;
}

int DevServerProcess::Stop(int sig, std::chrono::milliseconds timeout) {
  Signal(sig);
  return Wait(timeout);
}

void DevServerProcess::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

int DevServerProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }
  pid_ = -1;
  Output();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace gstest
