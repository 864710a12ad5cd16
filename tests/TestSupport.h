// Shared fixtures: a fresh engine with a fixed clock, and temporary folders.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/object/World.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Resources.h"
#include "engine/runtime/Screen.h"

namespace gstest {

struct ProcResult {
  int status;          // exit status, -1 when the process did not exit normally
  std::string output;  // stdout and stderr together
};

// Runs a shell command line and collects what it printed.
inline ProcResult RunShell(const std::string& cmd) {
  ProcResult r{-1, {}};
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// True when `tool` is found on PATH.
inline bool HasTool(const std::string& tool) {
  return RunShell("command -v '" + tool + "'").status == 0;
}

// Under CI (the CI variable set) everything the tests need from outside is installed.
inline bool UnderCi() { return std::getenv("CI") != nullptr; }

// The build folder the test programs come from (BUILD/apps/player/gameshell).
inline std::string BuildDir() {
  return std::filesystem::path(GS_PLAYER_EXE).parent_path().parent_path().parent_path().string();
}

// Steps frames until done() holds, with a short pause between frames for the threads that
// hand work to the main thread; gives up after `seconds` of real time (and a bounded number
// of frames). Returns done().
template <class Done>
bool StepUntil(Done&& done, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (int frame = 0; frame < 1000000; ++frame) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    engine::FrameLoop::Step();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done();
}

// A folder under the system temp folder, removed with its contents on destruction.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "gameshell-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Every engine test starts from an empty world, frame 0, a fixed 1/60 s clock and a
// persistent folder of its own.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsole(false);
    engine::World::Get().Reset();
    engine::FrameLoop::Reset();
    engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
    engine::Application::Reset();
    engine::Application::SetPersistentDataPath(data_.str());
    engine::PlayerPrefs::Reset();
    engine::Screen::Reset();
  }
  void TearDown() override {
    engine::World::Get().Reset();
    engine::FrameLoop::Reset();
    engine::Application::Reset();
    engine::PlayerPrefs::Reset();
    engine::Resources::SetFolder("");
    engine::Log::SetConsole(true);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::FrameLoop::Step();
  }
  TempDir data_;
};

}  // namespace gstest

// Skips the test when something it needs from outside the build is missing (a tool on PATH,
// a package the install step fetches); under CI the same absence fails it, since there it
// means the install step lacks it. For test bodies and SetUp.
#define GS_NEED(available, what)                                                  \
  do {                                                                            \
    if (!(available)) {                                                           \
      if (gstest::UnderCi())                                                      \
        GTEST_FAIL() << (what) << " is missing: the CI install step lacks it";    \
      GTEST_SKIP() << (what) << " is missing (scripts/install-deps installs it)"; \
    }                                                                             \
  } while (0)
#define GS_NEED_TOOL(tool) GS_NEED(gstest::HasTool(tool), std::string("the tool ") + (tool))
