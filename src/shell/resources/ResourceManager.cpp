/*
 * Requests, shares and frees bundles and the assets in them. A request turns the caller's name
 * into a real bundle name, finds or makes the record for it, requests the dependencies and then
 * has a worker read the file; LoadEnd hands the record to the waiting callbacks. LoadKind puts the
 * asset cache in front of that path, and the prefab, texture, audio and widget calls go through
 * LoadKind. Cached assets, BundleObj components and dependent bundles add to a bundle's use count,
 * and the two checks in Update free what has been unused for long enough.
 */
#include "shell/resources/ResourceManager.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "engine/assets/AssetStore.h"
#include "engine/assets/AssetWorker.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/net/HttpRequest.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Resources.h"
#include "engine/runtime/Text.h"
#include "engine/runtime/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "shell/resources/BundleObj.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/Util.h"

using engine::AssetKind;
namespace Log = engine::Log;
using engine::Handle;
using Framework::AssetCache;
using Framework::AssetTask;
using Framework::BundleAssetLoad;
using LuaFramework::AppConst;
using LuaFramework::Util;

namespace {

// Replaces the first occurrence of the token; a text without it comes back unchanged.
std::string Replace(std::string text, const std::string& token, const std::string& with) {
  size_t at = text.find(token);
  if (at != std::string::npos) text.replace(at, token.size(), with);
  return text;
}

// Both switches read as off while there is no VersionInfo.
bool BundleLogOn() { return AppConst::VersionInfo && AppConst::VersionInfo->bundleLog; }
bool ResEncryptionOn() { return AppConst::VersionInfo && AppConst::VersionInfo->resEncryption; }

std::string FileUri(const std::string& path) { return "file://" + path; }

// A whole-file read for the worker; the error text is what the log shows.
struct FileRead {
  // Set last by the asynchronous read, on the main thread, once bytes and error are in place. A
  // direct ReadWhole leaves it false.
  bool done = false;
  std::string bytes;
  std::string error;
};

// Fills either bytes or error. Callers have to test error, because an empty file is a successful
// read with empty bytes.
void ReadWhole(const std::string& path, FileRead& out) {
  engine::Result<std::string> read = engine::ReadFileBytes(path);
  if (read) {
    out.bytes = std::move(*read);
    return;
  }
  // The error_code form of exists does not throw; when the test itself fails, the file counts as
  // one that cannot be opened.
  std::error_code ec;
  out.error =
      (std::filesystem::exists(path, ec) ? "Cannot read file: " : "Cannot open file: ") + path;
}

}  // namespace

// ---- lifecycle

void ResourceManager::Awake() {
  main = this;
  // Asset references in layouts name bundles as callers do; resolve them the same way.
  engine::AssetBundle::SetNameResolver([](const std::string& name) {
    // Looks the manager up at each call instead of capturing it, so the resolver also works when
    // there is no live manager.
    if (ResourceManager* rm = main.Get()) {
      std::string real = rm->GetRealBundleName(name);
      // GetRealBundleName returns a name the manifest does not know without adding an extension,
      // so it is added here when missing. The test takes ExtName to be three characters long, and
      // the size check keeps the start position from wrapping below zero for shorter names.
      if (real.size() < 3 || real.compare(real.size() - 3, 3, AppConst::ExtName) != 0)
        real += AppConst::ExtName;
      return real;
    }
    // Without a manager there is no manifest to ask, so no language folder is tried.
    std::string n = engine::AsciiLower(name);
    if (n.size() < 3 || n.compare(n.size() - 3, 3, AppConst::ExtName) != 0) n += AppConst::ExtName;
    return n;
  });
}

void ResourceManager::Update() {
  // Dropping a cached asset can start the countdown of its bundle, so the two cache times add up.
  // With the default values 10 and 5, a bundle used by one cached asset goes at the earliest 15
  // after that asset's last use.
  CheckAssetCacheOutTime();
  CheckBundleOutTime();
}

void ResourceManager::OnDestroy() {
  if (main == this) main = nullptr;
  dependenciesMap.clear();
  assetCaches.clear();
  // Destroy clears each record's request and tasks. A completion that still arrives then fails its
  // own tests and calls nobody.
  for (auto& [name, record] : bundleAssetLoadMap) record->Destroy();
  bundleAssetLoadMap.Clear();
  // Runs after the caches and records have been let go, so what they referred to can count as
  // unused.
  engine::AssetStore::UnloadUnusedAssets();
  engine::AssetBundle::SetNameResolver(nullptr);
  Log::Info("~ResourceManager was destroyed");
}

// ---- names and files

std::string ResourceManager::GetRealBundleName(const std::string& abName) const {
  // Tries the current language's folder, then the folder of its base language, then the plain
  // name, each with ExtName added. A name that matches none comes back in lower case and otherwise
  // unchanged, which also lets a caller pass a name that already has its extension.
  std::string name = engine::AsciiLower(abName);
  // The dependency map doubles as the list of known bundles: InitManifest enters bundles without
  // dependencies too, with an empty list.
  auto known = [&](const std::string& c) { return dependenciesMap.count(c) != 0; };
  std::string candidate =
      std::string(LuaFramework::LanguageName(AppConst::language)) + "/" + name + AppConst::ExtName;
  if (known(candidate)) return candidate;
  auto fallback = AppConst::lanBase().find(AppConst::language);
  if (fallback != AppConst::lanBase().end()) {
    candidate =
        std::string(LuaFramework::LanguageName(fallback->second)) + "/" + name + AppConst::ExtName;
    if (known(candidate)) return candidate;
  }
  candidate = name + AppConst::ExtName;
  if (known(candidate)) return candidate;
  return name;
}

// A name with a dot is stored under the file name that md5FileName gives; one without a dot is
// stored as it is. The copy in the data folder wins over the packaged one, and the packaged path
// is returned without a test that the file exists.
std::string ResourceManager::GetFileLoadPath(const std::string& fileName) const {
  std::string stored =
      fileName.find('.') != std::string::npos ? Util::md5FileName(fileName) : fileName;
  std::string data = artsLoadPath + stored;
  std::error_code ec;
  if (!artsLoadPath.empty() && std::filesystem::is_regular_file(data, ec)) return data;
  return Util::AppContentPath() + "Res/" + stored;
}

