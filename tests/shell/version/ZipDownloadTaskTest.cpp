// Package download: the notification sequence from download to extraction, the per-frame
// progress and speed, failures and restarts, the package checks and the version record that
// is written only after the rest of its package.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/net/HttpRequest.h"
#include "engine/net/TestPeer.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "shell/settings/AppSettings.h"
#include "shell/util/Util.h"
#include "shell/version/PackageCheck.h"
#include "shell/version/UpdateTransfer.h"
#include "shell/version/VersionTestSupport.h"
#include "shell/version/ZipDownloadTask.h"
#include "shell/zip/ZipTestSupport.h"

namespace {

using engine::LogLevel;
using LuaFramework::AppSettings;
using LuaFramework::Util;
using LuaFramework::ZipDownloadTask;
using namespace versiontest;

// The arguments of one notification call. Equality is exact, also for the float progress and the
// speed, so an expected value has to be computed with the same arithmetic as the task uses.
struct Report {
  int step;
  float progress;
  int64_t size;
  int64_t speed;
  bool operator==(const Report&) const = default;
};
// Lets gtest print a report in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "(" << r.step << ", " << r.progress << ", " << r.size << ", " << r.speed << ")";
}

// The callback captures the fixture and appends to reports. The base TearDown runs before the
// members are destroyed, so reports still exists while the engine is taken down.
class ZipDownloadTaskTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Kept unmodified: the package check test builds the settings of each case from it, not from
    // the copy that allows unsigned packages.
    saved = AppSettings::Current();
    // Most cases here are about the download, not the signature: packages unsigned.
    AppSettings unsigned_ = saved;
    unsigned_.allowUnsignedPackages = true;
    AppSettings::Apply(unsigned_);
    notify = std::make_shared<const ZipDownloadTask::Notify>(
        [this](int step, float progress, int64_t size, int64_t speed) {
          reports.push_back({step, progress, size, speed});
        });
  }
  void TearDown() override {
    AppSettings::Apply(saved);
    EngineTest::TearDown();
  }
  // Writes the bytes into the test's own source folder and returns the path for FileUrl. A second
  // call with the same name replaces the file.
  std::string Package(const std::string& name, const std::string& bytes) {
    fs::path p = source.path() / name;
    WriteFile(p, bytes);
    return p.string();
  }
  // Searches all reports, not just the last one, because more may follow before the caller looks.
  // Comparing floats with == works as callers ask only for 0, 1 or -1, which are exact.
  bool Reported(int step, float progress) {
    for (const Report& r : reports)
      if (r.step == step && r.progress == progress) return true;
    return false;
  }
  std::string VersionFile() { return Util::DataPath() + Util::md5FileName("VersionConfig.bytes"); }

  AppSettings saved;
  gstest::TempDir source;
  std::vector<Report> reports;
  ZipDownloadTask::NotifyPtr notify;
};

