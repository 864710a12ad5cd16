// The version controller: brings the device's content up to date before the game starts.
// It extracts the packaged content when needed, asks the update service, downloads and
// extracts update packages one after another, and then hands back to the game manager.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/Handle.h"
#include "engine/runtime/Routine.h"

namespace VersionSpace {
class VersionConfig;
struct VersionAnswer;
}  // namespace VersionSpace

namespace LuaFramework {

class Stream;
class UIStartUp;
class ZipDownloadTask;

class VersionCtrl : public engine::Component {
  GS_OBJECT(VersionCtrl, engine::Component)

 public:
  using Form = std::vector<std::pair<std::string, std::string>>;
  using TextCallback = std::function<void(std::optional<std::string>)>;
  using Post = std::function<void(const std::string& url, Form form, TextCallback callback)>;

  // How the update request is sent: the network manager's form POST unless replaced (a test
  // answers it itself).
  static Post& PostRequest();
  // Opens an address with the platform's opener (engine::Application::UrlOpener: the same
  // one Util.CallAndroidMarket uses) unless replaced.
  static std::function<void(const std::string& url)>& OpenUrl();

  engine::Handle<UIStartUp> startpanel;
  std::shared_ptr<VersionSpace::VersionConfig> inConfig;
  std::shared_ptr<VersionSpace::VersionConfig> currentCfg;
  engine::Handle<ZipDownloadTask> zipDownloadTask;

  // The data folder's version file.
  static std::string GetOutConfigPath();

  void CheckExtractResource();
  void ReadFileFromStream(const std::string& name,
                          std::function<void(std::optional<std::string>)> callback);
  void ReadTipData(VersionSpace::VersionConfig& cfg);
  void SetCurrentConfig(std::shared_ptr<VersionSpace::VersionConfig> cfg);
  void UnpackInsideRes(const std::string& ver);
  void UnpackZIP(std::shared_ptr<Stream> stream, std::function<void(bool)> finish);
  void UnpackInsideResEnd(bool success, const std::string& ver);
  void CheckVersionUpdate();
  void RequestServerVision(std::function<void(const VersionSpace::VersionAnswer&)> callback);
  void DownloadResByIndex(std::shared_ptr<const VersionSpace::VersionAnswer> packages, size_t index,
                          std::function<void()> endCall);
  void SetResUnzipUI(float progress);
  void SetResDownloadUI(int64_t size, int64_t speed, float progress);
  void EnterGame();

  VersionCtrl();
  ~VersionCtrl() override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Routine RecheckNextFrame();
  engine::Routine UnpackInsideResRetry(std::string ver);
  engine::Routine ReCheckVersionUpdate();
  void OnVersionAnswer(const VersionSpace::VersionAnswer& answer);
  void OnPackagedConfig(std::optional<std::string> text);
  std::string Tip(size_t index) const;
  void ShowPop(int type, const std::string& content, std::function<void()> rightCall);
};

}  // namespace LuaFramework