void ResourceManager::SetBundleCache(float time) {
  BUNDLE_CACHE_TIME = time;
  Log::Info("Bundle Cache Time: " + Framework::FormatNumber(time));
}

void ResourceManager::SetAssetCache(float time) {
  ASSET_MAX_CACHE_TIME = time;
  Log::Info("Asset Cache Time: " + Framework::FormatNumber(time));
}

// ---- manifest

void ResourceManager::Initialize(std::function<void()> initOK) {
  // Development mode reads no manifest and leaves artsLoadPath empty here, so dependency lists
  // stay empty and files come from the packaged folder.
  if (AppConst::DebugMode) {
    if (initOK) initOK();
    return;
  }
  // Has to be set before the manifest is read, because GetFileLoadPath looks there first.
  artsLoadPath = Util::DataPath();
  auto info = AppConst::VersionInfo;
  SetBundleCache(info ? float(info->bundleCache) : 5.0f);
  SetAssetCache(info ? float(info->assetCache) : 10.0f);
  // The manifest read is synchronous, so initOK has been called by the time Initialize returns. It
  // is called even when both names fail, and the start then goes on with an empty dependency map.
  LoadManifestSync(GetMainManifestName(), [this, initOK](bool ok) {
    if (ok) {
      if (initOK) initOK();
      return;
    }
    LoadManifestSync(engine::AsciiLower(GetMainManifestName()), [initOK](bool) {
      if (initOK) initOK();
    });
  });
}

void ResourceManager::LoadManifestSync(const std::string& fileName,
                                       std::function<void(bool)> done) {
  // The two flags ask for decryption and for a synchronous read.
  LoadBytes(
      fileName,
      [this, fileName, done](const engine::reflect::Bytes& bytes) {
        // A file that cannot be read also arrives as empty bytes, so both cases end here.
        if (bytes.data.empty()) {
          Log::Warning("没有找到AssetBundleManifest: " + fileName);
          done(false);
          return;
        }
        auto bundle = engine::AssetBundle::LoadFromMemory(bytes.data);
        if (!bundle) {
          // Bytes that are no bundle are as good as no manifest: the second name is tried.
          Log::Warning("加载AssetBundle失败:" + fileName + "    error:" + bundle.error());
          done(false);
          return;
        }
        InitManifest(*bundle.value());
        done(true);
      },
      true, false);
}

void ResourceManager::InitManifest(engine::AssetBundle& bundle) {
  size_t manifests = 0;
  for (const auto& e : bundle.file().entries())
    if (e.kind == AssetKind::Manifest) ++manifests;
  // The map is filled just when the bundle holds exactly one manifest. The entries are copied, so
  // the bundle can be unloaded right after.
  if (manifests == 1)
    if (auto m = bundle.LoadManifest()) {
      Log::Info("Bundle 数量: " + std::to_string(m->size()));
      for (const auto& entry : *m)
        dependenciesMap[entry.name] = UnlockDependency(entry.name, entry.dependencies);
    }
  bundle.Unload(false);
}

// Breaks dependencies between two bundles that name each other. If a lists b and is entered first,
// a keeps b; when b then lists a, the stored list of a already holds b, so b drops a. The order of
// the manifest thus decides which side keeps the link. Longer cycles pass through here and are cut
// in _LoadAssetBundle.
std::vector<std::string> ResourceManager::UnlockDependency(const std::string& key,
                                                           const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const std::string& d : list) {
    auto it = dependenciesMap.find(d);
    if (it != dependenciesMap.end() &&
        std::find(it->second.begin(), it->second.end(), key) != it->second.end()) {
      Log::Info("AssetBundle相互依赖:" + key + "            " + d);
      continue;
    }
    out.push_back(d);
  }
  return out;
}

// ---- bundles

std::shared_ptr<BundleAssetLoad> ResourceManager::Record(const std::string& realName) {
  // Null means that the bundle has not been requested or has been freed since. A record that
  // exists may still be loading.
  auto* r = bundleAssetLoadMap.Find(realName);
  return r ? *r : nullptr;
}

void ResourceManager::LoadBundle(const std::string& abName, std::function<void(bool)> callback) {
  // Development mode runs on loose scripts and files: a bundle that was never built counts
  // as loaded, so the start sequence goes on without one.
  if (AppConst::DebugMode && !BundleFileExists(GetRealBundleName(abName))) {
    if (callback) callback(true);
    return;
  }
  LoadAssetBundle(abName, [callback](BundleAssetLoad* r) {
    if (callback) callback(r && r->assetBundle != nullptr);
  });
}

void ResourceManager::LoadAssetBundle(const std::string& abName, BundleCall callback) {
  _LoadAssetBundle(GetRealBundleName(abName), std::move(callback));
}

// The record is made at the first request, before anything is read, and later requests for the
// same bundle share it. This is why a count can be added while the bundle is still loading.
BundleAssetLoad* ResourceManager::AddBundleLoadCall(const std::string& realName,
                                                    BundleCall callback) {
  std::shared_ptr<BundleAssetLoad> r = Record(realName);
  if (!r) {
    r = std::make_shared<BundleAssetLoad>();
    r->bundleName = realName;
    r->log = BundleLogOn();
    bundleAssetLoadMap.Put(realName, r);
  }
  if (callback) r->assetBundleLoadCall.push_back(std::move(callback));
  return r.get();
}