// Follows one package through the steps: 1 is the download, 2 the extraction and 3 the finished
// package, each reported with the size given to Create.
TEST_F(ZipDownloadTaskTest, DownloadsExtractsOnceOnRequestAndRemovesItself) {
  const std::string zip =
      ziptest::MakeStoredZip({{"a.txt", "A"}, {"dir/", ""}, {"dir/b.txt", "BB"}}).bytes;
  const std::string path = Package("update-1.zip", zip);
  const auto size = static_cast<int64_t>(zip.size());
  // The handle turns false once the task destroys itself, which the wait further down relies on; a
  // raw pointer would dangle there.
  engine::Handle<ZipDownloadTask> task(ZipDownloadTask::Create(FileUrl(path), size, notify));
  EXPECT_EQ(task->gameObject()->GetName(), "update-1.zip");
  EXPECT_EQ(task->Step(), 1);
  ASSERT_TRUE(gstest::StepUntil([&] { return Reported(1, 1); }));
  EXPECT_EQ(reports.back(), (Report{1, 1, size, 0}));
  // Progress 1 comes once, as the last report, so a listener can take it as the end of the
  // download.
  for (size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_LT(reports[i].progress, 1);
  EXPECT_FALSE(fs::exists(Util::DataPath() + "a.txt"));  // nothing before it is asked

  reports.clear();
  task->StartUnpack();
  // The second call must do nothing: the next line expects a single {2, 0} report, where a
  // restarted extraction would add another.
  task->StartUnpack();
  EXPECT_EQ(reports, (std::vector<Report>{{2, 0, size, 0}}));
  EXPECT_EQ(task->Step(), 2);
  ASSERT_TRUE(gstest::StepUntil([&] { return !task; }));
  // At least {2, 0}, {2, 1} and {3, 1}; how many come between depends on how many frames the
  // extraction takes.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports[reports.size() - 2], (Report{2, 1, size, 0}));
  EXPECT_EQ(reports.back(), (Report{3, 1, size, 0}));
  // Skips the first report and the last two, which are compared exactly above.
  for (size_t i = 1; i + 2 < reports.size(); ++i) EXPECT_EQ(reports[i].step, 2);
  EXPECT_EQ(ReadFile(Util::DataPath() + "a.txt"), "A");
  EXPECT_EQ(ReadFile(Util::DataPath() + "dir/b.txt"), "BB");
}

TEST_F(ZipDownloadTaskTest, ConnectionErrorReportsMinusOneAndAUrlEndingInSlashNamesNothing) {
  engine::LogCapture cap;
  // The object is named after the part of the URL behind the last slash, so a URL ending in a
  // slash gives an empty name.
  const std::string url = FileUrl(source.path() / "missing") + "/";
  ZipDownloadTask* task = ZipDownloadTask::Create(url, 10, notify);
  EXPECT_EQ(task->gameObject()->GetName(), "");
  ASSERT_TRUE(gstest::StepUntil([&] { return !reports.empty() && reports.back().progress == -1; }));
  // A failure is progress -1 under the step it happened in, with the size kept and the speed 0.
  EXPECT_EQ(reports.back(), (Report{1, -1, 10, 0}));
  EXPECT_TRUE(cap.Has(LogLevel::Error, "资源包下载失败:" + url));
  EXPECT_EQ(task->Step(), 1);
  // A failed download gives up its request but the task stays at step 1, ready to be started
  // again.
  EXPECT_EQ(task->request, nullptr);
}

TEST_F(ZipDownloadTaskTest, FailedExtractionStaysAtTwoAndARestartDownloadsFromStepOne) {
  engine::LogCapture cap;
  const std::string url = FileUrl(Package("bad.zip", "this is no zip archive"));
  // Size 0 means unknown, so there is no size check and the bytes pass as a download; that they
  // are no zip shows only in the extraction.
  engine::Handle<ZipDownloadTask> task(ZipDownloadTask::Create(url, 0, notify));
  ASSERT_TRUE(gstest::StepUntil([&] { return Reported(1, 1); }));
  task->StartUnpack();
  ASSERT_TRUE(gstest::StepUntil([&] { return Reported(2, -1); }));
  EXPECT_TRUE(cap.Has(LogLevel::Info, "解压压缩包失败：" + url));
  // A few more frames show that a failed task stays alive, unlike a successful one, so the same
  // object can be restarted.
  Frames(3);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Step(), 2);

  // Drops the reports of the first run, so that the loop below would notice a leftover step 2
  // report of the old extraction.
  reports.clear();
  task->StartTask();
  EXPECT_EQ(task->Step(), 1);
  EXPECT_FLOAT_EQ(task->UnpackProgress(), 0);
  ASSERT_TRUE(gstest::StepUntil([&] { return Reported(1, 1); }));
  for (const Report& r : reports) EXPECT_EQ(r.step, 1);
  // A local file may arrive within the first frame, so the first report is 0 or the final 1.
  EXPECT_TRUE(reports.front().progress == 0 || reports.front().progress == 1);
}

