#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "shell/settings/AppSettings.h"
#include "shell/util/Util.h"
#include "shell/zip/ZipHelper.h"
#include "shell/zip/ZipTestSupport.h"

using LuaFramework::MemoryStream;
using LuaFramework::Util;
using LuaFramework::ZipHelper;
using namespace ziptest;
using namespace std::chrono_literals;

namespace {

struct Report {
  bool finished;
  std::string entry;
  float progress;
  bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "(" << r.finished << ", \"" << r.entry << "\", " << r.progress << ")";
}

// Memory bytes whose reads can be held: the first read of all until StartReading, and reads
// from a given offset on until Release, so a test decides what the worker has done when a
// frame looks.
class GatedStream : public MemoryStream {
 public:
  GatedStream(std::shared_ptr<const std::string> bytes, int64_t holdAt)
      : MemoryStream(std::move(bytes)), holdAt_(holdAt) {}

  int64_t Read(void* buffer, size_t size) override {
    std::unique_lock lock(mutex_);
    if (!started_ || (Position() >= holdAt_ && !released_)) {
      waiting_ = started_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return started_ && (Position() < holdAt_ || released_); });
      waiting_ = false;
    }
    return MemoryStream::Read(buffer, size);
  }
  void StartReading() {
    std::lock_guard lock(mutex_);
    started_ = true;
    cv_.notify_all();
  }
  // True once the worker waits at the held offset (false after 10 s).
  bool WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return waiting_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    started_ = released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int64_t holdAt_;
  bool started_ = false, released_ = false, waiting_ = false;
};

// Ends the test program when a scenario is still running after the limit, so a deadlock
// shows as a failure line instead of a test that hangs until ctest kills it.
class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, const char* what)
      : thread_([this, limit, what] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, limit, [&] { return done_; })) {
            std::fprintf(stderr, "still blocked after %llds: %s\n",
                         static_cast<long long>(limit.count()), what);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

class ZipHelperTest : public gstest::EngineTest {
 protected:
  ZipHelper::Callback Recorder() {
    return [this](bool finished, std::string entry, float progress) {
      reports.push_back({finished, std::move(entry), progress});
    };
  }
  // Steps frames until the final report (at most ~10 s of real time for the worker).
  void RunToFinalReport() {
    // Bounded by the clock, not a frame count: the extraction syncs its files, and a busy disk
    // can hold a sync for seconds.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((reports.empty() || !reports.back().finished) &&
           std::chrono::steady_clock::now() < deadline) {
      Frames(1);
      if (reports.empty() || !reports.back().finished) std::this_thread::sleep_for(2ms);
    }
    ASSERT_FALSE(reports.empty());
    ASSERT_TRUE(reports.back().finished);
  }
  std::vector<Report> reports;
};

std::shared_ptr<MemoryStream> StreamOf(const std::string& bytes) {
  return std::make_shared<MemoryStream>(std::make_shared<const std::string>(bytes));
}

}  // namespace

