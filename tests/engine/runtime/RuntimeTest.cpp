/*
 * Exercises the engine's runtime services: stored preferences, the log, text resources, pause
 * notices, frame pacing and shared libraries. Most are reached through static calls, so the order
 * of calls inside a test matters. Preferences are checked by dropping the loaded values and
 * reading the file again. Frame pacing runs on a clock the test moves itself, so gaps between
 * frame starts come out exact without real waiting.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SharedLibrary.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class RuntimeTest : public gstest::EngineTest {};

TEST_F(RuntimeTest, PrefsKeepOneTypePerKeyAndSurviveAReload) {
  PlayerPrefs::SetString("LANGUAGE", "en");
  PlayerPrefs::SetInt("VERSION_UNPACK", 1);
  PlayerPrefs::SetFloat("MusicVolume", 0.25f);
  EXPECT_EQ(PlayerPrefs::GetInt("LANGUAGE", 7), 7) << "a string key read as int gives the default";
  PlayerPrefs::Save();
  EXPECT_TRUE(fs::exists(PlayerPrefs::FilePath()));
  EXPECT_FALSE(fs::exists(PlayerPrefs::FilePath() + ".tmp"));

  PlayerPrefs::Reset();  // forget what is loaded; the next read comes from the file
  EXPECT_EQ(PlayerPrefs::GetString("LANGUAGE"), "en");
  EXPECT_EQ(PlayerPrefs::GetInt("VERSION_UNPACK"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("MusicVolume"), 0.25f);
  EXPECT_FALSE(PlayerPrefs::HasKey("SoundMute"));
  // The deletion must be saved before Reset, or the reload would bring "en" back from the file.
  PlayerPrefs::DeleteKey("LANGUAGE");
  PlayerPrefs::Save();
  PlayerPrefs::Reset();
  EXPECT_EQ(PlayerPrefs::GetString("LANGUAGE", "none"), "none");
}

TEST_F(RuntimeTest, PrefsAreFlushedByTheFrameLoopAndADamagedFileIsIgnored) {
  PlayerPrefs::SetInt("a", 3);
  Frames(1);
  std::ifstream in(PlayerPrefs::FilePath());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\"a\":3"), std::string::npos);

  // The JSON stops in the middle of a value. The temporary stream closes at the end of this
  // statement, so the damaged text is written out before the next read.
  std::ofstream(PlayerPrefs::FilePath(), std::ios::trunc) << "{\"ints\":{\"a\":";
  PlayerPrefs::Reset();
  // The capture must exist before GetInt, because the file is read, and the damage logged, on that
  // first access.
  LogCapture cap;
  EXPECT_EQ(PlayerPrefs::GetInt("a", -1), -1);
  EXPECT_TRUE(cap.Contains("damaged"));
}

TEST_F(RuntimeTest, LogReachesCapturesAndTheFile) {
  gstest::TempDir d;
  std::string file = (d.path() / "run.log").string();
  ASSERT_TRUE(Log::SetFile(file));
  LogCapture cap;
  Log::Info("version:1.0.1");
  Log::Warning("careful");
  Log::Error("读取文件失败:x");
  EXPECT_TRUE(cap.Has(LogLevel::Info, "version:1.0.1"));
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "careful"));
  EXPECT_FALSE(cap.Has(LogLevel::Info, "careful"));
  EXPECT_EQ(cap.Lines().size(), 3u);
  Log::Reset();
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("[info] version:1.0.1"), std::string::npos);
  EXPECT_NE(text.find("[warning] careful"), std::string::npos);
  EXPECT_NE(text.find("[error] 读取文件失败:x"), std::string::npos);
  Log::SetConsole(false);
}

TEST_F(RuntimeTest, ResourcesReadTextAssetsAndNeverLeaveTheirFolder) {
  gstest::TempDir d;
  fs::create_directories(d.path() / "Resources");
  std::ofstream(d.path() / "Resources" / "string_cn.txt") << "a\r\nb";
  // This file does exist one level above Resources, so the failed lookup of "../secret" below
  // shows that the path is refused, not that the file is missing.
  std::ofstream(d.path() / "secret.txt") << "no";
  Application::SetDataPath(d.str());
  EXPECT_EQ(Resources::LoadText("string_cn").value_or(""), "a\r\nb");
  EXPECT_FALSE(Resources::LoadText("string_none"));
  EXPECT_FALSE(Resources::LoadText("../secret"));
  EXPECT_FALSE(Resources::SceneExists("../secret"));
}

TEST_F(RuntimeTest, PauseReachesComponentsAndListeners) {
  struct P : Component {
    void OnApplicationPause(bool p) override { seen.push_back(p); }
    std::vector<bool> seen;
  };
  auto* p = static_cast<P*>(GameObject::Create("p")->AddComponent(std::make_unique<P>()));
  std::vector<bool> heard;
  Application::AddPauseListener([&](bool b) { heard.push_back(b); });
  // The second call changes nothing, so it must send no notice: three calls give two entries, true
  // then false.
  Application::SetPaused(true);
  Application::SetPaused(true);
  Application::SetPaused(false);
  EXPECT_EQ(p->seen, (std::vector<bool>{true, false}));
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

}  // namespace

namespace {

// A real-time clock whose time moves only while the loop waits: a wait ends at its deadline,
// when the wake descriptor is readable, or at a scheduled arrival before the deadline (which
// posts work, and so wakes the loop).
class ManualClock final : public Clock {
 public:
  double Now() override { return now_; }
  void WaitUntil(double when) override { now_ = std::max(now_, when); }
  bool IsRealTime() const override { return true; }
  // Tries the ways a wait can end in order: a readable descriptor leaves the time unchanged, an
  // arrival before the deadline moves time to that arrival and runs it, and otherwise time moves
  // to the deadline. A later arrival stays pending for another wait.
  void WaitUntilReadable(double when, int fd) override {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) == 1) return;
    if (arrival_ && arrivalAt_ < when) {
      now_ = std::max(now_, arrivalAt_);
      // The time is set first, so the callback sees the moment of its arrival. The exchange
      // empties the slot before the call, so the callback runs once and may schedule another.
      std::exchange(arrival_, nullptr)();
      return;
    }
    now_ = std::max(now_, when);
  }
  void ArriveAt(double at, std::function<void()> arrival) {
    arrivalAt_ = at;
    arrival_ = std::move(arrival);
  }

 private:
  double now_ = 0;
  double arrivalAt_ = 0;
  std::function<void()> arrival_;
};

// At 30 frames a second: the gap between two frame starts when the first frame ends with work
// waiting, with work arriving during the wait, and with none.
TEST_F(RuntimeTest, AFrameBeginsEarlyWhenWorkArrivesButNeverWithinAQuarterPeriod) {
  auto owned = std::make_unique<ManualClock>();
  // Ownership moves to the frame loop, so this pointer is good only while the loop keeps this
  // clock.
  ManualClock* clock = owned.get();
  FrameLoop::SetClock(std::move(owned));
  Application::SetTargetFrameRate(30);
  const double period = 1.0 / 30;
  int handed = 0;
  auto post = [&] { MainThreadQueue::Post([&] { ++handed; }); };
  // A watched socket stands for a connection whose bytes the hand-off step reads.
  int pair[2];
  // Non-blocking ends let readAll stop when the socket is empty instead of hanging.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
  FrameLoop::WatchArrivals(pair[0]);
  auto arrive = [&] { ASSERT_EQ(write(pair[1], "m", 1), 1); };
  auto readAll = [&] {
    char buf[64];
    for (int i = 0; i < 100 && read(pair[0], buf, sizeof buf) > 0; ++i) {
    }
  };
  // duringFrame runs inside the first frame, and gap is the expected time from that frame's start
  // to the next. The period is 33.3 ms and its quarter 8.33 ms: work at 3 ms is held until 8.33
  // ms, work at 15 ms starts a frame at once, and without work the full period passes.
  struct Case {
    const char* name;
    std::function<void()> duringFrame;
    double gap;
  } cases[] = {
      {"work posted from another thread", [&] { std::thread(post).join(); }, period / 4},
      {"work arriving 15 ms into the wait",
       [&] { clock->ArriveAt(FrameLoop::frameStart() + 0.015, post); }, 0.015},
      {"work arriving 3 ms into the wait",
       [&] { clock->ArriveAt(FrameLoop::frameStart() + 0.003, post); }, period / 4},
      {"a wake from another thread", [] { std::thread([] { FrameLoop::Wake(); }).join(); },
       period / 4},
      {"bytes arriving on a watched socket", arrive, period / 4},
      {"bytes arriving on a watched socket 15 ms into the wait",
       [&] { clock->ArriveAt(FrameLoop::frameStart() + 0.015, arrive); }, 0.015},
      {"bytes a watched socket received and the frame already read",
       [&] {
         // The bytes are gone before the wait begins, so nothing is left to cut it short.
         arrive();
         readAll();
       },
       period},
      {"a wake asked for 15 ms into the wait",
       [] { FrameLoop::WakeAt(FrameLoop::frameStart() + 0.015); }, 0.015},
      {"a wake asked for 3 ms into the wait",
       [] { FrameLoop::WakeAt(FrameLoop::frameStart() + 0.003); }, period / 4},
      {"the earlier of two wakes asked for",
       [] {
         // Asked for out of order, so neither the first nor the last request may win; 12 ms is
         // above the 8.33 ms floor and shows unchanged.
         FrameLoop::WakeAt(FrameLoop::frameStart() + 0.02);
         FrameLoop::WakeAt(FrameLoop::frameStart() + 0.012);
         FrameLoop::WakeAt(FrameLoop::frameStart() + 0.03);
       },
       0.012},
      {"a wake asked for past the next start", [] { FrameLoop::WakeAt(1e9); }, period},
      {"nothing", [] {}, period},
  };
  for (const Case& c : cases) {
    // The system is removed after one Step, so the case acts in the first frame only and the
    // second Step gives the start that followed it.
    int id = FrameLoop::AddSystem(FramePhase::Render, "test", c.duringFrame);
    FrameLoop::Step();
    FrameLoop::RemoveSystem(id);
    const double first = FrameLoop::frameStart();
    FrameLoop::Step();
    EXPECT_NEAR(FrameLoop::frameStart() - first, c.gap, 1e-9) << c.name;
  }
  EXPECT_EQ(handed, 3) << "every posted item runs in the frame that begins early";
  // A wake asked for beyond the next start is forgotten there: the frame after keeps its own.
  int id = FrameLoop::AddSystem(FramePhase::Render, "test", [&] {
    // Asks for 43.3 ms, past the next start at 33.3 ms. If the request were kept, it would cut the
    // following gap to 10 ms, which is above the quarter-period floor and so would show.
    FrameLoop::WakeAt(FrameLoop::frameStart() + period + 0.01);
  });
  FrameLoop::Step();
  FrameLoop::RemoveSystem(id);
  FrameLoop::Step();
  const double second = FrameLoop::frameStart();
  FrameLoop::Step();
  EXPECT_NEAR(FrameLoop::frameStart() - second, period, 1e-9) << "a stale wake";
  Application::SetTargetFrameRate(-1);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace

namespace {

TEST(SharedLibraryTest, OpensOnceAndReportsWhatIsMissing) {
  auto none = SharedLibrary::Open("libgameshell-no-such-library.so.9");
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("libgameshell-no-such-library.so.9"), std::string::npos)
      << none.error();

  // Open follows at once, so it must give a usable library whether or not the background load has
  // finished.
  SharedLibrary::OpenInBackground("libz.so.1");
  auto opened = SharedLibrary::Open("libz.so.1");
  ASSERT_TRUE(opened) << opened.error();
  const std::shared_ptr<SharedLibrary> z = *opened;
  EXPECT_EQ(SharedLibrary::Open("libz.so.1").value(), z);
  std::string error;
  // A symbol lookup cannot check types, so this declaration must match zlib's own signature.
  const char* (*version)() = nullptr;
  ASSERT_TRUE(z->Bind(version, "zlibVersion", &error)) << error;
  EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
  void (*missing)() = nullptr;
  EXPECT_FALSE(z->Bind(missing, "gameshell_not_in_zlib", &error));
  EXPECT_EQ(error, "missing symbol gameshell_not_in_zlib");
}

}  // namespace
