// Runs one extraction into the data folder on a worker thread and relays its progress to the
// main thread at most once a frame; its scene object goes away once it has given its final report.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/object/Component.h"
#include "shell/zip/Stream.h"
#include "shell/zip/ZipUtility.h"

namespace LuaFramework {

class ZipHelper : public engine::Component {
  GS_OBJECT(ZipHelper, engine::Component)

 public:
  // (false, name, progress 0..1) after new files were written; then once (true, "", 1) on
  // success or (true, "", 0) on failure. Always on the main thread.
  using Callback = std::function<void(bool finished, std::string entry, float progress)>;
  // Decides on the worker whether an entry is written (false skips it); must not touch objects.
  using EntryFilter = std::function<bool(const ZipEntry& entry)>;

  // Extracts the archive in stream into Util::DataPath on a new "unzip" object's worker,
  // started on its first frame. The worker shares ownership of stream. password empty: none.
  // keep, when given, is asked for every entry before it is written.
  static void Unzip(std::shared_ptr<Stream> stream, Callback callback,
                    const std::string& password = {}, EntryFilter keep = nullptr);

  // The worker's side: records the last file written and the result.
  class UnzipCallback : public ZipUtility::UnzipCallback {
   public:
    explicit UnzipCallback(ZipHelper* helper) : helper_(helper) {}
    bool OnPreUnzip(const ZipEntry& entry) override;
    void OnPostUnzip(const ZipEntry& entry, int64_t position) override;
    void OnFinished(bool result) override;

   private:
    ZipHelper* helper_;
  };

  ~ZipHelper() override;

  // Guards finishUnzip, unzipSuc, currentUnzip and currentProgress between this helper's
  // worker and the main thread. Never held while the caller's callback runs: the callback may
  // destroy helpers (joining their workers) or start other extractions.
  std::mutex lockObject;
  std::thread thread;
  Callback unzipCallback;
  bool finishUnzip = false;
  bool unzipSuc = false;
  std::string currentUnzip;
  float currentProgress = 0;
  std::string lastUnzip;
  int64_t unzipLen = 0;

 protected:
  void Start() override;
  void Update() override;
  // Destroyed before its report: the worker stops at its next read and is joined.
  void OnDestroy() override;

 private:
  void StopWorker();

  std::function<void()> work_;
  EntryFilter keep_;  // set before the worker starts, only read by it
  std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace LuaFramework
