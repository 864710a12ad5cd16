#include "shell/zip/ZipHelper.h"

#include <exception>
#include <utility>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "shell/settings/AppSettings.h"
#include "shell/util/Util.h"

namespace LuaFramework {
namespace {

// The worker reads through this, so a helper destroyed mid-extraction can stop it within one
// read instead of waiting for the whole archive.
class CancellableStream : public Stream {
 public:
  CancellableStream(std::shared_ptr<Stream> inner, std::shared_ptr<std::atomic<bool>> cancelled)
      : inner_(std::move(inner)), cancelled_(std::move(cancelled)) {}
  int64_t Length() const override { return inner_->Length(); }
  int64_t Position() const override { return inner_->Position(); }
  bool Seek(int64_t offset) override { return inner_->Seek(offset); }
  int64_t Read(void* buffer, size_t size) override {
    if (cancelled_->load()) {
      error_ = "extraction cancelled";
      return -1;
    }
    return inner_->Read(buffer, size);
  }
  std::string Error() const override { return error_.empty() ? inner_->Error() : error_; }

 private:
  std::shared_ptr<Stream> inner_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  std::string error_;
};

}  // namespace

void ZipHelper::Unzip(std::shared_ptr<Stream> stream, Callback callback,
                      const std::string& password, EntryFilter keep) {
  engine::GameObject* go = engine::GameObject::Create("unzip");
  auto* helper = go->AddComponent<ZipHelper>();
  helper->unzipCallback = std::move(callback);
  helper->keep_ = std::move(keep);
  helper->unzipLen = stream ? stream->Length() : 0;
  std::string outputPath = Util::DataPath();  // made when missing
  std::shared_ptr<Stream> input;
  if (stream) input = std::make_shared<CancellableStream>(std::move(stream), helper->cancelled_);
  UnzipLimits limits;
  limits.maxTotalBytes = AppSettings::Current().maxExtractBytes;
  helper->work_ = [helper, input, outputPath, password, limits] {
    UnzipCallback cb(helper);
    try {
      ZipUtility::UnzipFile(input.get(), outputPath, password, &cb, limits);
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("[ZipUtility.UnzipFile]: ") + e.what());
      cb.OnFinished(false);
    }
  };
}

bool ZipHelper::UnzipCallback::OnPreUnzip(const ZipEntry& entry) {
  return !helper_->keep_ || helper_->keep_(entry);
}

void ZipHelper::UnzipCallback::OnPostUnzip(const ZipEntry& entry, int64_t position) {
  if (!entry.isFile) return;
  std::lock_guard lock(helper_->lockObject);
  helper_->currentUnzip = entry.name;
  helper_->currentProgress =
      helper_->unzipLen > 0 ? static_cast<float>(position) / static_cast<float>(helper_->unzipLen)
                            : 0.0f;
}

void ZipHelper::UnzipCallback::OnFinished(bool result) {
  {
    std::lock_guard lock(helper_->lockObject);
    helper_->unzipSuc = result;
    helper_->finishUnzip = true;
  }
  engine::FrameLoop::Wake();  // the result is taken by the next frame: let it come early
}

void ZipHelper::Start() {
  if (work_) thread = std::thread(std::exchange(work_, nullptr));
}

void ZipHelper::Update() {
  bool finished = false, succeeded = false;
  std::string entry;
  float progress = 0;
  {
    std::lock_guard lock(lockObject);
    finished = finishUnzip;
    succeeded = unzipSuc;
    if (!finished) {
      if (currentUnzip == lastUnzip) return;
      entry = currentUnzip;
      progress = currentProgress;
    }
  }
  if (finished) {
    // Joined and queued for destruction first, so a callback that throws or destroys this
    // helper leaves nothing half done.
    if (thread.joinable()) thread.join();
    engine::Object::Destroy(gameObject());
    // Dropped before the call, so a callback that throws is still never called twice.
    Callback cb = std::exchange(unzipCallback, nullptr);
    if (cb) cb(true, std::string(), succeeded ? 1.0f : 0.0f);
    return;
  }
  lastUnzip = entry;
  // A copy: the callback may replace itself or destroy this helper while it runs.
  if (Callback cb = unzipCallback) cb(false, std::move(entry), progress);
}

void ZipHelper::StopWorker() {
  cancelled_->store(true);
  if (thread.joinable()) thread.join();
}

void ZipHelper::OnDestroy() { StopWorker(); }

ZipHelper::~ZipHelper() { StopWorker(); }

GS_REGISTRATION {
  engine::reflect::ClassBuilder<ZipHelper>("ZipHelper")
      .Module("LuaFramework")
      .Hidden()
      .Doc("Runs one extraction on a worker thread and reports its progress once a frame");
}

}  // namespace LuaFramework