void ResourceManager::_LoadAssetBundle(const std::string& realName, BundleCall callback) {
  // Queued before anything is started, because a bundle that is already loaded runs its callbacks
  // inside this very call.
  AddBundleLoadCall(realName, std::move(callback));
  auto deps = dependenciesMap.find(realName);
  if (deps == dependenciesMap.end() || deps->second.empty()) {
    BeginLoadAssetBundle(realName);
    return;
  }
  // A dependency chain that comes back to a bundle whose dependencies are being requested
  // (a cycle a hostile manifest can hold) is counted as done instead of followed.
  loadingStack_.push_back(realName);
  // A copy, because dependencies that are already loaded run callbacks during the loop, and such a
  // callback could change the map.
  std::vector<std::string> list = deps->second;
  auto counter = std::make_shared<size_t>(0);
  size_t n = list.size();
  Handle<ResourceManager> self(this);
  for (const std::string& dep : list) {
    // Runs once for each dependency, perhaps at once and perhaps frames later. With three
    // dependencies the third call starts the bundle itself. A dependency that failed to load still
    // counts, so the bundle is read without it; d is null just for a link cut below.
    auto done = [self, counter, n, realName](BundleAssetLoad* d) {
      ResourceManager* rm = self.Get();
      if (!rm) return;
      if (d) d->AddBundleUseCount(realName);
      if (++*counter == n) rm->BeginLoadAssetBundle(realName);
    };
    // Take a, b and c, where a needs b, b needs c and c needs a. When the list of c is walked the
    // stack holds all three, so c takes a as done and is read first; b and then a follow.
    if (std::find(loadingStack_.begin(), loadingStack_.end(), dep) != loadingStack_.end()) {
      Log::Warning("AssetBundle相互依赖:" + realName + "            " + dep);
      done(nullptr);
      continue;
    }
    _LoadAssetBundle(dep, done);
  }
  // The stack covers this walk alone, not the reads it started. A later request for the same
  // bundle is therefore not mistaken for a cycle.
  loadingStack_.pop_back();
}

// A loaded bundle answers its waiting callbacks at once, and one being read leaves them for that
// read's completion. Without this second case two requests in a row would read the file twice.
void ResourceManager::BeginLoadAssetBundle(const std::string& realName) {
  std::shared_ptr<BundleAssetLoad> r = Record(realName);
  if (!r) return;
  if (r->assetBundle) {
    LoadEnd(r.get());
    return;
  }
  if (r->bundleRequest) return;
  StartBundleRead(r);
}

// Looks in the same two places as GetFileLoadPath, but also tests the packaged copy.
bool ResourceManager::BundleFileExists(const std::string& realName) const {
  std::string stored =
      realName.find('.') != std::string::npos ? Util::md5FileName(realName) : realName;
  std::error_code ec;
  if (!artsLoadPath.empty() && std::filesystem::is_regular_file(artsLoadPath + stored, ec))
    return true;
  return std::filesystem::is_regular_file(Util::AppContentPath() + "Res/" + stored, ec);
}

// The bundle read runs on a worker; its result is taken in the hand-off step of a later
// frame. Nothing polls while it is in flight, so thousands of reads cost no frame time.
void ResourceManager::StartBundleRead(std::shared_ptr<BundleAssetLoad> r) {
  // The same choice as GetFileLoadPath (the data folder's copy, else the packaged one),
  // made by the worker.
  const std::string& name = r->bundleName;
  std::string stored = name.find('.') != std::string::npos ? Util::md5FileName(name) : name;
  std::string packaged = Util::AppContentPath() + "Res/" + stored;
  auto request = artsLoadPath.empty()
                     ? engine::AssetBundle::LoadFromFileAsync(packaged)
                     : engine::AssetBundle::LoadFromFileAsync(artsLoadPath + stored, packaged);
  r->bundleRequest = request;
  Handle<ResourceManager> self(this);
  // The request keeps this callback, so holding the request strongly in it would keep both alive
  // forever. The record is held strongly, and that loop ends when LoadEnd or Destroy clears
  // bundleRequest.
  std::weak_ptr<engine::AssetBundleCreateRequest> weak = request;
  request->OnCompleted([self, r, weak] {
    auto req = weak.lock();
    if (!self || !req || r->bundleRequest != req) return;  // the manager or the record went
    if (req->assetBundle) {
      r->assetBundle = req->assetBundle;
    } else {
      Log::Warning("加载AssetBundle失败:" + FileUri(req->path) + "    error:" + req->error);
      // With no bundle in the record this sets the count to 0. The waiting callbacks still run
      // below and find assetBundle null.
      r->Unload(1);
    }
    if (r->log)
      Log::Info("[OnLoadAssetBundle LoadEnd]: " + r->bundleName + "  " +
                std::to_string(engine::Time::frameCount()));
    self->LoadEnd(r.get());
  });
}

// The callbacks are moved out before the first one runs, because a callback may request the same
// bundle again and add to the list being walked. Clearing bundleRequest first lets such a request
// start a new read after a failure.
void ResourceManager::LoadEnd(BundleAssetLoad* r) {
  r->bundleRequest = nullptr;
  auto calls = std::move(r->assetBundleLoadCall);
  r->assetBundleLoadCall.clear();
  for (auto& c : calls) c(r);
}

// The pointer is borrowed and stays good while the bundle is loaded. Null covers a bundle that was
// not requested, is still loading or failed.
engine::AssetBundle* ResourceManager::GetAB(const std::string& abName) {
  auto r = Record(GetRealBundleName(abName));
  return r ? r->assetBundle.get() : nullptr;
}

// The average over the bundle and its direct dependencies. A bundle at 0.5 with one dependency
// loaded and one not requested gives (0.5 + 1 + 0) / 3 = 0.5.
float ResourceManager::GetABLoadProgress(const std::string& abName) {
  std::string real = GetRealBundleName(abName);
  auto one = [this](const std::string& name) -> float {
    auto r = Record(name);
    if (!r) return 0;
    if (r->assetBundle) return 1;
    if (r->bundleRequest) return r->bundleRequest->progress();
    return 0;
  };
  float sum = one(real);
  size_t n = 0;
  if (auto d = dependenciesMap.find(real); d != dependenciesMap.end()) {
    n = d->second.size();
    for (const auto& dep : d->second) sum += one(dep);
  }
  return sum / float(n + 1);
}

