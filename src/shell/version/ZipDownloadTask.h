// Downloads one update package into memory, reports its progress and speed every frame, and
// on request extracts it into the data folder. Each task lives on its own object that
// survives scene loads and goes away once its package has been extracted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/object/Component.h"
#include "engine/runtime/Routine.h"

namespace engine::net {
class HttpRequest;
}

namespace LuaFramework {

class MemoryStream;

class ZipDownloadTask : public engine::Component {
  GS_OBJECT(ZipDownloadTask, engine::Component)

 public:
  // step: 1 downloading, 2 extracting, 3 done; progress -1: the step failed; speed in bytes
  // per second.
  using Notify = std::function<void(int step, float progress, int64_t size, int64_t speed)>;
  // A callback is known by its pointer, so adding the same one twice moves it instead.
  using NotifyPtr = std::shared_ptr<const Notify>;

  // A task on a new object named after the last part of url, already downloading. sha256
  // (lowercase hex) is checked when not empty, size when above 0 (a body that passes it
  // fails at once), and a signature at url + ".sig" by the build settings' packagePublicKey.
  // Without that key a package is refused unless the settings allow unsigned packages.
  static ZipDownloadTask* Create(const std::string& url, int64_t size, NotifyPtr notify,
                                 std::string sha256 = {});

  // Null does nothing; one already present moves to the end.
  void AddNotify(NotifyPtr notify);
  // Starts a fresh download (any download in flight is dropped).
  void StartTask();
  // Extracts the downloaded package; does nothing unless step is 1. Calling it before the
  // download has succeeded is a programming error and throws.
  void StartUnpack();
  void Kill();

  // Whether an archive entry is the data folder's version record, which is held back while a
  // package is extracted and written last (InstallVersionFile), so the record never announces
  // files that are not all in place yet.
  static bool IsVersionFile(const std::string& entryName);
  // The same against the record's hashed name worked out beforehand (VersionFileName): what
  // an extraction worker calls, so it never reads the settings the main thread owns.
  static bool IsVersionFile(const std::string& entryName, const std::string& versionFileName);
  static std::string VersionFileName();
  // Writes the version record an archive carries into the data folder atomically; true when
  // written or when the archive carries none.
  static bool InstallVersionFile(std::span<const uint8_t> archive);
  // Removes what an install stopped by a kill or a power cut left beside the data folder
  // (its holding folder); the start-up calls it before it looks at the data folder.
  static void RemoveHeldVersionFile();

  int Step() const { return step; }
  int64_t Size() const { return size; }
  float UnpackProgress() const;

  std::string url;
  int64_t size = 0;
  std::string sha256;
  std::vector<NotifyPtr> notifyProgress;
  std::unique_ptr<engine::net::HttpRequest> request;
  float startDownloadTime = 0;
  int step = 0;
  std::shared_ptr<MemoryStream> zipStream;
  float unpackProgress = 0;

  ZipDownloadTask();
  ~ZipDownloadTask() override;

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Routine DownloadRes();
  void Report(int atStep, float progress, int64_t speed);
  void DownloadFailed(const std::string& reason);
  void UnpackFinished(bool ok);

  // Counts downloads and extractions begun, so the reports of one that a restart has
  // replaced are dropped.
  uint64_t attempt_ = 0;
};

}  // namespace LuaFramework
