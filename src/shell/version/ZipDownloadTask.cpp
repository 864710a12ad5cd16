/*
 * Fetches one update package into memory, checks it, and extracts it into the data folder,
 * reporting a step and a progress to its callbacks, with -1 for failure. DownloadRes runs step 1
 * as a routine: download, content check on a worker, then the signature when a public key is set.
 * StartUnpack, called once the package is held, runs step 2, and the version file is installed
 * only after the other entries have been extracted. Step 3 announces the end, and the task
 * destroys its own object. A counter, attempt_, separates the current run from late callbacks of
 * earlier ones.
 */
#include "shell/version/ZipDownloadTask.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/assets/AssetWorker.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/Url.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "shell/settings/AppSettings.h"
#include "shell/util/Util.h"
#include "shell/version/PackageCheck.h"
#include "shell/version/UpdateTransfer.h"
#include "shell/zip/Stream.h"
#include "shell/zip/ZipHelper.h"
#include "shell/zip/ZipUtility.h"

namespace LuaFramework {

namespace Log = engine::Log;
using engine::net::HttpRequest;
using engine::net::HttpResult;

namespace {

// A view only: the string must outlive every use of the span.
std::span<const uint8_t> BytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A package check running on the asset worker; done is set on the main thread.
struct CheckRun {
  bool done = false;
  // Empty once done means that the check passed.
  std::optional<std::string> reason;
};

void RunCheck(const std::shared_ptr<CheckRun>& run,
              std::function<std::optional<std::string>()> check) {
  // The result is written on the main thread, where the waiting routine reads it, so the two need
  // no lock. Sharing the run keeps it alive even if the routine is gone by then.
  engine::AssetWorker::Run([run, check = std::move(check)] {
    auto reason = check();
    engine::MainThreadQueue::Post([run, reason = std::move(reason)] {
      run->reason = reason;
      run->done = true;
    });
  });
}

// Picks one entry of an archive.
class OnlyEntry : public ZipUtility::UnzipCallback {
 public:
  bool OnPreUnzip(const ZipEntry& entry) override {
    return ZipDownloadTask::IsVersionFile(entry.name);
  }
};

}  // namespace

ZipDownloadTask::ZipDownloadTask() = default;
ZipDownloadTask::~ZipDownloadTask() = default;

ZipDownloadTask* ZipDownloadTask::Create(const std::string& url, int64_t size, NotifyPtr notify,
                                         std::string sha256) {
  const size_t slash = url.rfind('/');
  // The object is named after the last part of the address: "packs/a.zip" gives "a.zip".
  engine::GameObject* go =
      engine::GameObject::Create(slash == std::string::npos ? url : url.substr(slash + 1));
  auto* task = go->AddComponent<ZipDownloadTask>();
  task->url = url;
  task->size = size;
  task->sha256 = std::move(sha256);
  // Added before the start, so the callback is in place for whatever the routine reports first.
  task->AddNotify(std::move(notify));
  task->StartTask();
  return task;
}

void ZipDownloadTask::Awake() { engine::Object::DontDestroyOnLoad(gameObject()); }

void ZipDownloadTask::AddNotify(NotifyPtr notify) {
  if (!notify) return;
  // Adding the same pointer again moves it to the end instead of having it called twice.
  std::erase(notifyProgress, notify);
  notifyProgress.push_back(std::move(notify));
}

void ZipDownloadTask::StartTask() {
  // Makes callbacks from an extraction still running under the old number fall away. The old
  // routine is stopped before the request is dropped, because it uses the request after its wait.
  ++attempt_;
  StopRoutine("DownloadRes");
  request.reset();
  StartRoutine(DownloadRes(), "DownloadRes");
}

void ZipDownloadTask::Kill() { engine::Object::Destroy(gameObject()); }

float ZipDownloadTask::UnpackProgress() const {
  if (step < 2) return 0;
  return step == 2 ? unpackProgress : 1.0f;
}

void ZipDownloadTask::Report(int atStep, float progress, int64_t speed) {
  // A callback may add callbacks or end the task; this call goes to the ones present now.
  std::vector<NotifyPtr> callbacks = notifyProgress;
  for (const NotifyPtr& n : callbacks) (*n)(atStep, progress, size, speed);
}

engine::Routine ZipDownloadTask::DownloadRes() {
  const AppSettings& settings = AppSettings::Current();
  const std::string publicKey = settings.packagePublicKey;
  // Set before the first possible failure, so that failure is reported as one of step 1.
  step = 1;
  if (publicKey.empty() && !settings.allowUnsignedPackages) {
    // Packages carry scripts: nothing is fetched that nothing could verify.
    DownloadFailed(
        "the app has no packagePublicKey to verify packages with (and does not set "
        "allowUnsignedPackages)");
    co_return;
  }
  request = HttpRequest::Get(engine::net::NormalizeUrl(url));
  startDownloadTime = static_cast<float>(engine::Time::realtimeSinceStartup());
  // A package the answer gives no size for is still bounded: one larger than the most an
  // extraction may write (with room for the archive's own headers) could never be applied.
  const int64_t unannounced = settings.maxExtractBytes + settings.maxExtractBytes / 16;
  // A known size is used as it is. With none, a maxExtractBytes of 1600 gives a limit of 1600 +
  // 100 = 1700.
  request->SetLimits(UpdateTransfer::Limits(static_cast<uint64_t>(size > 0 ? size : unannounced)));
  request->Send();
  co_await request->Done();
  // Only a connection error ends the download here; with any other result, the body received goes
  // on to the checks below.
  if (request->result() == HttpResult::ConnectionError) {
    Log::Error("ZipDownloadTask: " + url + ": " + request->error());
    request.reset();
    Log::Error("资源包下载失败:" + url);
    Report(step, -1, 0);
    co_return;
  }
  // The body stays in this one buffer: the checks, the extraction worker and the version
  // record all read it in place.
  auto body = std::make_shared<const std::string>(request->TakeData());
  // Hashing and verifying take milliseconds per megabyte: done on a worker, so the start-up
  // screen keeps drawing.
  auto check = std::make_shared<CheckRun>();
  // The lambda holds its own copies of size and sha256 and shares the body, so the worker never
  // touches the task, which may be destroyed meanwhile.
  RunCheck(check, [body, size = size, sha256 = sha256] {
    return PackageCheck::CheckContent(BytesOf(*body), size, sha256);
  });
  // The raw pointer is enough: the routine's own shared pointer lives across the wait.
  co_await engine::Until([c = check.get()] { return c->done; });
  if (check->reason) {
    request.reset();
    DownloadFailed(*check->reason);
    co_return;
  }
  // An empty key gets this far only when allowUnsignedPackages is set, as the test at the top has
  // ended the routine otherwise.
  if (!publicKey.empty()) {
    auto sigRequest = HttpRequest::Get(engine::net::NormalizeUrl(url + ".sig"));
    sigRequest->SetLimits(UpdateTransfer::Limits(UpdateTransfer::kMaxSignatureBytes));
    sigRequest->Send();
    co_await sigRequest->Done();
    auto verify = std::make_shared<CheckRun>();
    if (sigRequest->result() != HttpResult::Success) {
      // No check runs on this branch, so the reason is set directly and nothing waits for done.
      verify->reason = "no signature at " + url + ".sig: " + sigRequest->error();
    } else {
      RunCheck(verify, [body, signature = sigRequest->text(), publicKey] {
        return PackageCheck::CheckSignature(BytesOf(*body), BytesOf(signature), publicKey);
      });
      co_await engine::Until([v = verify.get()] { return v->done; });
    }
    if (verify->reason) {
      request.reset();
      DownloadFailed(*verify->reason);
      co_return;
    }
  }
  // Must be set before the report: a callback may answer progress 1 by calling StartUnpack, which
  // throws without a stream.
  zipStream = std::make_shared<MemoryStream>(body);
  Report(step, 1, 0);
  request.reset();
}

// Drops any held package, so a failed download cannot be unpacked, and reports -1 under the
// current step. Callers release the request themselves.
void ZipDownloadTask::DownloadFailed(const std::string& reason) {
  zipStream.reset();
  Log::Error("资源包校验失败:" + reason + ", url:" + url);
  Log::Error("资源包下载失败:" + url);
  Report(step, -1, 0);
}

void ZipDownloadTask::Update() {
  // Reports only while the package itself is in transit; the checks that follow send no progress.
  if (!request || request->isDone() || notifyProgress.empty()) return;
  const float p = request->downloadProgress();
  const float elapsed =
      static_cast<float>(engine::Time::realtimeSinceStartup()) - startDownloadTime;
  // The byte count is worked out from the announced size: progress 0.25 of 4000 bytes is 1000, and
  // after 2 seconds the speed is 500 bytes per second. An announced size of 0 gives speed 0.
  const float done = static_cast<float>(static_cast<int64_t>(p * static_cast<float>(size)));
  // No time has passed on the first frame of a fast clock: report no speed rather than inf.
  const int64_t speed = elapsed > 0 ? static_cast<int64_t>(done / elapsed) : 0;
  // Progress 1 in step 1 is kept for a package that has passed its checks, so a full transfer
  // shows as 0.99.
  Report(step, p >= 1 ? 0.99f : p, speed);
}

std::string ZipDownloadTask::VersionFileName() { return Util::md5FileName("VersionConfig.bytes"); }

bool ZipDownloadTask::IsVersionFile(const std::string& entryName) {
  return IsVersionFile(entryName, VersionFileName());
}

bool ZipDownloadTask::IsVersionFile(const std::string& entryName,
                                    const std::string& versionFileName) {
  // The whole path is compared after dropping one leading slash, so a file of the same name inside
  // a subfolder does not match.
  std::string name = entryName;
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name == versionFileName;
}

namespace {
// Beside the data folder, on the same file system, so the final move is one rename.
std::filesystem::path VersionHold() {
  // For a data path with a closing slash, such as "/d/game/", parent_path only removes that slash,
  // giving "/d/game.version-hold".
  return std::filesystem::path(Util::DataPath()).parent_path().string() + ".version-hold";
}
}  // namespace

void ZipDownloadTask::RemoveHeldVersionFile() {
  std::error_code ec;
  std::filesystem::remove_all(VersionHold(), ec);
}

// Extracts just the version file into the hold folder, then renames it over the one in the data
// folder, so the old record stays whole until the new one replaces it. An archive without a
// version file moves nothing and still counts as success.
bool ZipDownloadTask::InstallVersionFile(std::span<const uint8_t> archive) {
  namespace fs = std::filesystem;
  const std::string dataPath = Util::DataPath();
  const std::string name = Util::md5FileName("VersionConfig.bytes");
  const fs::path hold = VersionHold();
  std::error_code ec;
  // Clears what an interrupted run may have left, so a stale file is not taken for this archive's.
  fs::remove_all(hold, ec);
  OnlyEntry only;
  bool ok = ZipUtility::UnzipFile(archive, hold.string(), {}, &only);
  if (ok && fs::exists(hold / name)) {
    fs::rename(hold / name, fs::path(dataPath) / name, ec);
    if (ec) {
      Log::Error("[ZipUtility.UnzipFile]: " + (fs::path(dataPath) / name).string() + ": " +
                 ec.message());
      ok = false;
    }
    // The record says the update is in place: its name must survive a power cut too.
    if (engine::Result<void> synced = engine::SyncFolder(dataPath); ok && !synced) {
      Log::Error("[ZipUtility.UnzipFile]: " + synced.error());
      ok = false;
    }
  }
  fs::remove_all(hold, ec);
  return ok;
}

void ZipDownloadTask::StartUnpack() {
  // Ignores a second call, or one after the end. A failed extraction leaves step at 2, so
  // StartTask has to run again before another attempt.
  if (step != 1) return;
  if (!zipStream)
    throw std::logic_error("ZipDownloadTask.StartUnpack: the package of " + url +
                           " has not been downloaded");
  step = 2;
  Report(2, 0, 0);
  unpackProgress = 0;
  engine::Handle<ZipDownloadTask> self(this);
  // The callback carries this number and a handle, so it does nothing once the task is destroyed
  // or restarted.
  const uint64_t attempt = ++attempt_;
  ZipHelper::Unzip(
      zipStream,
      [self, attempt](bool finished, std::string, float progress) {
        ZipDownloadTask* task = self.Get();
        if (!task || task->attempt_ != attempt) return;
        // Finished with progress 0 means failure, finished with any other value means success, and
        // the rest are progress reports.
        if (finished && progress == 0) {
          task->UnpackFinished(false);
          return;
        }
        if (finished) {
          task->UnpackFinished(true);
          return;
        }
        task->unpackProgress = progress;
        task->Report(task->step, progress, 0);
      },
      {},
      [record = VersionFileName()](const ZipEntry& entry) {
        // Leaves the version file out of the main extraction. If that stops halfway, the data
        // folder keeps its old record and does not claim the new version.
        return !IsVersionFile(entry.name, record);
      });
}

void ZipDownloadTask::UnpackFinished(bool ok) {
  // The held package is read a second time here, which is why zipStream is kept until the task is
  // destroyed.
  if (ok && !InstallVersionFile(zipStream->bytes())) ok = false;
  if (!ok) {
    Log::Info("解压压缩包失败：" + url);
    Report(step, -1, 0);
    return;
  }
  unpackProgress = 1;
  // Callbacks see step 2 complete before step 3 is announced, and both reports go out before the
  // task asks for its own destruction.
  Report(step, 1, 0);
  step = 3;
  Report(3, 1, 0);
  Kill();
}

void ZipDownloadTask::OnDestroy() {
  zipStream.reset();
  notifyProgress.clear();
  request.reset();
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<ZipDownloadTask>("ZipDownloadTask")
      .Module("LuaFramework")
      .Hidden()
      .Doc("Downloads one update package into memory and extracts it into the data folder");
}

}  // namespace LuaFramework