TEST_F(ZipDownloadTaskTest, ProgressAndAverageSpeedAreReportedEachFrameBelowOne) {
  std::string body = ziptest::MakeStoredZip({{"big.bin", std::string(60000, 'x')}}).bytes;
  const auto size = static_cast<int64_t>(body.size());
  // Hides the fixture's folder of the same name. The server holds back the second half until
  // Release, so progress stands still at one half while it is measured.
  SlowSource source(body, body.size() / 2);
  engine::Handle<ZipDownloadTask> task(
      ZipDownloadTask::Create(source.Url("big.zip"), size, notify));
  ASSERT_TRUE(gstest::StepUntil(
      [&] { return task->request && task->request->downloadedBytes() == body.size() / 2; }));
  // The half may have arrived after the task's last report, so one more frame is run to get a
  // report that includes it.
  Frames(1);
  ASSERT_FALSE(reports.empty());
  const Report last = reports.back();
  const float p = task->request->downloadProgress();
  EXPECT_NEAR(p, 0.5f, 1e-3);
  // Repeats the task's float arithmetic with its casts, because Report compares exactly. The speed
  // is an average since the start: with progress 0.5, size 60000 and 2 seconds elapsed, 30000 / 2
  // gives 15000 bytes per second.
  const float elapsed =
      static_cast<float>(engine::Time::realtimeSinceStartup()) - task->startDownloadTime;
  EXPECT_EQ(
      last,
      (Report{1, p, size,
              static_cast<int64_t>(static_cast<float>(static_cast<int64_t>(p * size)) / elapsed)}));
  for (const Report& r : reports)
    if (r.progress == 0) {
      EXPECT_EQ(r.speed, 0);  // nothing arrived yet: no speed
    }
  source.Release();
  ASSERT_TRUE(gstest::StepUntil([&] { return Reported(1, 1); }));
  // Until the download is finished the progress stays at 0.99 or below, even if all bytes are in,
  // which keeps 1 free for the finished package.
  for (size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_LE(reports[i].progress, 0.99f);
}

TEST_F(ZipDownloadTaskTest, CallbacksAreCalledOnceEachInTheOrderAdded) {
  std::vector<int> order;
  auto a = std::make_shared<const ZipDownloadTask::Notify>(
      [&](int, float, int64_t, int64_t) { order.push_back(1); });
  auto b = std::make_shared<const ZipDownloadTask::Notify>(
      [&](int, float, int64_t, int64_t) { order.push_back(2); });
  ZipDownloadTask* task = ZipDownloadTask::Create(FileUrl(source.path() / "none.zip"), 0, a);
  task->AddNotify(b);
  // Create has already registered a, so adding it again must not make it run twice. The list goes
  // from a to a, b and then to b, a, which gives the order 2, 1.
  task->AddNotify(a);  // moves to the end
  task->AddNotify(nullptr);
  // A missing file leads to one failure report, so two callbacks make exactly two entries; a
  // duplicate or a called null would show here.
  ASSERT_TRUE(gstest::StepUntil([&] { return order.size() >= 2; }));
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(ZipDownloadTaskTest, PackagesFailingTheirChecksAreFailedDownloads) {
  GS_NEED_TOOL("openssl");
  SigningKey key;
  const std::string zip = ziptest::MakeStoredZip({{"code.lua", "return 1"}}).bytes;
  const std::string path = Package("signed.zip", zip);
  const std::string good = LuaFramework::PackageCheck::Sha256Hex(ziptest::AsBytes(zip));
  // Each row differs from a valid package in the point its name gives. An ed25519 signature has 64
  // bytes, so substr(0, 63) cuts off the last one.
  struct Case {
    const char* name;
    int64_t size;
    std::string sha256;
    bool useKey;
    std::string signature;  // "none": no .sig file
    bool ok;
    bool optedOut = true;  // allowUnsignedPackages
  } cases[] = {
      {"size and digest match", static_cast<int64_t>(zip.size()), good, false, "none", true},
      {"size unknown", 0, "", false, "none", true},
      {"short by one byte", static_cast<int64_t>(zip.size()) + 1, "", false, "none", false},
      {"other digest", 0, std::string(64, 'a'), false, "none", false},
      {"upper-case digest", 0,
       [&] {
         // The digest comparison is case-sensitive: Sha256Hex returns lower-case letters, and the
         // same digest in capitals is refused.
         std::string s = good;
         for (char& c : s) c = static_cast<char>(toupper(c));
         return s;
       }(),
       false, "none", false},
      {"signed", 0, "", true, key.Sign(path), true},
      {"signature missing", 0, "", true, "none", false},
      {"signature of other bytes", 0, "", true,
       [&] {
         // A valid signature by the right key, but over another file, so it must fail for this
         // package.
         std::string other = Package("other.bin", "other bytes");
         return key.Sign(other);
       }(),
       false},
      {"signature truncated", 0, "", true, key.Sign(path).substr(0, 63), false},
      {"no key and not opted out", static_cast<int64_t>(zip.size()), good, false, "none", false,
       false},
      {"a key wins over opting out", 0, "", true, "none", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture cap;
    AppSettings s = saved;
    // With a key set the signature is required, whatever allowUnsignedPackages says; without a key
    // that flag alone decides whether an unsigned package may pass.
    if (c.useKey) s.packagePublicKey = key.publicPem;
    s.allowUnsignedPackages = c.optedOut;
    AppSettings::Apply(s);
    // Building the table has already left a .sig beside the package through key.Sign, and an
    // earlier case may have written one. Without this the "none" cases would find a signature.
    fs::remove(path + ".sig");
    if (c.signature != "none") WriteFile(path + ".sig", c.signature);
    reports.clear();
    ZipDownloadTask* task = ZipDownloadTask::Create(FileUrl(path), c.size, notify, c.sha256);
    // Waits for either outcome, so a wrong verdict shows up in the comparison below and not as a
    // timeout.
    ASSERT_TRUE(gstest::StepUntil([&] { return Reported(1, 1) || Reported(1, -1); }));
    EXPECT_EQ(Reported(1, 1), c.ok);
    // The archive is kept for extraction only when the checks pass, so a refused package leaves
    // nothing to unpack.
    EXPECT_EQ(task->zipStream != nullptr, c.ok);
    if (!c.ok) {
      EXPECT_TRUE(cap.Has(LogLevel::Error, "资源包下载失败:" + FileUrl(path)));
    }
    // Neither outcome removes the task here, as StartUnpack is never called. It has to go before
    // the next case reuses reports and the file.
    engine::Object::DestroyImmediate(task->gameObject());
  }
}

TEST_F(ZipDownloadTaskTest, TheVersionRecordIsWrittenOnlyAfterTheWholePackage) {
  const std::string name = Util::md5FileName("VersionConfig.bytes");
  WriteFile(VersionFile(), "old record");
  // "../escape.txt" points out of the data folder and makes the extraction fail. The leading slash
  // in "/" + name must still lead to the same record file.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    bool ok;
    const char* record;
  } cases[] = {
      // The record comes first in the archive, a later entry breaks the extraction.
      {"failing package",
       {{name, "new record"}, {"x.txt", "x"}, {"../escape.txt", "e"}},
       false,
       "old record"},
      {"whole package", {{"/" + name, "new record"}, {"x.txt", "x"}}, true, "new record"},
  };
  // The order matters: the failing package runs first and has to leave "old record" in place, the
  // whole one then replaces it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    const std::string zip = ziptest::MakeStoredZip(c.entries).bytes;
    engine::Handle<ZipDownloadTask> task(
        ZipDownloadTask::Create(FileUrl(Package("v.zip", zip)), 0, notify));
    ASSERT_TRUE(gstest::StepUntil([&] { return Reported(1, 1); }));
    task->StartUnpack();
    ASSERT_TRUE(gstest::StepUntil([&] { return Reported(3, 1) || Reported(2, -1); }));
    EXPECT_EQ(Reported(3, 1), c.ok);
    // Entries before the bad one stay on disk after a failure; only the record is held back. The
    // old record therefore still describes the content as not updated, and the package can be
    // fetched again.
    EXPECT_EQ(ReadFile(Util::DataPath() + "x.txt"), "x");
    EXPECT_EQ(ReadFile(VersionFile()), c.record);
    // The failed task is still there and must be removed; the successful one may already have
    // destroyed itself, hence the test of the handle.
    if (task) engine::Object::DestroyImmediate(task->gameObject());
  }
  // DataPath ends in a slash, so parent_path only strips that: "/x/data/" becomes
  // "/x/data.version-hold", beside the folder and not in it. Nothing may be left there after
  // either case.
  EXPECT_FALSE(fs::exists(fs::path(Util::DataPath()).parent_path().string() + ".version-hold"));
}

}  // namespace

