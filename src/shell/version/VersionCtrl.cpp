/*
 * Brings the content up to date at start-up and then hands over to the game. The packaged version
 * record is compared with the one in the data folder; depending on the result the packaged archive
 * is extracted first, and then the update service is asked. Its answer leads into the game, to a
 * pop-up, or to packages fetched and unpacked one after another. currentCfg is what the steps
 * share: SetCurrentConfig has to set it before extraction, the update check or EnterGame.
 * Callbacks that return to the controller hold a handle, so one that arrives after its destruction
 * does nothing.
 */
#include "shell/version/VersionCtrl.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Resources.h"
#include "shell/core/Facade.h"
#include "shell/network/NetworkManager.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/AppSettings.h"
#include "shell/settings/ManagerName.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/Util.h"
#include "shell/version/StartHandoff.h"
#include "shell/version/UIStartUp.h"
#include "shell/version/UpdateTransfer.h"
#include "shell/version/VersionRequest.h"
#include "shell/version/VersionResponse.h"
#include "shell/version/ZipDownloadTask.h"
#include "shell/zip/Stream.h"
#include "shell/zip/ZipHelper.h"

namespace LuaFramework {

namespace Log = engine::Log;
using engine::PlayerPrefs;
using VersionSpace::FormatTip;
using VersionSpace::VersionAnswer;
using VersionSpace::VersionConfig;

namespace {

// Tries the flag UnpackInsideResEnd saves with (false) first, then the other; null when neither
// yields a record.
std::shared_ptr<VersionConfig> ReadOutConfig(const std::string& path) {
  auto cfg = Util::ReadJsonFile<VersionConfig>(path, false);
  if (!cfg) cfg = Util::ReadJsonFile<VersionConfig>(path, true);
  return cfg;
}

// The default sender behind PostRequest. Even without a manager the callback is run, with no
// answer, so that the caller is not left waiting.
void NetworkPost(const std::string& url, VersionCtrl::Form form, VersionCtrl::TextCallback cb) {
  auto* network = AppFacade::Instance()->GetManager<NetworkManager>("NetworkManager");
  if (!network) {
    Log::Error("VersionCtrl: no NetworkManager to send the update request to " + url);
    if (cb) cb(std::nullopt);
    return;
  }
  network->POSTHttp(url, std::move(form), std::move(cb),
                    UpdateTransfer::Limits(UpdateTransfer::kMaxAnswerBytes));
}

// Why the packages of a content update may not be taken, or nothing. With a key each package
// is checked by its signature; an app that opted out of signing has only the answer's size
// and digest to check by, so an answer that leaves either out is not taken.
std::optional<std::string> UnverifiablePackages(const VersionAnswer& answer) {
  const AppSettings& settings = AppSettings::Current();
  if (!settings.packagePublicKey.empty()) return std::nullopt;
  if (!settings.allowUnsignedPackages)
    return "the app has no packagePublicKey to verify packages with (and does not set "
           "allowUnsignedPackages)";
  // sizes and sha256s may be shorter than urls, and an entry beyond their end counts as not given,
  // like a size of 0. One package without both is enough to turn down the whole answer.
  for (size_t i = 0; i < answer.urls.size(); ++i) {
    const bool sized = i < answer.sizes.size() && answer.sizes[i] > 0;
    const bool digest = i < answer.sha256s.size() && !answer.sha256s[i].empty();
    if (!sized || !digest)
      return "unsigned packages need a size and a sha256 in the answer, " + answer.urls[i] +
             " has " +
             (sized    ? "no sha256"
              : digest ? "no size"
                       : "neither");
  }
  return std::nullopt;
}

// The page of a new build goes to the system's opener, which would as well run a file or
// any other handler it knows: only web pages are handed on.
bool IsWebPage(const std::string& url) {
  std::string scheme = url.substr(0, url.find(':'));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (scheme == "http" || scheme == "https") && url.size() > scheme.size() + 3 &&
         url.compare(scheme.size(), 3, "://") == 0;
}

std::string FileUrl(const std::string& path) {
  return "file://" + std::filesystem::absolute(path).lexically_normal().string();
}

}  // namespace

// Handed out by reference, so assigning to it changes the sender of every later request.
VersionCtrl::Post& VersionCtrl::PostRequest() {
  static Post post = NetworkPost;
  return post;
}

std::function<void(const std::string&)>& VersionCtrl::OpenUrl() {
  return engine::Application::UrlOpener();
}

VersionCtrl::VersionCtrl() = default;
VersionCtrl::~VersionCtrl() = default;

std::string VersionCtrl::GetOutConfigPath() { return Util::GetVersionConfigPath(); }

void VersionCtrl::Awake() {
  // The screen must have awoken by now to be found. Without one the display calls are skipped.
  startpanel = UIStartUp::main();
  CheckExtractResource();
}

void VersionCtrl::OnDestroy() {
  // The screen goes with the controller, which is what drives it.
  if (UIStartUp* panel = startpanel.Get()) engine::Object::Destroy(panel->gameObject());
  startpanel = {};
  inConfig = nullptr;
  currentCfg = nullptr;
  zipDownloadTask = {};
}

std::string VersionCtrl::Tip(size_t index) const {
  if (!currentCfg || !currentCfg->tips || index >= currentCfg->tips->size()) return {};
  return (*currentCfg->tips)[index];
}

// currentCfg supplies the button labels. With no screen the pop-up is not shown and rightCall is
// dropped, so it never runs by itself.
void VersionCtrl::ShowPop(int type, const std::string& content, std::function<void()> rightCall) {
  if (UIStartUp* panel = startpanel.Get())
    panel->SetPop(true, type, content, currentCfg.get(), std::move(rightCall));
}

// ---- reading packaged files

// The packaged content is a folder beside the program: its files are read in place (the
// small version record at once, the archive by the extraction worker).
void VersionCtrl::ReadFileFromStream(const std::string& name,
                                     std::function<void(std::optional<std::string>)> callback) {
  // The name is appended as it stands, so the content path has to end in a separator. The callback
  // runs before this function returns, on failure too, then with nothing.
  const std::string path = Util::AppContentPath() + name;
  engine::Result<std::string> data = engine::ReadFileBytes(path);
  if (!data) {
    Log::Error("访问文件失败:" + FileUrl(path) + "    error:" + data.error());
    callback(std::nullopt);
    return;
  }
  callback(std::move(*data));
}

// ---- step 1

void VersionCtrl::ReadTipData(VersionConfig& cfg) {
  std::optional<std::string> text =
      engine::Resources::LoadText(std::string("string_") + LanguageName(AppConst::language));
  // A language without a text of its own falls back to the string_cn one.
  if (!text) text = engine::Resources::LoadText("string_cn");
  std::vector<std::string> lines;
  if (text) {
    size_t start = 0;
    // A tip's number is its line number from 0, so lines may not be inserted or dropped in the
    // middle. Only "\r\n" separates: "a\r\nb" gives two lines, a trailing "\r\n" gives an empty
    // last one, and a lone "\n" stays inside its line.
    for (;;) {
      const size_t end = text->find("\r\n", start);
      lines.push_back(text->substr(start, end == std::string::npos ? end : end - start));
      if (end == std::string::npos) break;
      start = end + 2;
    }
  } else {
    Log::Error("VersionCtrl: neither string_" + std::string(LanguageName(AppConst::language)) +
               " nor string_cn is a built-in text");
  }
  // Set even when no text was found, then to an empty list, which is why SetCurrentConfig may
  // dereference tips right after.
  cfg.tips = std::move(lines);
}

// cfg must not be null, as ReadTipData takes it by reference. The tips are loaded here because
// later steps fetch their texts through Tip.
void VersionCtrl::SetCurrentConfig(std::shared_ptr<VersionConfig> cfg) {
  currentCfg = std::move(cfg);
  ReadTipData(*currentCfg);
  UIStartUp* panel = startpanel.Get();
  if (panel && currentCfg->tips->size() > 3) panel->SetVersionText(currentCfg->VersionString());
}

void VersionCtrl::CheckExtractResource() {
  // An update's install stopped between its record's move and its clean-up leaves its
  // holding folder; the record itself is in place or not, and either way the folder goes.
  ZipDownloadTask::RemoveHeldVersionFile();
  engine::Handle<VersionCtrl> self(this);
  ReadFileFromStream("VersionConfig.bytes", [self](std::optional<std::string> text) {
    if (VersionCtrl* vc = self.Get()) vc->OnPackagedConfig(std::move(text));
  });
}

void VersionCtrl::OnPackagedConfig(std::optional<std::string> text) {
  std::string reason = "it cannot be read";
  if (text) {
    auto parsed = Util::ParseJsonRecord(engine::reflect::TypeOf<VersionConfig>(), *text, false);
    if (parsed)
      inConfig = std::static_pointer_cast<VersionConfig>(parsed.value());
    else
      reason = parsed.error();
  }
  if (!inConfig) {
    // A correct build always has one; going on with the defaults still lets the data
    // folder's record and the update service bring the content up to date.
    Log::Error("VersionCtrl: the packaged VersionConfig.bytes is not used: " + reason);
    inConfig = std::make_shared<VersionConfig>();
  }

  // In debug mode the game is entered without extraction or update. The request still goes out,
  // but its callback is empty, so the answer only shows in the log.
  if (AppConst::DebugMode) {
    SetCurrentConfig(inConfig);
    EnterGame();
    RequestServerVision([](const VersionAnswer&) {});
    return;
  }

  std::shared_ptr<VersionConfig> out = ReadOutConfig(GetOutConfigPath());
  // 1 or more means the packaged record wins, 0 that both are of the same version, and less than 0
  // that the data folder is ahead.
  int cmp = 1;
  try {
    cmp = inConfig->Compare(out);
  } catch (const std::runtime_error& e) {
    // A data-folder record with a malformed version cannot be trusted: as if absent.
    Log::Warning(std::string("VersionCtrl: the data folder's version record is ignored: ") +
                 e.what());
    out = nullptr;
    cmp = 1;
  }
  Log::Info("版本校检 VERSION_UNPACK:" + PlayerPrefs::GetString("VERSION_UNPACK", "无"));
  Log::Info("版本校检 Compare:" + std::to_string(cmp));
  // The version whose archive was last extracted completely. The default "" differs from any real
  // version, so a first start extracts.
  const std::string unpacked = PlayerPrefs::GetString("VERSION_UNPACK", "");
  if (cmp >= 1) {
    SetCurrentConfig(inConfig);
    // No record in the data folder means extracting even when the preference names this version,
    // as the preference can outlive the folder's content.
    if (inConfig->needUnpack && (!out || unpacked != inConfig->version))
      UnpackInsideRes(inConfig->version);
    else
      CheckVersionUpdate();
  } else if (cmp == 0) {
    SetCurrentConfig(out);
    // The same version can still need extracting: UnpackInsideResEnd saves the record before the
    // preference, so a stop between the two leaves them different.
    if (out->needUnpack && unpacked != out->version)
      UnpackInsideRes(out->version);
    else
      CheckVersionUpdate();
  } else {
    // The data folder holds newer content than the package, so the archive is left alone;
    // extracting it would put older files over newer ones.
    SetCurrentConfig(out);
    CheckVersionUpdate();
  }
}

// ---- steps 2 and 3: the packaged archive

void VersionCtrl::UnpackInsideRes(const std::string& ver) {
  Log::Info("开始解压版本文件：" + ver);
  SetResUnzipUI(0);
  engine::Handle<VersionCtrl> self(this);
  // Read by the extraction worker straight from the file: megabytes of archive never pass
  // through the main thread.
  const std::string path = Util::AppContentPath() + AppConst::clientType + ".zip";
  engine::Result<std::unique_ptr<FileStream>> file = FileStream::Open(path);
  if (!file) {
    Log::Error("访问文件失败:" + FileUrl(path) + "    error:" + file.error());
    UnpackInsideResEnd(true, ver);
    return;
  }
  UnpackZIP(std::move(*file), [self, ver](bool ok) {
    if (VersionCtrl* c = self.Get()) c->UnpackInsideResEnd(ok, ver);
  });
}

void VersionCtrl::UnpackZIP(std::shared_ptr<Stream> stream, std::function<void(bool)> finish) {
  SetResUnzipUI(0);
  engine::Handle<VersionCtrl> self(this);
  // The archive's own version record is not extracted: the one written after a complete
  // extraction is the only one, so an interrupted extraction is never taken for a finished one.
  ZipHelper::Unzip(
      std::move(stream),
      [self, finish = std::move(finish)](bool finished, std::string, float progress) {
        VersionCtrl* vc = self.Get();
        if (!vc) return;
        // Finished with progress 0 is how a failure arrives. So (false, 0.4) only moves the bar,
        // (true, 1) moves it and reports success, and (true, 0) reports failure without touching
        // it.
        if (finished && progress == 0) {
          finish(false);
          return;
        }
        vc->SetResUnzipUI(progress);
        if (finished) finish(true);
      },
      {},
      [record = ZipDownloadTask::VersionFileName()](const ZipEntry& entry) {
        return !ZipDownloadTask::IsVersionFile(entry.name, record);
      });
}

void VersionCtrl::UnpackInsideResEnd(bool success, const std::string& ver) {
  Log::Info(std::string("解压版本文件结束:") + (success ? "True" : "False"));
  if (success) {
    // Without its record the extracted content counts as not extracted: tried again, like a
    // failed extraction (the record goes into the same folder, so it fails for the same
    // reasons: the folder full or not writable).
    if (engine::Result<void> saved = Util::SaveJsonFile(GetOutConfigPath(), *currentCfg, false);
        !saved) {
      Log::Error("VersionCtrl: the version record is not saved: " + saved.error());
      StartRoutine(UnpackInsideResRetry(ver), "UnpackInsideResRetry");
      return;
    }
    // Set only once the record is on disk. The other way round, a stop in between would leave the
    // preference claiming content that has no record.
    PlayerPrefs::SetString("VERSION_UNPACK", currentCfg->version);
    PlayerPrefs::Save();
    CheckVersionUpdate();
  } else {
    StartRoutine(UnpackInsideResRetry(ver), "UnpackInsideResRetry");
  }
}

// ver is taken by value because the routine outlives its caller across the wait. Nothing counts
// the attempts: a failing extraction is repeated with a second's pause each time until it
// succeeds.
engine::Routine VersionCtrl::UnpackInsideResRetry(std::string ver) {
  co_await engine::Wait(1.0);
  UnpackInsideRes(ver);
}

void VersionCtrl::SetResUnzipUI(float progress) {
  UIStartUp* panel = startpanel.Get();
  if (!panel) return;
  panel->SetLoadProgress(true, progress);
  panel->SetInfoText(Tip(0));
  // Truncated rather than rounded, so 0.999 shows as 99% and 100% appears only when the work is
  // done.
  panel->SetPercentText(std::to_string(static_cast<int>(std::trunc(progress * 100))) + "%");
}

// ---- steps 4 to 6: the update check

void VersionCtrl::CheckVersionUpdate() {
  // A record with this flag goes straight into the game, without asking for a network first.
  if (currentCfg->ignoreVersionCheck) {
    EnterGame();
    return;
  }
  if (UIStartUp* panel = startpanel.Get()) {
    // Takes down the bar and figures an extraction may have left on the screen.
    panel->SetLoadProgress(false, 0);
    panel->SetInfoText("");
    panel->SetPercentText("");
    panel->SetTipText(Tip(1));
  }
  engine::Handle<VersionCtrl> self(this);
  if (!Util::NetAvailable()) {
    // The retry button leads back into this function, so the question returns until a network is
    // there.
    ShowPop(0, Tip(4), [self] {
      if (VersionCtrl* vc = self.Get()) vc->CheckVersionUpdate();
    });
    return;
  }
  RequestServerVision([self](const VersionAnswer& answer) {
    if (VersionCtrl* vc = self.Get()) vc->OnVersionAnswer(answer);
  });
}

// Needs currentCfg for the address, channel and version. The sender's callback captures copies and
// not the controller, so it may arrive late; looking after the controller is left to the callback
// passed in.
void VersionCtrl::RequestServerVision(std::function<void(const VersionAnswer&)> callback) {
  VersionSpace::VersionRequest request(currentCfg->VersionChannel(), currentCfg->version, "");
  PostRequest()(currentCfg->versionUrl, request.GetDic(),
                [param = request.GetParam(), callback](std::optional<std::string> answer) {
                  // No answer at all is parsed as an empty text, so a failed request and an empty
                  // one take the same way.
                  const std::string body = answer.value_or("");
                  Log::Info("版本校检:" + param);
                  Log::Info("版本校检:" + UpdateTransfer::ForLog(body));
                  VersionAnswer parsed = VersionSpace::VersionResponse::ParseAnswer(body);
                  if (parsed.kind == VersionAnswer::kContentUpdate) {
                    if (auto reason = UnverifiablePackages(parsed)) {
                      Log::Error("VersionCtrl: the update is not taken: " + *reason);
                      // Replaced before the callback sees it, so none of the refused packages can
                      // reach the download step.
                      parsed = VersionAnswer{};
                    }
                  }
                  callback(parsed);
                });
}

// The pause keeps repeated clicks on retry from sending one request straight after another.
engine::Routine VersionCtrl::ReCheckVersionUpdate() {
  co_await engine::Wait(1.0);
  CheckVersionUpdate();
}

void VersionCtrl::OnVersionAnswer(const VersionAnswer& answer) {
  if (UIStartUp* panel = startpanel.Get()) panel->SetTipText("");
  engine::Handle<VersionCtrl> self(this);
  switch (answer.kind) {
    case VersionAnswer::kUpToDate: EnterGame(); return;
    case VersionAnswer::kNewBuild: {
      // For a new build the first url is the page to open, not a package. With no url the page is
      // empty, which IsWebPage turns down.
      std::string page = answer.urls.empty() ? std::string() : answer.urls[0];
      ShowPop(2, Tip(7), [page] {
        if (IsWebPage(page))
          OpenUrl()(page);
        else
          Log::Warning(
              "VersionCtrl: the new build's page is not opened, it is no http(s) "
              "address: " +
              UpdateTransfer::ForLog(page));
        // Quits whether or not a page was opened, as this build does not go on into the game.
        engine::Application::Quit();
      });
      return;
    }
    case VersionAnswer::kRequestFailed:
      ShowPop(0, Tip(8), [self] {
        if (VersionCtrl* vc = self.Get())
          vc->StartRoutine(vc->ReCheckVersionUpdate(), "ReCheckVersionUpdate");
      });
      return;
    default: break;
  }
  // answer is gone once this function's caller returns, while the pop-up button and later packages
  // still need it, so they share one unchanging copy.
  auto packages = std::make_shared<const VersionAnswer>(answer);
  auto download = [self, packages] {
    if (VersionCtrl* vc = self.Get())
      vc->DownloadResByIndex(packages, 0, [self] {
        if (VersionCtrl* c = self.Get()) c->EnterGame();
      });
  };
  // On Wi-Fi the download starts without asking; otherwise the pop-up names the total size first
  // and starts it from its button.
  if (Util::IsWifi())
    download();
  else
    ShowPop(1, FormatTip(Tip(5), Util::GetSizeStr(answer.size, -1)), download);
}

// ---- step 7: the packages

void VersionCtrl::DownloadResByIndex(std::shared_ptr<const VersionAnswer> packages, size_t index,
                                     std::function<void()> endCall) {
  // Ends the chain: with two packages the indexes run 0, 1 and then 2, which calls endCall. An
  // empty list ends at once.
  if (index >= packages->urls.size()) {
    endCall();
    return;
  }
  // 0 stands for a size that was not announced.
  const int64_t size = index < packages->sizes.size() ? packages->sizes[index] : 0;
  if (UIStartUp* panel = startpanel.Get()) panel->SetTipText("");
  SetResDownloadUI(size, 0, 0);
  engine::Handle<VersionCtrl> self(this);
  auto notify = std::make_shared<const ZipDownloadTask::Notify>(
      [self, packages, index, endCall](int step, float progress, int64_t sz, int64_t speed) {
        VersionCtrl* vc = self.Get();
        if (!vc) return;
        // Looks the task up when the button is pressed, not now. A failed download and a failed
        // extraction both begin again with StartTask.
        auto retry = [self] {
          VersionCtrl* c = self.Get();
          if (ZipDownloadTask* task = c ? c->zipDownloadTask.Get() : nullptr) task->StartTask();
        };
        // Step 1 is the download, 2 the extraction and 3 the package's completion. In the first
        // two, a progress of -1 means failure. Both -1 and 1 are compared exactly, so the task has
        // to report precisely these values.
        if (step == 1) {
          if (progress == -1) {
            vc->ShowPop(0, vc->Tip(6), retry);
            return;
          }
          vc->SetResDownloadUI(sz, speed, progress);
          // The task does not go on to unpack by itself: a complete download is started on its
          // extraction from here.
          if (progress == 1)
            if (ZipDownloadTask* task = vc->zipDownloadTask.Get()) task->StartUnpack();
        } else if (step == 2) {
          if (progress == -1) {
            vc->ShowPop(0, vc->Tip(6), retry);
            return;
          }
          vc->SetResUnzipUI(progress);
        } else if (step == 3) {
          // The next package starts only after this one is done, so they are installed one at a
          // time in the answer's order.
          vc->DownloadResByIndex(packages, index + 1, endCall);
        }
      });
  const std::string sha256 = index < packages->sha256s.size() ? packages->sha256s[index] : "";
  zipDownloadTask = ZipDownloadTask::Create(packages->urls[index], size, notify, sha256);
}

void VersionCtrl::SetResDownloadUI(int64_t size, int64_t speed, float progress) {
  UIStartUp* panel = startpanel.Get();
  if (!panel) return;
  // The amount received is worked out from the progress: 0.25 of 8,000,000 bytes gives 2,000,000.
  // An unannounced size of 0 shows 0 throughout.
  const auto done = static_cast<int64_t>(static_cast<float>(size) * progress);
  panel->SetInfoText(FormatTip(Tip(2), Util::GetSizeStr(size, done)));
  panel->SetPercentText(Util::GetSizeStr(speed, -1) + "/s");
  panel->SetLoadProgress(true, progress);
}

// ---- step 8

engine::Routine VersionCtrl::RecheckNextFrame() {
  co_await engine::NextFrame();
  CheckExtractResource();
}

void VersionCtrl::EnterGame() {
  zipDownloadTask = {};
  // Read from disk again, since an installed update can have replaced the record after currentCfg
  // was loaded.
  std::shared_ptr<VersionConfig> info = ReadOutConfig(Util::GetVersionConfigPath());
  if (!info) info = std::make_shared<VersionConfig>();
  // Published before LoaingGame below, because the game's start relies on the record being there.
  AppConst::VersionInfo = info;
  ReadTipData(*info);
  // The record on disk belongs to another channel than the one just checked, so the whole check
  // runs again instead of entering the game.
  if (currentCfg->versionChannel != info->versionChannel) {
    // From the next frame: the packaged record is read at once, so an immediate call could
    // come straight back here.
    StartRoutine(RecheckNextFrame(), "CheckExtractResource");
    return;
  }
  // OnPackagedConfig sends its debug request after this call, so that request carries the data
  // folder's version and address.
  if (AppConst::DebugMode) currentCfg = info;
  // The game manager has to sit on the same object as the controller; if it is not there or is no
  // StartHandoff, the cast gives null and nothing is called.
  if (auto* gm = dynamic_cast<StartHandoff*>(gameObject()->GetComponent(ManagerName::Game)))
    gm->LoaingGame();
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<VersionCtrl>("VersionCtrl")
      .Module("LuaFramework")
      .Hidden()
      .Doc("Brings the content up to date before the game starts");
}

}  // namespace LuaFramework