void ResourceManager::AddBundleCount(const std::string& abName, bool realName,
                                     const std::string& from) {
  // Development mode keeps no counts; UnloadAsset returns early in the same way, so the two stay
  // in balance.
  if (AppConst::DebugMode) return;
  std::string name = realName ? abName : GetRealBundleName(abName);
  auto r = Record(name);
  // Counting needs an earlier request for the bundle, since this call does not create a record.
  // UnloadAsset ignores a missing record without a log line, as the bundle may already be gone.
  if (!r) {
    Log::Error("不存在BundleAssetLoad " + name + " " + from);
    return;
  }
  r->AddBundleUseCount(from);
}

void ResourceManager::UnloadAsset(const std::string& abName, bool realName, int count,
                                  const std::string& from) {
  if (AppConst::DebugMode) return;
  std::string name = realName ? abName : GetRealBundleName(abName);
  if (auto r = Record(name)) r->Unload(count, from);
}

void ResourceManager::CheckBundleOutTime() {
  // A cache time below 1 switches the freeing of unused bundles off.
  if (BUNDLE_CACHE_TIME < 1) return;
  double now = engine::Time::time();
  double& earliest = BundleAssetLoad::earliestCountdown;
  // While no countdown runs the earliest start is infinity, the difference is minus infinity and
  // the walk is skipped.
  if (now - earliest < BUNDLE_CACHE_TIME) return;  // nothing can be due yet
  std::string due;
  double next = std::numeric_limits<double>::infinity();
  // At most one bundle is freed per call, which spreads the work over frames. With a cache time of
  // 5, starts at 10 and 12 and the time at 15, the first is due and 12 becomes the next earliest
  // start. A bundle whose time is up but which still has asset loads running stays in that
  // minimum, so it is looked at again in the next frame.
  for (auto& [name, r] : bundleAssetLoadMap) {
    if (r->unloadCacheTime <= 0) continue;
    if (due.empty() && now - r->unloadCacheTime >= BUNDLE_CACHE_TIME && r->CheckBundleUnused()) {
      due = name;
      continue;
    }
    next = std::min(next, r->unloadCacheTime);
  }
  // Stored before the unload, because freeing a bundle releases its dependencies, and their new
  // countdowns may lower this value. Storing it afterwards would lose them.
  earliest = next;
  if (!due.empty()) UnloadImmediateBundle(due);
}

void ResourceManager::UnloadImmediateBundle(const std::string& name) {
  // Keeps the record alive past the Erase below. The name is used after it too, so it must not
  // refer to the key inside the map; CheckBundleOutTime passes a copy.
  std::shared_ptr<BundleAssetLoad> r = Record(name);
  if (!r) return;
  r->UnloadImmediate();
  bundleAssetLoadMap.Erase(name);
  // Each dependency loses one count and, at 0, starts a countdown of its own, so a chain of
  // bundles goes away one level after another.
  if (auto d = dependenciesMap.find(name); d != dependenciesMap.end())
    for (const auto& dep : d->second)
      if (auto dr = Record(dep)) dr->Unload(1);
}

void ResourceManager::PrintInfo() {
  std::string groups[4];
  const char* marks[3] = {"action/", "effect/", "effecttex/"};
  for (auto& [name, r] : bundleAssetLoadMap) {
    if (r->bundleUseCount <= 0) continue;
    // Group 3 takes the names without a mark. For the others the first mark found decides, so a
    // name with both action/ and effect/ goes to the first group.
    int g = 3;
    for (int i = 0; i < 3; ++i)
      if (name.find(marks[i]) != std::string::npos) {
        g = i;
        break;
      }
    if (!groups[g].empty()) groups[g] += "\n";
    groups[g] += r->ToString();
  }
  for (const std::string& g : groups)
    if (!g.empty()) Log::Info(g);
}

// ---- raw files and scenes

void ResourceManager::LoadBytes(const std::string& name,
                                std::function<void(const engine::reflect::Bytes&)> func,
                                bool needDecrypt, bool isAsync) {
  std::string path = GetFileLoadPath(name);
  if (isAsync) {
    StartRoutine(OnLoadBytes(path, std::move(func), needDecrypt), "LoadBytes");
    return;
  }
  // The synchronous read blocks the main thread and calls func before LoadBytes returns. On
  // failure func gets empty bytes, the same as for an empty file.
  FileRead read;
  ReadWhole(path, read);
  engine::reflect::Bytes out;
  if (!read.error.empty()) {
    Log::Info("访问文件失败:" + FileUri(path) + "    error:" + read.error);
  } else {
    out.data = std::move(read.bytes);
    if (needDecrypt && ResEncryptionOn()) Util::EncryptionOrDecryption(out.data);
  }
  if (func) func(out);
}

engine::Routine ResourceManager::OnLoadBytes(
    std::string path, std::function<void(const engine::reflect::Bytes&)> func, bool needDecrypt) {
  // The worker fills an object of its own, and a main-thread step moves the contents into this
  // one. The two threads thus do not touch the same strings. The path and func are passed by
  // value, because the routine outlives the call that started it.
  auto read = std::make_shared<FileRead>();
  engine::AssetWorker::Run([path, read] {
    auto result = std::make_shared<FileRead>();
    ReadWhole(path, *result);
    engine::MainThreadQueue::Post([read, result] {
      read->bytes = std::move(result->bytes);
      read->error = std::move(result->error);
      read->done = true;
    });
  });
  // Predicates inside co_await capture plain pointers only: g++ 12 destroys such a closure
  // twice, which a captured shared_ptr does not survive. The frame's locals keep it alive.
  FileRead* pending = read.get();
  co_await engine::Until([pending] { return pending->done; });
  engine::reflect::Bytes out;
  if (!read->error.empty()) {
    Log::Info("访问文件失败:" + FileUri(path) + "    error:" + read->error);
  } else {
    out.data = std::move(read->bytes);
    if (needDecrypt && ResEncryptionOn()) Util::EncryptionOrDecryption(out.data);
  }
  if (func) func(out);
}

