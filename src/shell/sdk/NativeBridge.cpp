/*
 * Runs the command as a child with one pipe each way and trades JSON lines with it. Outgoing calls
 * gather in unsent_ and Flush writes as much as the pipe takes; incoming bytes gather in partial_
 * until a newline, then pass through TakeLine and ParseMessage into queue_, from which Step
 * delivers them. BeginRun and EndRun bracket all of this. The input, the output and the process
 * can end at different moments, so in_, out_ and pid_ are each set to -1 on their own.
 */
#include "shell/sdk/NativeBridge.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"

namespace {
constexpr size_t kGarbageLogged = 10;  // lines that are not messages logged one by one

// Takes the raw wait status, not an exit code: a shell that cannot find its command reads "exit
// status 127", a child killed by SIGTERM "signal 15".
std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
}  // namespace

NativeBridge::NativeBridge(std::string command, Limits limits)
    : command_(std::move(command)), limits_(limits) {}

// The registered frame step holds this, so it must be removed, and the child reaped, before the
// object goes.
NativeBridge::~NativeBridge() { EndRun(); }

// A missing argument is written as null so that later ones keep their place: method "f" with a
// missing value and "b" gives {"call":"f","args":[null,"b"]}. The writer escapes newlines inside
// strings, so one call is exactly one line.
std::string NativeBridge::CallLine(const std::string& method, const Args& args) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.StartObject();
  w.Key("call");
  w.String(method.data(), rapidjson::SizeType(method.size()));
  w.Key("args");
  w.StartArray();
  for (const auto& a : args)
    if (a)
      w.String(a->data(), rapidjson::SizeType(a->size()));
    else
      w.Null();
  w.EndArray();
  w.EndObject();
  std::string line(sb.GetString(), sb.GetSize());
  line += '\n';
  return line;
}

engine::Result<void> NativeBridge::Call(const std::string& method, const Args& args) {
  if (pid_ <= 0 || in_ < 0)
    return engine::Result<void>::Fail("the native bridge command is not running");
  // Checked before the new line is added, so unsent_ can pass the limit by one call.
  if (unsent_.size() >= limits_.maxUnsent)
    return engine::Result<void>::Fail("the native bridge command is not reading its input (" +
                                      std::to_string(unsent_.size()) + " bytes wait)");
  unsent_ += CallLine(method, args);
  Flush();
  // A full pipe still counts as success, since the rest waits in unsent_ for a later step; only a
  // closed input fails here.
  if (in_ < 0) return engine::Result<void>::Fail("the native bridge command closed its input");
  return {};
}

void NativeBridge::BeginRun() {
  EndRun();
  Start();
  // When Start failed there is no child, and no step is added.
  if (pid_ > 0)
    systemId_ = engine::FrameLoop::AddSystem(engine::FramePhase::HandOff, "NativeBridge",
                                             [this] { Step(); });
}

void NativeBridge::Start() {
  int in[2], out[2];
  // Close-on-exec keeps our ends of the pipes out of the command. If it held the writing end of
  // its own input, it would never see that input end.
  if (pipe2(in, O_CLOEXEC) != 0) {
    engine::Log::Warning(std::string("native bridge: no pipe: ") + std::strerror(errno));
    return;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    engine::Log::Warning(std::string("native bridge: no pipe: ") + std::strerror(errno));
    close(in[0]);
    close(in[1]);
    return;
  }
  const char* cmd = command_.c_str();
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec. Its own process group, so ending it reaches
    // what the shell started too; and it goes when the player dies without ending it.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would come; a changed
    // parent id shows it.
    if (getppid() != parent) _exit(127);
    // A blocked-signal mask survives exec, so it is cleared lest the command inherit one that
    // holds back SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The copies made by dup2 do not carry the close-on-exec flag, so descriptors 0 and 1 stay
    // open in the shell.
    dup2(in[0], 0);
    dup2(out[1], 1);
    execl("/bin/sh", "sh", "-c", cmd, static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the exit handlers and buffered output copied from
    // the player.
    _exit(127);
  }
  // The child's ends are closed here too; with out[1] still open in the player, a read would never
  // report the end of the output.
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    engine::Log::Warning(std::string("native bridge: cannot start the command: ") +
                         std::strerror(errno));
    close(in[1]);
    close(out[0]);
    return;
  }
  setpgid(pid, pid);  // either side may come first; one of them sets it
  SetNonBlocking(in[1]);
  SetNonBlocking(out[0]);
  in_ = in[1];
  out_ = out[0];
  pid_ = pid;
  engine::FrameLoop::WatchArrivals(out_);
  engine::Log::Info("native bridge: started \"" + command_ + "\" (pid " + std::to_string(pid_) +
                    ")");
}