TEST_F(ZipHelperTest, ArchivesWithoutFilesGiveOnlyTheFinalReport) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const Case cases[] = {
      {"empty archive", {}},
      {"folders only", {{"only/", ""}, {"only/folders/", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports.clear();
    ZipHelper::Unzip(StreamOf(MakeStoredZip(c.entries).bytes), Recorder());
    RunToFinalReport();
    EXPECT_EQ(reports, (std::vector<Report>{{true, "", 1.0f}}));
  }
  EXPECT_TRUE(fs::is_directory(Util::DataPath() + "only/folders"));
}

TEST_F(ZipHelperTest, ExtractsIntoTheDataFolderAndRemovesItsObject) {
  ZipHelper::Unzip(StreamOf(MakeStoredZip({{"/a/b.txt", "from the root"}}).bytes), Recorder());
  EXPECT_NE(engine::GameObject::Find("unzip"), nullptr);
  RunToFinalReport();
  EXPECT_EQ(reports.back(), (Report{true, "", 1.0f}));
  EXPECT_EQ(ReadFile(Util::DataPath() + "a/b.txt"), "from the root");
  EXPECT_EQ(engine::GameObject::Find("unzip"), nullptr);
}

TEST_F(ZipHelperTest, StreamThatIsNotAnArchiveEndsWithTheFailureReport) {
  engine::LogCapture cap;
  ZipHelper::Unzip(StreamOf(std::string(1000, 'x')), Recorder());
  RunToFinalReport();
  EXPECT_EQ(reports, (std::vector<Report>{{true, "", 0.0f}}));
  EXPECT_TRUE(cap.Has(engine::LogLevel::Error, "[ZipUtility.UnzipFile]: Not a zip archive"));
  EXPECT_EQ(engine::GameObject::Find("unzip"), nullptr);

  reports.clear();
  ZipHelper::Unzip(nullptr, Recorder());
  RunToFinalReport();
  EXPECT_EQ(reports, (std::vector<Report>{{true, "", 0.0f}}));
}

TEST_F(ZipHelperTest, TheSettingsMaxExtractBytesBoundsTheExtraction) {
  const LuaFramework::AppSettings before = LuaFramework::AppSettings::Current();
  LuaFramework::AppSettings small = before;
  small.maxExtractBytes = 10;
  LuaFramework::AppSettings::Apply(small);
  engine::LogCapture cap;
  ZipHelper::Unzip(StreamOf(MakeStoredZip({{"eleven.txt", "eleven byte"}}).bytes), Recorder());
  RunToFinalReport();
  LuaFramework::AppSettings::Apply(before);
  EXPECT_EQ(reports, (std::vector<Report>{{true, "", 0.0f}}));
  EXPECT_TRUE(cap.Contains("more than maxExtractBytes (10 bytes)"));
  EXPECT_FALSE(fs::exists(Util::DataPath() + "eleven.txt"));
}

TEST_F(ZipHelperTest, FilesWrittenBetweenTwoFramesGiveOneReportOfTheLast) {
  StoredZip z = MakeStoredZip({{"a.txt", "aaaa"},
                               {"folder/", ""},
                               {"folder/b.txt", "bbbbbbbb"},
                               {"c.txt", "cccccccccccc"},
                               {"d.txt", std::string(5000, 'd')}});
  auto bytes = std::make_shared<const std::string>(z.bytes);
  // The worker is held when it comes to d.txt, after writing a, b and c.
  auto stream = std::make_shared<GatedStream>(bytes, static_cast<int64_t>(z.headerOffsets[4]));
  ZipHelper::Unzip(stream, Recorder());

  Frames(1);  // starts the worker, which waits at its first read
  EXPECT_TRUE(reports.empty());
  stream->StartReading();
  ASSERT_TRUE(stream->WaitUntilHeld());
  Frames(1);
  const float afterC = static_cast<float>(z.headerOffsets[4]) / static_cast<float>(z.bytes.size());
  EXPECT_EQ(reports, (std::vector<Report>{{false, "c.txt", afterC}}));
  Frames(3);  // nothing new written: nothing reported
  EXPECT_EQ(reports.size(), 1u);

  stream->Release();
  RunToFinalReport();
  const float afterD = static_cast<float>(z.centralOffsets[0]) / static_cast<float>(z.bytes.size());
  // d.txt is reported when a frame looked between its write and the end; then the final one.
  if (reports.size() == 3) {
    EXPECT_EQ(reports[1], (Report{false, "d.txt", afterD}));
  }
  EXPECT_LE(reports.size(), 3u);
  EXPECT_EQ(reports.back(), (Report{true, "", 1.0f}));
  EXPECT_EQ(ReadFile(Util::DataPath() + "d.txt"), std::string(5000, 'd'));
}

TEST_F(ZipHelperTest, DestroyedMidExtractionStopsTheWorkerWithoutReporting) {
  StoredZip z = MakeStoredZip({{"a.txt", "aaaa"}, {"b.txt", std::string(5000, 'b')}});
  auto stream = std::make_shared<GatedStream>(std::make_shared<const std::string>(z.bytes),
                                              static_cast<int64_t>(z.headerOffsets[1]));
  std::weak_ptr<GatedStream> alive = stream;
  ZipHelper::Unzip(stream, Recorder());
  Frames(1);
  stream->StartReading();
  ASSERT_TRUE(stream->WaitUntilHeld());
  // The caller lets go of the stream; the worker still reads it.
  GatedStream* held = stream.get();
  stream.reset();
  ASSERT_FALSE(alive.expired());

  std::thread releaser([held] {
    std::this_thread::sleep_for(50ms);
    held->Release();
  });
  engine::LogCapture cap;
  engine::Object::DestroyImmediate(engine::GameObject::Find("unzip"));  // joins the worker
  releaser.join();
  Frames(3);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(alive.expired());
  EXPECT_TRUE(cap.Has(engine::LogLevel::Error, "[ZipUtility.UnzipFile]: extraction cancelled"));
  // a.txt was complete; b.txt never appears, not even half-written under another name.
  EXPECT_EQ(FilesUnder(Util::DataPath()), (std::map<std::string, std::string>{{"a.txt", "aaaa"}}));
}

TEST_F(ZipHelperTest, PasswordIsPassedToTheExtraction) {
  ZipHelper::Unzip(StreamOf(ReadFile(FixturePath("7z-aes256.zip"))), Recorder(), "secret");
  RunToFinalReport();
  EXPECT_EQ(reports.back(), (Report{true, "", 1.0f}));
  for (const auto& [name, data] : FixtureTree()) EXPECT_EQ(ReadFile(Util::DataPath() + name), data);
}

TEST_F(ZipHelperTest, AFinalCallbackThatThrowsIsLoggedOnceAndTheHelperStillGoes) {
  // As when the caller's record of the extraction cannot be saved (a full data folder).
  engine::LogCapture cap;
  int calls = 0;
  ZipHelper::Unzip(StreamOf(MakeStoredZip({{"a.txt", "a"}}).bytes),
                   [&](bool finished, std::string, float) {
                     if (!finished) return;
                     ++calls;
                     throw std::runtime_error("disk full");
                   });
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (calls == 0 && std::chrono::steady_clock::now() < deadline) {
    Frames(1);
    std::this_thread::sleep_for(1ms);
  }
  Frames(3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cap.Count("ZipHelper.Update: disk full"), 1u);
  EXPECT_EQ(engine::GameObject::Find("unzip"), nullptr);
  EXPECT_EQ(ReadFile(Util::DataPath() + "a.txt"), "a");
}

TEST_F(ZipHelperTest, ACallbackMayDestroyAnotherHelperOrStartAnotherExtraction) {
  // The slow one is held mid-archive, its worker inside a read, when the quick one reports.
  StoredZip slowZip = MakeStoredZip({{"s1.txt", "slow"}, {"s2.txt", std::string(5000, 's')}});
  auto slow = std::make_shared<GatedStream>(std::make_shared<const std::string>(slowZip.bytes),
                                            static_cast<int64_t>(slowZip.headerOffsets[1]));
  ZipHelper::Unzip(slow, Recorder());  // `reports` are the slow one's
  engine::Handle<engine::GameObject> slowObject(engine::GameObject::Find("unzip"));
  ASSERT_TRUE(slowObject);

  std::vector<Report> quick, third;
  GatedStream* held = slow.get();
  auto onQuick = [&](bool finished, std::string, float progress) {
    if (!finished) return;
    quick.push_back({true, "", progress});
    // Once released, the slow worker's next read is cancelled and it records its result: it
    // needs its helper's lock while this callback runs and waits for it to end.
    std::thread releaser([held] {
      std::this_thread::sleep_for(50ms);
      held->Release();
    });
    engine::Object::DestroyImmediate(slowObject.Get());  // joins the slow worker
    releaser.join();
    ZipHelper::Unzip(StreamOf(MakeStoredZip({{"third.txt", "3"}}).bytes),
                     [&](bool done, std::string entry, float p) {
                       third.push_back({done, std::move(entry), p});
                     });
  };
  auto quickStream = std::make_shared<GatedStream>(
      std::make_shared<const std::string>(MakeStoredZip({{"quick.txt", "quick"}}).bytes),
      std::numeric_limits<int64_t>::max());
  ZipHelper::Unzip(quickStream, onQuick);
  Frames(1);  // starts both workers
  slow->StartReading();
  ASSERT_TRUE(slow->WaitUntilHeld());
  slow.reset();
  quickStream->StartReading();

  Watchdog dog(std::chrono::seconds(90), "a ZipHelper callback that destroys another helper");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((third.empty() || !third.back().finished) && std::chrono::steady_clock::now() < deadline) {
    Frames(1);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(quick, (std::vector<Report>{{true, "", 1.0f}}));
  for (const Report& r : reports) EXPECT_FALSE(r.finished) << "the destroyed one never ends";
  ASSERT_FALSE(third.empty());
  EXPECT_EQ(third.back(), (Report{true, "", 1.0f}));
  EXPECT_EQ(ReadFile(Util::DataPath() + "third.txt"), "3");
  EXPECT_FALSE(fs::exists(Util::DataPath() + "s2.txt"));
  EXPECT_EQ(engine::GameObject::Find("unzip"), nullptr);
}