void ResourceManager::LoadScene(const std::string& sceneName, std::function<void(float)> onProgress,
                                bool isReload) {
  // The scene that is already active counts as loaded, unless the caller asks for a reload.
  if (!isReload && engine::SceneManager::GetActiveScene().name() == sceneName) {
    if (onProgress) onProgress(1);
    return;
  }
  // Tested now and again when the bundle has arrived, because another scene load may have begun in
  // between. It uses this directly, so the later call has to come after the test that the manager
  // still lives.
  auto busy = [this, sceneName] {
    if (sceneLoadingName.empty() && !sceneLoadingasync) return false;
    Log::Error(Replace(Replace("加载场景{0}失败,场景{1}正在加载中!!!", "{0}", sceneName), "{1}",
                       sceneLoadingName));
    return true;
  };
  if (busy()) return;
  if (AppConst::DebugMode) {
    auto op = engine::SceneManager::LoadSceneAsync(sceneName);
    if (!op) return;
    // The operation and the callback are passed as arguments because a coroutine copies its
    // parameters into its frame. Captures would stay in the temporary lambda, which is gone once
    // this statement ends.
    StartRoutine(
        [](std::shared_ptr<engine::SceneLoadOperation> op,
           std::function<void(float)> onProgress) -> engine::Routine {
          engine::SceneLoadOperation* pending = op.get();
          co_await engine::Until([pending] { return pending->isDone; });
          if (onProgress) onProgress(1);
        }(op, onProgress),
        "LoadScene");
    return;
  }
  Handle<ResourceManager> self(this);
  LoadAssetBundle(sceneName, [self, sceneName, onProgress, busy](BundleAssetLoad*) {
    ResourceManager* rm = self.Get();
    if (!rm || busy()) return;
    // Both fields have to be set before the routine starts: they mark the manager as busy, and the
    // routine takes its operation from them.
    rm->sceneLoadingName = sceneName;
    rm->sceneLoadingasync = engine::SceneManager::LoadSceneAsync(sceneName);
    rm->StartRoutine(rm->OnSceneProgress(onProgress), "OnSceneProgress");
  });
}

engine::Routine ResourceManager::OnSceneProgress(std::function<void(float)> onProgress) {
  auto op = sceneLoadingasync;
  // A null operation skips the loop, so the busy state is still cleared below.
  while (op && !op->isDone) {
    co_await engine::EndOfFrame();
    // The load can finish during the wait; this keeps a finished one from being reported as 0.99.
    if (op->isDone) break;
    // The value 1 is kept for the last call, after the state has been cleared, so a receiver can
    // take 1 as finished.
    if (onProgress) onProgress(op->progress >= 1 ? 0.99f : op->progress);
    co_await engine::NextFrame();
  }
  // Needs the name that the next line clears. The final callback comes after both fields are
  // reset, so it can start another scene load.
  UnloadAsset(sceneLoadingName);
  sceneLoadingName.clear();
  sceneLoadingasync = nullptr;
  if (onProgress) onProgress(1);
}

// ---- assets

std::string ResourceManager::GetAssetName(const std::string& assetName) {
  // Keeps what follows the last slash: "icons/gold" gives "gold". Cache keys and task keys are
  // built from this short form, so requests with different folders in front meet in one entry.
  size_t slash = assetName.rfind('/');
  return slash == std::string::npos ? assetName : assetName.substr(slash + 1);
}

engine::Asset* ResourceManager::GetCacheAsset(AssetKind kind, const std::string& bundleName,
                                              const std::string& assetName) {
  for (auto& [k, entries] : assetCaches) {
    if (k != kind) continue;
    // The key is the real bundle name, "&" and the short asset name. The kind is kept outside the
    // key, so a sprite and a texture of the same name have separate entries.
    AssetCache* c = entries.Find(GetRealBundleName(bundleName) + "&" + GetAssetName(assetName));
    if (!c) return nullptr;
    // A hit renews the entry's time and so postpones its expiry. The handle may still give null if
    // the asset has been destroyed, and LoadKind then loads it again.
    c->time = engine::Time::time();
    return c->asset.Get();
  }
  return nullptr;
}

// Expects the real bundle name and the short asset name, since GetCacheAsset resolves both before
// it looks. An unresolved name would be stored under a key that is not found.
void ResourceManager::CacheAsset(AssetKind kind, const std::string& bundleName,
                                 const std::string& assetName, engine::Asset* asset) {
  Framework::OrderedMap<AssetCache>* entries = nullptr;
  for (auto& [k, m] : assetCaches)
    if (k == kind) entries = &m;
  if (!entries)
    entries = &assetCaches.emplace_back(kind, Framework::OrderedMap<AssetCache>{}).second;
  double now = engine::Time::time();
  entries->Put(bundleName + "&" + assetName, AssetCache{asset, now, bundleName});
  assetCacheEarliest_ = std::min(assetCacheEarliest_, now);
  // The entry holds one count on its bundle, which CheckAssetCacheOutTime gives back when the
  // entry expires.
  AddBundleCount(bundleName, true);
}

void ResourceManager::CheckAssetCacheOutTime() {
  double now = engine::Time::time();
  // Entry times only grow, so while the earliest one seen is not due, none is.
  if (now - assetCacheEarliest_ < ASSET_MAX_CACHE_TIME) return;
  double next = std::numeric_limits<double>::infinity();
  bool dropped = false;
  for (auto& [kind, entries] : assetCaches)
    for (auto it = entries.begin(); it != entries.end();) {
      // One entry at most is dropped per call. With a cache time of 10, entry times 3, 4 and 9 and
      // the time at 14, the first goes and 4 becomes the next earliest time. The following frame
      // drops that one, and then nothing is walked until 19.
      if (!dropped && now - it->second.time >= ASSET_MAX_CACHE_TIME) {
        // Copied before the entry is erased, because the release below still needs the name.
        std::string bundle = it->second.bundleName;
        it = entries.Erase(it);
        dropped = true;
        UnloadAsset(bundle, true, 1);
        continue;
      }
      next = std::min(next, it->second.time);
      ++it;
    }
  assetCacheEarliest_ = next;
}