void NativeBridge::EndRun() {
  // The step goes first, so it cannot run on a half-ended bridge. Each part below checks its own
  // state, so EndRun also works after a failed start or a second time.
  if (systemId_ >= 0) {
    engine::FrameLoop::RemoveSystem(systemId_);
    systemId_ = -1;
  }
  if (pid_ > 0) {
    CloseInput();
    kill(-pid_, SIGTERM);
    // The direct signal covers a child whose process group could not be set.
    kill(pid_, SIGTERM);
    // Waited for without reaping, so the id stays ours while the rest of its group is ended.
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(limits_.endGrace));
    for (;;) {
      siginfo_t info{};
      // With WNOHANG a child still running also returns 0, so info is zeroed beforehand and si_pid
      // tells the two cases apart.
      if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR)
        break;
      if (info.si_pid == pid_ || std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    engine::Log::Info("native bridge: ended the command (pid " + std::to_string(pid_) + ", " +
                      HowItEnded(status) + ")");
    pid_ = -1;
  }
  CloseInput();
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
  if (garbageLines_ > kGarbageLogged)
    engine::Log::Warning("native bridge: " + std::to_string(garbageLines_) +
                         " lines in all were not messages");
  garbageLines_ = 0;
  queue_.clear();
  unsent_.clear();
  partial_.clear();
  skippingLongLine_ = false;
  floodNoted_ = false;
}