namespace {

// Runs against the HTTPS test peer. Unsigned packages are allowed so that a missing signature is
// not what fails the error page.
class ZipDownloadServerTest : public gstest::NetPeerTest {
 protected:
  void SetUp() override {
    NetPeerTest::SetUp();
    saved = AppSettings::Current();
    AppSettings s = saved;
    s.allowUnsignedPackages = true;
    AppSettings::Apply(s);
  }
  void TearDown() override {
    AppSettings::Apply(saved);
    NetPeerTest::TearDown();
  }
  AppSettings saved;
};

// Joins the captured log into one text, for the message of a failed check.
std::string Lines(const engine::LogCapture& cap) {
  std::string all;
  for (const auto& l : cap.Lines()) all += l.text + "\n";
  return all;
}

// Packages a server fails to deliver take the failure path (the retry pop-up) with their
// lines: an error page is handed on like a body and fails the size check; a connection that
// drops or stalls halfway is a failed download (a stall after UpdateTransfer::lowSpeedSeconds, here
// 1).
TEST_F(ZipDownloadServerTest, PackagesTheServerFailsToDeliverFailTheirDownload) {
  const long saved = LuaFramework::UpdateTransfer::lowSpeedSeconds;
  LuaFramework::UpdateTransfer::lowSpeedSeconds = 1;
  struct Case {
    const char* path;
    const char* check;  // the failed check's reason, or none
  } cases[] = {{"/status/404", "received 9 bytes, announced 10000"},
               {"/short", nullptr},
               {"/stall", nullptr}};
  for (const Case& c : cases) {
    // Local to the case and captured by reference, so the task has to be destroyed before the end
    // of the loop body, or it could call into a dead vector.
    std::vector<Report> reports;
    auto notify = std::make_shared<const ZipDownloadTask::Notify>(
        [&](int step, float progress, int64_t size, int64_t speed) {
          reports.push_back({step, progress, size, speed});
        });
    engine::LogCapture cap;
    const std::string url = peer().https(c.path);
    ZipDownloadTask* task = ZipDownloadTask::Create(url, 10000, notify);
    // The explicit limit leaves room for the stalled connection, which fails only after the
    // low-speed time has passed.
    EXPECT_TRUE(
        gstest::StepUntil([&] { return !reports.empty() && reports.back().progress == -1; }, 15))
        << c.path;
    ASSERT_FALSE(reports.empty()) << c.path;
    EXPECT_EQ(reports.back(), (Report{1, -1, 10000, 0})) << c.path;
    EXPECT_TRUE(cap.Has(LogLevel::Error, "资源包下载失败:" + url)) << c.path;
    // The error page has 9 bytes against the 10000 passed to Create, so the size check names the
    // reason. The dropped and the stalled connection fail in the transfer itself and must not log
    // a failed check.
    if (c.check)
      EXPECT_TRUE(
          cap.Has(LogLevel::Error, std::string("资源包校验失败:") + c.check + ", url:" + url))
          << c.path << "\n"
          << Lines(cap);
    else
      EXPECT_FALSE(cap.Contains("资源包校验失败:")) << c.path;
    EXPECT_EQ(task->Step(), 1) << c.path;
    engine::Object::DestroyImmediate(task->gameObject());
  }
  LuaFramework::UpdateTransfer::lowSpeedSeconds = saved;
}

}  // namespace
