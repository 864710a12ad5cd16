/*
 * Runs a program with its output on a pipe and keeps what it prints in output_. There is no reader
 * thread: WaitFor, Wait and Output drain the pipe through ReadSome, which closes it at end of
 * file. Once Wait has reaped the child, pid_ is -1 and no later call signals that PID.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace gstest {

ChildProcess::ChildProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the atexit handlers and stdio buffers copied
    // from the parent, and the parent sees status 127.
    _exit(127);
  }
  // While the parent held a write end of its own, read would never report end of file.
  close(fds[1]);
  out_ = fds[0];
  fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

bool ChildProcess::ReadSome(int timeoutMs) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return true;
  char buf[8192];
  ssize_t n = read(out_, buf, sizeof buf);
  if (n > 0) output_.append(buf, static_cast<size_t>(n));
  if (n == 0) {
    close(out_);
    out_ = -1;
  }
  // A failed read (n is -1, for example EAGAIN) counts as still open; only end of file gives
  // false.
  return n != 0;
}

const std::string& ChildProcess::Output() {
  while (out_ >= 0) {
    const size_t before = output_.size();
    if (!ReadSome(0) || output_.size() == before) break;
  }
  return output_;
}

bool ChildProcess::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output_.find(text) == std::string::npos)
    if (std::chrono::steady_clock::now() > deadline || !ReadSome(50)) return false;
  return true;
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

int ChildProcess::Stop(int sig, std::chrono::milliseconds timeout) {
  Signal(sig);
  return Wait(timeout);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  pid_t done = 0;
  // Reading on while waiting: a child blocked on a full pipe would never exit.
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    if (out_ < 0 || ReadSome(10)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (done == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    // The PID is reaped and may be reused by the system, so the destructor must not kill it.
    pid_ = -1;
    Output();
    return -1;
  }
  pid_ = -1;
  Output();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace gstest