void NativeBridge::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void NativeBridge::Flush() {
  if (in_ < 0 || unsent_.empty()) return;
  // A child that closed its input raises SIGPIPE on the write: kept from the process and
  // taken back here, since the player's other pipes and sockets keep the default.
  sigset_t pipeSet, old;
  // The signal is blocked for this thread only, and the old mask is put back before returning.
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  size_t done = 0;
  bool broken = false;
  while (done < unsent_.size()) {
    ssize_t n = write(in_, unsent_.data() + done, unsent_.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    broken = n < 0 && errno != EAGAIN;
    break;  // full: the rest goes at a later step
  }
  // The pending SIGPIPE is taken off before the mask is restored; otherwise it would arrive at
  // that moment and, by default, end the process. The zero timeout keeps this from waiting.
  if (broken) {
    timespec zero{};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // Only the written bytes go. A line cut in the middle stays at the front, and the next write
  // continues it.
  unsent_.erase(0, done);
  if (broken) {
    engine::Log::Warning("native bridge: the command closed its input; calls go nowhere now");
    CloseInput();
    unsent_.clear();
  }
}

void NativeBridge::Step() {
  Flush();
  ReadAvailable();
  for (size_t i = 0; i < limits_.maxPerStep && !queue_.empty(); ++i) {
    // Moved out and popped before delivery, so a handler that ends the run and clears the queue
    // leaves this message intact.
    Message m = std::move(queue_.front());
    queue_.pop_front();
    Deliver(m.object, m.op, m.text);
  }
  // The flood warning is armed again only below half the limit, under 512 of 1024, so a queue
  // hovering at the limit does not log every step.
  if (queue_.size() < limits_.maxQueued / 2) floodNoted_ = false;
  // The exit is looked for once the output has closed, and again each step, because the process
  // may outlive its output.
  if (out_ < 0) CheckExit();
}

void NativeBridge::ReadAvailable() {
  char buf[16384];
  size_t total = 0;
  // The limits are tested between reads, so one buffer of up to 16384 bytes can carry either past
  // its bound.
  while (out_ >= 0 && queue_.size() < limits_.maxQueued && total < limits_.maxReadPerStep) {
    ssize_t n = read(out_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // nothing more for now
    }
    if (n == 0) {
      // A last line without a newline still counts as a message, unless it is the tail of one
      // being dropped.
      if (!partial_.empty() && !skippingLongLine_) TakeLine(partial_);
      partial_.clear();
      close(out_);
      out_ = -1;
      engine::Log::Warning("native bridge: the command closed its output");
      CheckExit();
      break;
    }
    total += size_t(n);
    size_t pos = 0;
    // One read may hold several lines or a piece of one: with "x" in partial_, the bytes "ab\ncd"
    // yield the line "xab" and leave "cd" for the next read.
    while (pos < size_t(n)) {
      const void* nl = std::memchr(buf + pos, '\n', size_t(n) - pos);
      size_t end = nl ? size_t(static_cast<const char*>(nl) - buf) : size_t(n);
      if (skippingLongLine_) {
        if (nl) skippingLongLine_ = false;
      } else {
        partial_.append(buf + pos, end - pos);
        if (partial_.size() > limits_.maxLine) {
          engine::Log::Warning("native bridge: dropped a line over " +
                               std::to_string(limits_.maxLine) + " bytes");
          partial_.clear();
          // If the newline is already in this buffer the long line is over; otherwise everything
          // up to the next newline is skipped, so its tail is not taken for a new line.
          skippingLongLine_ = !nl;
        } else if (nl) {
          TakeLine(partial_);
          partial_.clear();
        }
      }
      pos = nl ? end + 1 : size_t(n);
    }
  }
  if (queue_.size() >= limits_.maxQueued && !floodNoted_) {
    floodNoted_ = true;
    engine::Log::Warning("native bridge: " + std::to_string(queue_.size()) +
                         " messages wait; reading pauses until they are delivered");
  }
}

engine::Result<NativeBridge::Message> NativeBridge::ParseMessage(std::string_view line) {
  using R = engine::Result<Message>;
  rapidjson::Document d;
  d.Parse(line.data(), line.size());
  if (d.HasParseError() || !d.IsObject()) return R::Fail("not a JSON object");
  auto str = [&d](const char* key) -> const rapidjson::Value* {
    auto it = d.FindMember(key);
    // A value of another type is treated like a missing key.
    return it != d.MemberEnd() && it->value.IsString() ? &it->value : nullptr;
  };
  const rapidjson::Value* object = str("object");
  const rapidjson::Value* op = str("op");
  if (!object || !op) return R::Fail("\"object\" and \"op\" must be strings");
  Message m{std::string(object->GetString(), object->GetStringLength()),
            std::string(op->GetString(), op->GetStringLength()),
            {}};
  // A missing or null text is delivered as an empty string; any other non-string rejects the line.
  if (auto it = d.FindMember("text"); it != d.MemberEnd() && !it->value.IsNull()) {
    if (!it->value.IsString()) return R::Fail("\"text\" must be a string");
    m.text.assign(it->value.GetString(), it->value.GetStringLength());
  }
  return m;
}

void NativeBridge::TakeLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Blank lines are passed over and not counted as garbage.
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;
  engine::Result<Message> m = ParseMessage(line);
  if (!m) return NoteGarbage(line, m.error());
  queue_.push_back(std::move(*m));
}

void NativeBridge::NoteGarbage(std::string_view line, const std::string& why) {
  ++garbageLines_;
  if (garbageLines_ <= kGarbageLogged) {
    std::string shown(line.substr(0, 80));
    if (line.size() > 80) shown += "...";
    engine::Log::Warning(std::string("native bridge: ignored a line (") + why + "): " + shown);
  }
  if (garbageLines_ == kGarbageLogged)
    engine::Log::Warning("native bridge: further lines that are not messages are counted only");
}

void NativeBridge::CheckExit() {
  if (pid_ <= 0) return;
  int status = 0;
  // This reaps the child, so pid_ is cleared at once: the system may reuse the number, and EndRun
  // must not signal it.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  engine::Log::Warning("native bridge: the command ended (" + HowItEnded(status) +
                       "); the game goes on without it");
  pid_ = -1;
  CloseInput();
}