void ResourceManager::LoadAsset(AssetKind kind, const std::string& assetName, BundleAssetLoad* load,
                                AssetCall callback) {
  if (!load || !load->assetBundle) {
    if (callback) callback(nullptr);
    return;
  }
  std::string shortName = GetAssetName(assetName);
  if (!load->assetTasks)
    load->assetTasks = std::make_unique<std::map<std::string, std::shared_ptr<AssetTask>>>();
  // A second request for an asset that is still loading joins the running task, so one load serves
  // all its callbacks.
  if (auto it = load->assetTasks->find(shortName); it != load->assetTasks->end()) {
    if (callback) it->second->endLoad.push_back(std::move(callback));
    return;
  }
  auto task = std::make_shared<AssetTask>();
  task->assetName = shortName;
  task->type = kind;
  if (callback) task->endLoad.push_back(std::move(callback));
  (*load->assetTasks)[shortName] = task;
  // The caller has a plain pointer to the record; looking it up by name gives the shared one,
  // which the completion keeps.
  StartAssetLoad(Record(load->bundleName), task);
}

void ResourceManager::StartAssetLoad(std::shared_ptr<BundleAssetLoad> r,
                                     std::shared_ptr<AssetTask> task) {
  if (!r || !r->assetBundle) return;
  if (r->log) Log::Info("---- [OnLoadAsset] bundleName: " + r->bundleName);
  task->request = r->assetBundle->LoadAssetAsync(task->assetName, task->type);
  Handle<ResourceManager> self(this);
  std::weak_ptr<engine::AssetBundleRequest> weak = task->request;
  // The task owns the request and the request this callback: holding the task weakly lets a
  // load still in flight when the records are destroyed go with them.
  std::weak_ptr<AssetTask> weakTask = task;
  task->request->OnCompleted([self, r, weakTask, weak] {
    auto req = weak.lock();
    auto task = weakTask.lock();
    if (!self || !req || !task) return;
    engine::Asset* asset = req->asset();
    if (!asset)
      Log::Warning("加载资源失败: " + r->bundleName + "    " + task->assetName);
    else if (self->ASSET_MAX_CACHE_TIME > 0)
      self->CacheAsset(task->type, r->bundleName, task->assetName, asset);
    // The task leaves the map before the callbacks run. A callback that asks for the same asset
    // then starts a new task or hits the cache, instead of joining a list that has already been
    // taken. The comparison makes sure that the entry removed is this very task.
    if (r->assetTasks) {
      auto it = r->assetTasks->find(task->assetName);
      if (it != r->assetTasks->end() && it->second == task) r->assetTasks->erase(it);
    }
    // A callback may destroy the asset. The handle then gives null to the ones after it instead of
    // a dangling pointer.
    engine::Handle<engine::Asset> held(asset);
    auto calls = std::move(task->endLoad);
    // Lets go of the request whose completion is running; the local req keeps it alive until the
    // end.
    task->request = nullptr;
    task->endLoad.clear();
    task->assetName.clear();
    for (auto& c : calls) c(held.Get());
  });
}

// A cached asset calls back before this returns, while a miss usually calls back in a later frame,
// so callers must cope with both. The callback is called without a test on a hit and so must not
// be empty; the callers here pass a lambda that wraps their own.
void ResourceManager::LoadKind(AssetKind kind, const std::string& abName,
                               const std::string& assetName, AssetCall callback) {
  if (engine::Asset* cached = GetCacheAsset(kind, abName, assetName)) {
    callback(cached);
    return;
  }
  Handle<ResourceManager> self(this);
  LoadAssetBundle(abName, [self, kind, assetName, callback](BundleAssetLoad* r) {
    if (ResourceManager* rm = self.Get()) rm->LoadAsset(kind, assetName, r, callback);
  });
}

void ResourceManager::LoadPrefab(const std::string& abName, const std::string& assetName,
                                 std::function<void(engine::Prefab*)> func) {
  // Tested up front, because the lambda below is never empty itself and would fail much later,
  // when the load completes.
  if (!func) throw std::runtime_error("ResourceManager.LoadPrefab: func is required");
  LoadKind(AssetKind::Template, abName, assetName,
           [func](engine::Asset* a) { func(dynamic_cast<engine::Prefab*>(a)); });
}

void ResourceManager::CreateGameObject(const std::string& abName, const std::string& assetName,
                                       engine::Transform* parent, bool inWorldSpace,
                                       std::function<void(engine::GameObject*)> callback) {
  if (!callback) throw std::runtime_error("ResourceManager.CreateGameObject: callback is required");
  // The parent can be destroyed while the template loads; the handle then gives null and the copy
  // is made without a parent.
  engine::Handle<engine::Transform> parentHandle(parent);
  LoadPrefab(abName, assetName, [abName, parentHandle, inWorldSpace, callback](engine::Prefab* p) {
    engine::GameObject* copy = nullptr;
    if (p) {
      copy = p->Instantiate(parentHandle.Get(), inWorldSpace);
      // The copy takes a count of its own, so the bundle stays loaded while the copy lives, even
      // after the cached template has expired.
      if (copy) BundleObj::Add(copy, abName);
    }
    callback(copy);
  });
}

// Works at once and touches no bundle, so the object gets no BundleObj. A missing or unreadable
// template throws, unlike CreateGameObject, which hands its callback null.
engine::GameObject* ResourceManager::CreateGObjWithRes(const std::string& path,
                                                       engine::Transform* parent,
                                                       bool inWorldSpace) {
  auto text = engine::Resources::LoadText(path + ".prefab");
  if (!text) throw std::runtime_error("CreateGObjWithRes: no built-in template '" + path + "'");
  engine::Prefab p;
  p.SetName(path);
  p.layout = std::move(*text);
  engine::GameObject* go = p.Instantiate(parent, inWorldSpace);
  if (!go)
    throw std::runtime_error("CreateGObjWithRes: the template '" + path + "' cannot be read");
  return go;
}

void ResourceManager::LoadRawImage(const std::string& abName, const std::string& assetName,
                                   std::function<void(engine::Texture2D*)> callback) {
  LoadKind(AssetKind::Texture, abName, assetName, [callback](engine::Asset* a) {
    // An asset of another type becomes null through the cast, so callback sees the same as for a
    // failed load.
    if (callback) callback(dynamic_cast<engine::Texture2D*>(a));
  });
}

void ResourceManager::LoadAudioClip(const std::string& abName, const std::string& assetName,
                                    std::function<void(engine::AudioClip*)> func) {
  if (!func) throw std::runtime_error("ResourceManager.LoadAudioClip: func is required");
  LoadKind(AssetKind::Audio, abName, assetName,
           [func](engine::Asset* a) { func(dynamic_cast<engine::AudioClip*>(a)); });
}

namespace {

// The common tail of the widget setters: drop the result if the widget went, else apply,
// record the bundle on the widget's object, show it again and call back.
template <class W, class A, class Set>
std::function<void(engine::Asset*)> ApplyTo(W* widget, bool hidden, std::string abName,
                                            std::function<void(A*)> callback, Set set) {
  engine::Handle<W> h(widget);
  return [h, hidden, abName, callback, set](engine::Asset* a) {
    W* w = h.Get();
    // With the widget gone the callback is not called either.
    if (!w) return;
    A* asset = dynamic_cast<A*>(a);
    if (asset) {
      set(w, asset);
      // Moves the object's count from the bundle shown before to this one. When the load failed,
      // the old content and its count stay.
      BundleObj::Add(w->gameObject(), abName);
    }
    // Shows the widget again just if the setter hid it, also after a failed load. The callback
    // comes last, because it may destroy the widget.
    if (hidden) w->SetEnabled(true);
    if (callback) callback(asset);
  };
}

}  // namespace

void ResourceManager::SetImage(engine::Image* image, const std::string& abName,
                               const std::string& assetName,
                               std::function<void(engine::Sprite*)> callback) {
  if (!image || image->IsDestroyPending()) return;
  // An image is hidden even when it already shows a sprite, so the old one is not seen during the
  // load. One that was disabled before stays disabled. A second call during the load finds it
  // disabled and leaves showing it again to the first.
  bool hidden = image->enabled();
  if (hidden) image->SetEnabled(false);
  LoadKind(AssetKind::Sprite, abName, assetName,
           ApplyTo<engine::Image, engine::Sprite>(
               image, hidden, abName, callback,
               [](engine::Image* w, engine::Sprite* s) { w->SetSprite(s); }));
}

void ResourceManager::SetSpriteRender(engine::SpriteRenderer* render, const std::string& abName,
                                      const std::string& assetName,
                                      std::function<void(engine::Sprite*)> callback) {
  if (!render || render->IsDestroyPending()) return;
  // Hides the renderer just while it has nothing to draw; one with a sprite keeps showing it until
  // the new one arrives.
  bool hidden = render->enabled() && !render->sprite();
  if (hidden) render->SetEnabled(false);
  LoadKind(AssetKind::Sprite, abName, assetName,
           ApplyTo<engine::SpriteRenderer, engine::Sprite>(
               render, hidden, abName, callback,
               [](engine::SpriteRenderer* w, engine::Sprite* s) { w->SetSprite(s); }));
}

void ResourceManager::SetRawImage(engine::RawImage* rawImage, const std::string& abName,
                                  const std::string& assetName,
                                  std::function<void(engine::Texture2D*)> callback) {
  if (!rawImage || rawImage->IsDestroyPending()) return;
  // The same rule as for the sprite renderer: an empty widget is hidden, and a filled one keeps
  // its old texture during the load.
  bool hidden = rawImage->enabled() && !rawImage->texture();
  if (hidden) rawImage->SetEnabled(false);
  LoadKind(AssetKind::Texture, abName, assetName,
           ApplyTo<engine::RawImage, engine::Texture2D>(
               rawImage, hidden, abName, callback,
               [](engine::RawImage* w, engine::Texture2D* t) { w->SetTexture(t); }));
}

void ResourceManager::SetNetRawImage(engine::RawImage* rawImage, const std::string& url) {
  if (!rawImage || rawImage->IsDestroyPending()) return;
  // A file is read on a worker; http and https go through the engine's HTTP client.
  if (url.rfind("file://", 0) == 0)
    StartRoutine(OnFileTexture(rawImage, url), "SetNetRawImage");
  else
    StartRoutine(OnNetTexture(rawImage, url), "SetNetRawImage");
}

engine::Routine ResourceManager::OnFileTexture(engine::Handle<engine::RawImage> rawImage,
                                               std::string url) {
  struct Download {
    bool done = false;
    std::string error;
    std::shared_ptr<engine::Result<engine::Texture2D::Decoded>> image;
  };
  auto d = std::make_shared<Download>();
  const std::string path = url.substr(7);
  engine::AssetWorker::Run([path, d] {
    auto result = std::make_shared<Download>();
    // Reading and decoding both happen on the worker, so the main thread is left with building the
    // texture. Either error or image is set; a picture that cannot be decoded is an image holding
    // a failed result.
    FileRead read;
    ReadWhole(path, read);
    if (!read.error.empty())
      result->error = read.error;
    else
      result->image = std::make_shared<engine::Result<engine::Texture2D::Decoded>>(
          engine::Texture2D::Decode(read.bytes));
    engine::MainThreadQueue::Post([d, result] {
      d->error = result->error;
      d->image = result->image;
      d->done = true;
    });
  });
  Download* pending = d.get();
  co_await engine::Until([pending] { return pending->done; });
  if (!d->error.empty()) {
    Log::Info(d->error);
    co_return;
  }
  // The widget is looked up after the wait, since it may have been destroyed meanwhile. In that
  // case, or when decoding failed, nothing is changed or logged.
  engine::RawImage* w = rawImage.Get();
  if (!w || !d->image || !*d->image) co_return;
  auto tex = std::make_unique<engine::Texture2D>();
  tex->SetName(url);
  tex->width = d->image->value().width;
  tex->height = d->image->value().height;
  tex->pixels = std::move(d->image->value().pixels);
  w->SetTexture(engine::AssetStore::Add(std::move(tex), nullptr));
}

engine::Routine ResourceManager::OnNetTexture(engine::Handle<engine::RawImage> rawImage,
                                              std::string url) {
  // The request decodes the image once its body is in; a URL of another scheme fails as a
  // connection error with the client's reason.
  std::unique_ptr<engine::net::HttpRequest> request = engine::net::HttpRequest::GetTexture(url);
  request->Send();
  co_await request->Done();
  const engine::net::HttpResult result = request->result();
  // A failed download is just logged: the widget keeps what it shows, and the scripts are not
  // told.
  if (result == engine::net::HttpResult::ConnectionError ||
      result == engine::net::HttpResult::ProtocolError) {
    Log::Info(request->error());
    co_return;
  }
  engine::RawImage* w = rawImage.Get();
  std::unique_ptr<engine::Texture2D> tex = request->TakeTexture();
  if (!w || !tex) co_return;
  tex->SetName(url);
  // The store takes over the texture, and the widget gets what Add returns. No cache entry and no
  // bundle count is made for it.
  w->SetTexture(engine::AssetStore::Add(std::move(tex), nullptr));
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<ResourceManager>("ResourceManager")
      .Doc("Loads bundles with their dependencies, counts their users and loads assets out of them")
      .StaticProperty(
          "main", [] { return ResourceManager::main.Get(); },
          [](ResourceManager* m) { ResourceManager::main = m; })
      .Doc("The live resource manager, for code that is not a manager")
      .Method("Initialize", &ResourceManager::Initialize, {"initOK"})
      .Doc("Reads the bundle manifest and the cache times, then calls initOK")
      .Method("LoadBundle", &ResourceManager::LoadBundle, {"abName", "callback"})
      .Doc("Loads a bundle and its dependencies; callback gets whether it loaded")
      .InstanceMethod("GetAB",
                      [](ResourceManager& rm, const std::string& abName) {
                        // Scripts get a shared pointer instead of the borrowed one. Null has to be
                        // sorted out first, since shared_from_this needs a real object.
                        engine::AssetBundle* b = rm.GetAB(abName);
                        return b ? b->shared_from_this() : std::shared_ptr<engine::AssetBundle>();
                      },
                      {"abName"})
      .Doc("The loaded bundle for abName (language and extension resolved), nil when none is")
      .Method("GetABLoadProgress", &ResourceManager::GetABLoadProgress, {"abName"})
      .Doc("Load progress from 0 to 1 of a bundle together with its dependencies")
      .Method("AddBundleCount", &ResourceManager::AddBundleCount,
              {"abName", {"realName", false}, {"from", ""}})
      .Doc("Adds one reference to a requested bundle; realName skips name resolution")
      .Method("UnloadAsset", &ResourceManager::UnloadAsset,
              {"abName", {"realName", false}, {"count", 1}, {"from", ""}})
      .ReachesScripts()
      .Doc("Releases count references on a bundle; it is unloaded once unused for a while")
      .Method("LoadBytes", &ResourceManager::LoadBytes,
              {"name", "func", {"needDecrypt", false}, {"isAsync", false}})
      .Doc("Reads a content file and hands its bytes to func (empty when it cannot be read)")
      .Method("LoadScene", &ResourceManager::LoadScene,
              {"sceneName", {"onProgress", nullptr}, {"isReload", false}})
      .Doc("Loads the scene shipped in the bundle of that name, reporting progress up to 1")
      .Method("PrintInfo", &ResourceManager::PrintInfo)
      .Doc("Logs the bundles in use with their use counts, grouped by kind")
      .Method("LoadPrefab", &ResourceManager::LoadPrefab, {"abName", "assetName", "func"})
      .Doc("Loads an object template out of a bundle and hands it to func")
      .Method("CreateGameObject", &ResourceManager::CreateGameObject,
              {"abName", "assetName", "parent", "inWorldSpace", "callback"})
      .Doc("Loads a template and hands callback a copy placed under parent, holding its bundle")
      .Method("CreateGObjWithRes", &ResourceManager::CreateGObjWithRes,
              {"path", "parent", "inWorldSpace"})
      .ReachesScripts()
      .Doc("A copy, under parent, of a template from the built-in resources at path")
      .Method("LoadRawImage", &ResourceManager::LoadRawImage, {"abName", "assetName", "callback"})
      .Doc("Loads a texture out of a bundle and hands it to callback")
      .Method("SetImage", &ResourceManager::SetImage,
              {"image", "abName", "assetName", {"callback", nullptr}})
      .Doc("Puts a sprite from a bundle into an image widget, then calls callback with it")
      .Method("SetSpriteRender", &ResourceManager::SetSpriteRender,
              {"render", "abName", "assetName", {"callback", nullptr}})
      .Doc("Puts a sprite from a bundle into a 2D sprite renderer, then calls callback with it")
      .Method("SetRawImage", &ResourceManager::SetRawImage,
              {"rawImage", "abName", "assetName", {"callback", nullptr}})
      .Doc("Puts a texture from a bundle into a raw image widget, then calls callback with it")
      .Method("SetNetRawImage", &ResourceManager::SetNetRawImage, {"rawImage", "url"})
      .ReachesScripts()
      .Doc("Downloads a texture from url into a raw image widget, without cache or bundle")
      .Method("LoadConfig", &ResourceManager::LoadConfig, {"name"})
      .ReachesScripts()
      .Doc("A placeholder that reads nothing and returns nothing");
}
