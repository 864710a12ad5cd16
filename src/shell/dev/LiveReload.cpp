/*
 * Builds a content source into a scratch app folder, finds which bundle files each later build
 * rewrote, and applies the differences to the running game. Prepare makes the folders and the
 * first build; Start, called after it, records that build in built_ and adds the frame step. Step
 * waits for edits to settle and then calls RebuildAndReload, which refreshes assets first, then
 * runs changed scripts again, then replaces the copies of changed layouts. Failures are shown in
 * an overlay, which the next pass without errors hides.
 */
#include "shell/dev/LiveReload.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptReload.h"
#include "engine/object/GameObject.h"
#include "engine/object/Handle.h"
#include "engine/object/Transform.h"
#include "engine/object/World.h"
#include "engine/reflect/Convert.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/FolderWatch.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "shell/content/BundleCommands.h"
#include "shell/content/ContentFiles.h"
#include "shell/content/Project.h"
#include "shell/core/Facade.h"
#include "shell/script/BytesBundleConfig.h"
#include "shell/script/LuaManager.h"
#include "shell/settings/AppSettings.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/JsonRecord.h"
#include "shell/util/Util.h"

namespace fs = std::filesystem;
namespace Log = engine::Log;

namespace {

// Seconds on a steady clock, so a change of the system time cannot stretch or cut the quiet time.
// The watcher's calls all take readings of this clock.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A built file as it stands: a rewrite goes through a new file renamed over the name, so a
// changed file has a new inode (and a new modification time).
struct Stamp {
  ino_t inode = 0;
  int64_t mtime = 0;
  bool operator==(const Stamp&) const = default;
};

// Regular files directly in dir, by path. A folder that cannot be opened gives an empty map, and
// an entry that cannot be examined is left out.
std::map<fs::path, Stamp> Stamps(const fs::path& dir) {
  std::map<fs::path, Stamp> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (::stat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      out[it->path()] =
          Stamp{st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return out;
}

// Null while there is no LuaManager or it has no Lua state. Asked for at each reload, since a
// restarted game may have a new one.
engine::lua::LuaState* LiveMachine() {
  auto* facade = LuaFramework::AppFacade::Instance();
  auto* lm = facade ? facade->GetManager<LuaFramework::LuaManager>("LuaManager") : nullptr;
  return lm && lm->lua ? lm->lua.get() : nullptr;
}

// One record for the whole process: Prepare fills it, and each build and the bundle file names in
// a reload read it.
LuaFramework::AppSettings& Settings() {
  static LuaFramework::AppSettings s;
  return s;
}

fs::path ResFolder(const fs::path& app) { return app / "StreamingAssets" / "Res"; }

// Builds source into the app's packaged content folder; the findings on failure.
engine::Result<void> Build(const fs::path& source, const fs::path& app) {
  // The build's ordinary output is dropped; only its error text reaches the caller, and only on
  // failure.
  std::ostringstream out, err;
  const fs::path resources = app / "Resources";
  int rc =
      RunBuildCommand({source.string(), ResFolder(app).string()}, Settings(), out, err, &resources);
  if (rc != 0) return engine::Result<void>::Fail(err.str());
  return {};
}

}  // namespace

engine::Result<std::unique_ptr<LiveReload>> LiveReload::Prepare(
    const fs::path& source, const std::optional<fs::path>& templateDir) {
  using R = engine::Result<std::unique_ptr<LiveReload>>;
  auto project = FindProject(source);
  if (!project) return R::Fail(project.error());
  std::error_code ec;
  fs::path src = fs::absolute(source, ec);
  // Given the project's root, the content folder is built instead. equivalent compares the folders
  // themselves, so another spelling of the root or a link to it matches too. Any other folder is
  // taken as given.
  if (*project && fs::equivalent((*project)->root, src, ec)) src = (*project)->content;
  if (!fs::is_directory(src, ec)) return R::Fail("--dev: no content folder at " + src.string());
  fs::path tmpl;
  if (templateDir)
    tmpl = *templateDir;
  else if (*project)
    tmpl = (*project)->app;
  else
    return R::Fail("--dev: " + src.string() +
                   " is in no project made by `gameshell-content new`: pass --template DIR, "
                   "the app folder (gameshell.json and Resources/) to run it with");
  if (!fs::is_regular_file(tmpl / "gameshell.json", ec))
    return R::Fail("--dev: no gameshell.json in the app template " + tmpl.string());

  // From here on a failing return destroys r, and its Scratch removes the folders made so far.
  std::unique_ptr<LiveReload> r(new LiveReload);
  r->source_ = src;
  r->template_ = tmpl;
  r->scratch_ = std::make_unique<Scratch>("gameshell-dev");
  const fs::path app = r->appDir();
  fs::create_directories(ResFolder(app), ec);
  fs::create_directories(r->dataDir(), ec);
  fs::copy_file(tmpl / "gameshell.json", app / "gameshell.json", ec);
  if (!ec && fs::is_directory(tmpl / "Resources"))
    fs::copy(tmpl / "Resources", app / "Resources", fs::copy_options::recursive, ec);
  if (ec) return R::Fail("--dev: cannot copy the app template: " + ec.message());
  // Loaded from the copy, so the copying above has to come first.
  auto settings = LuaFramework::AppSettings::Load(app.string());
  if (!settings) return R::Fail("--dev: " + settings.error());
  // Must be set before the first Build below, which reads this record.
  Settings() = settings.value();
  LuaFramework::AppSettings::Apply(Settings());  // the record's defaults follow the app's

  // The source's version record, as packaged content that needs no extraction and takes no
  // update: what runs is what the source holds.
  std::shared_ptr<VersionSpace::VersionConfig> config =
      std::make_shared<VersionSpace::VersionConfig>();
  // A source without this file keeps the record's default values; one that is there but does not
  // parse ends the run.
  if (auto text = engine::ReadFileBytes(src / "VersionConfig.json")) {
    auto parsed = LuaFramework::ParseJsonRecord(
        engine::reflect::TypeOf<VersionSpace::VersionConfig>(), *text);
    if (!parsed) return R::Fail("--dev: VersionConfig.json: " + parsed.error());
    config = std::static_pointer_cast<VersionSpace::VersionConfig>(parsed.value());
  }
  config->needUnpack = false;
  config->ignoreVersionCheck = true;
  if (!WriteAll(app / "StreamingAssets" / "VersionConfig.bytes",
                LuaFramework::WriteJsonRecord(
                    engine::reflect::TypeOf<VersionSpace::VersionConfig>(), config.get())))
    return R::Fail("--dev: cannot write into " + app.string());
  Log::Info("live reload: building into " + app.string());
  if (auto built = Build(src, app); !built)
    return R::Fail("--dev: the content does not build:\n" + built.error());
  return r;
}

// The frame step holds this object's pointer, so it has to be removed before the members go.
// system_ stays -1 when Start never got as far as adding it.
LiveReload::~LiveReload() {
  if (system_ >= 0 && engine::FrameLoop::HasSystem(system_))
    engine::FrameLoop::RemoveSystem(system_);
  engine::Prefab::TrackCopies(false);
}

fs::path LiveReload::appDir() const { return scratch_->path() / "app"; }
fs::path LiveReload::dataDir() const { return scratch_->path() / "data"; }

engine::Result<void> LiveReload::Start() {
  // The first build is the baseline for the first reload's comparison. Files that do not parse as
  // bundles are passed over.
  for (const auto& [path, stamp] : Stamps(ResFolder(appDir())))
    if (auto bytes = engine::ReadFileBytes(path))
      if (auto file = engine::BundleFile::Parse(std::move(*bytes)))
        built_.insert_or_assign(file->name(), std::move(*file));
  auto watch = engine::FolderWatch::Open(source_);
  if (!watch) return engine::Result<void>::Fail("--dev: " + watch.error());
  watch_ = std::move(watch.value());
  // Edits wake a waiting frame, so a change is seen within the quiet time, not a frame later.
  engine::FrameLoop::WatchArrivals(watch_->fd());
  // The reload's CopiesOf relies on this tracking to find the panels to replace; the destructor
  // turns it off.
  engine::Prefab::TrackCopies(true);
  system_ =
      engine::FrameLoop::AddSystem(engine::FramePhase::HandOff, "live reload", [this] { Step(); });
  Log::Info("live reload: watching " + source_.string() + " (" + std::to_string(watch_->folders()) +
            " folders)");
  return {};
}

// Does nothing without pending changes, asks for an early wake while they are still settling, and
// rebuilds once they have settled.
void LiveReload::Step() {
  const double now = Now();
  // Drained before pending() is asked, so edits that have just arrived count in this frame.
  watch_->Drain(now);
  if (!watch_->pending()) return;
  if (watch_->TakeSettled(now, kQuietSeconds).empty()) {
    // The frame that finds the changes settled begins when the quiet time ends, not at the
    // next regular start: a waiting loop would otherwise add up to a frame period.
    const double left = watch_->SettlesAt(kQuietSeconds) - now;
    // Only the remaining time is carried over, because the frame clock need not share Now()'s
    // origin. If the changes settle at 10.08 and now is 10.03, the loop is woken 0.05 s from its
    // own current time.
    engine::FrameLoop::WakeAt(engine::FrameLoop::clock().Now() + left);
    return;
  }
  RebuildAndReload();
}

bool LiveReload::RebuildAndReload() {
  const double started = Now();
  const fs::path res = ResFolder(appDir());
  // Taken before the build, so that the files it rewrites stand out afterwards.
  const std::map<fs::path, Stamp> before = Stamps(res);
  // A failed build returns before built_ or the game's assets are touched.
  if (auto built = Build(source_, appDir()); !built) {
    ShowError("the build failed; the game runs the version before:\n" + built.error());
    return false;
  }
  // What each rewritten bundle file holds differently from its last build.
  std::set<std::pair<std::string, std::string>> texts;         // bundle, asset
  std::vector<std::pair<std::string, std::string>> templates;  // bundle, asset
  size_t images = 0;
  for (const auto& [path, stamp] : Stamps(res)) {
    auto was = before.find(path);
    // A file with no earlier stamp counts as changed. A file that disappeared is not visited, so
    // its entry in built_ stays.
    if (was != before.end() && was->second == stamp) continue;
    auto bytes = engine::ReadFileBytes(path);
    if (!bytes) continue;
    auto file = engine::BundleFile::Parse(std::move(*bytes));
    if (!file) continue;  // the manifest, stored transformed
    const std::string name = file->name();
    auto last = built_.find(name);
    // The game's assets of the bundle take it, loaded or left in use by an unloaded copy;
    // a bundle it never loaded is read afresh when it asks.
    auto changes =
        engine::AssetBundle::Refresh(last == built_.end() ? nullptr : &last->second, *file);
    // Stored only after Refresh, which needs both versions: last points into built_, and this
    // assignment overwrites what it points to.
    built_.insert_or_assign(name, std::move(*file));
    // Texts and templates are kept by name for the steps below; for textures and sprites the
    // number is enough, since Refresh has already handled them.
    for (const auto& [kind, asset] : changes) {
      if (kind == engine::AssetKind::Text) texts.emplace(name, asset);
      if (kind == engine::AssetKind::Template) templates.emplace_back(name, asset);
      if (kind == engine::AssetKind::Texture || kind == engine::AssetKind::Sprite) ++images;
    }
  }

  std::vector<std::string> errors;
  size_t scripts = 0, panels = 0;
  // Scripts go before layouts, so that OnLayoutReload runs with the new code when it fills a new
  // panel.
  if (engine::lua::LuaState* lua = LiveMachine()) {
    // Copied: a reloaded script may load others.
    const std::vector<std::string> loaded = lua->scriptsLoaded();
    for (const std::string& script : loaded) {
      // Script names use slashes where asset names use underscores: "ui/start/main" is looked up
      // as "ui_start_main". The bundle name is worked out from the script name, so both halves of
      // the pair must match an entry in texts.
      std::string asset = script;
      std::replace(asset.begin(), asset.end(), '/', '_');
      const std::string bundle = LuaFramework::BytesBundleConfig::GetBunndleName(script) + ".ab";
      if (!texts.count({bundle, asset})) continue;
      std::optional<std::string> text = lua->ReadFile(script);
      if (!text) {
        errors.push_back(script + ": cannot be read from " + bundle);
        continue;
      }
      // A script that fails is noted and the others still run.
      if (auto reloaded = engine::lua::ReloadScript(*lua, script, *text); !reloaded)
        errors.push_back(reloaded.error());
      else
        ++scripts;
    }
  }

  for (const auto& [bundleName, asset] : templates) {
    // The loop below makes and destroys copies, so it goes through its own list of handles.
    const std::vector<engine::Handle<engine::GameObject>> copies =
        engine::Prefab::CopiesOf(bundleName, asset);
    // With no copy in the game there is nothing to replace, and the bundle need not be read.
    if (copies.empty()) continue;
    // The bundle the copies came from may have been let go since: then a copy of it is read
    // from the new file for as long as the copies are made.
    std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::FindLoaded(bundleName);
    // Set only when this pass read the bundle itself, so the unload at the end does not touch a
    // bundle the game holds.
    std::shared_ptr<engine::AssetBundle> transient;
    if (!bundle)
      if (auto bytes = engine::ReadFileBytes(
              res / LuaFramework::Util::md5FileName(Settings().md5FileNameKey, bundleName)))
        if (auto read = engine::AssetBundle::LoadFromMemory(std::move(*bytes)))
          bundle = transient = read.value();
    auto* prefab =
        bundle
            ? dynamic_cast<engine::Prefab*>(bundle->LoadAsset(asset, engine::AssetKind::Template))
            : nullptr;
    if (!prefab) {
      errors.push_back(bundleName + " " + asset + ": the new layout cannot be read");
      continue;
    }
    for (const engine::Handle<engine::GameObject>& copy : copies) {
      engine::GameObject* old = copy.Get();
      // Replacing an earlier copy, or the script called for it, may have destroyed this one. A
      // pending destroy counts as gone, because the object can still be reached until it is
      // carried out.
      if (!old || old->IsDestroyPending()) continue;
      // The place, name and active state are the only things carried over; the rest of the new
      // panel comes from the layout and from OnLayoutReload.
      engine::Transform* parent = old->transform()->parent();
      const int index = old->transform()->GetSiblingIndex();
      const bool active = old->activeSelf();
      engine::GameObject* fresh = prefab->Instantiate(parent, false);
      if (!fresh) {  // the reason is logged
        errors.push_back(bundleName + " " + asset + ": the layout does not build; kept as it was");
        continue;
      }
      fresh->SetName(old->GetName());
      // The old panel is still among the children, so the new one takes its index and moves it
      // back by one: A, old, B becomes A, fresh, old, B, and A, fresh, B once old is destroyed.
      fresh->transform()->SetSiblingIndex(index);
      if (!active) fresh->SetActive(false);
      // Destroyed only now that its replacement exists, so a layout that does not build leaves the
      // old panel in place.
      engine::Object::Destroy(old);
      ++panels;
      // Scripts that filled the panel when it was made can fill the new one.
      auto* facade = LuaFramework::AppFacade::Instance();
      if (auto* lm = facade ? facade->GetManager<LuaFramework::LuaManager>("LuaManager") : nullptr)
        lm->CallFunction("OnLayoutReload", engine::reflect::Convert<engine::GameObject*>::To(fresh),
                         bundleName, asset);
    }
    if (transient) transient->Unload(false);  // its assets stay while the new copies use them
  }

  if (images) {
    // Graphics keep their sprites but build their meshes again: a sprite's region may differ.
    engine::World::Get().ForEachLive([](engine::Object* o) {
      if (auto* g = dynamic_cast<engine::Graphic*>(o)) g->SetAllDirty();
    });
    engine::UISystem::NoteVisualChange();
  }
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.1f", (Now() - started) * 1000);
  Log::Info("live reload: " + std::to_string(scripts) + " scripts, " + std::to_string(panels) +
            " panels, " + std::to_string(images) + " images in " + ms + " ms");
  // The scripts and panels that did reload stay in effect; false says that at least one did not.
  if (!errors.empty()) {
    std::string text;
    for (const std::string& e : errors) text += e + "\n";
    ShowError("a reload failed; what failed runs the version before:\n" + text);
    return false;
  }
  ClearError();
  return true;
}

// The log gets the whole text, the overlay at most its first 1500 bytes. The overlay is built on
// the first error and reused, and built again if its object was destroyed.
void LiveReload::ShowError(const std::string& text) {
  Log::Error("live reload: " + text);
  engine::GameObject* root = overlay_.Get();
  if (!root) {
    root = engine::RectTransform::CreateUIObject("LiveReloadError");
    // Kept across scene loads, so the error stays visible when the game changes scene.
    engine::Object::DontDestroyOnLoad(root);
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->SetSortingOrder(32000);  // over every panel
    engine::GameObject* back = engine::RectTransform::CreateUIObject("Back", root->transform());
    auto* rt = back->GetComponent<engine::RectTransform>();
    rt->SetAnchorMin({0, 0});
    // Anchored to the full width and 35% of the height from y 0: 350 units on a canvas 1000 high.
    rt->SetAnchorMax({1, 0.35f});
    rt->SetSizeDelta({0, 0});
    back->AddComponent<engine::Image>()->SetColor({0.1f, 0, 0, 0.85f});
    engine::GameObject* label = engine::RectTransform::CreateUIObject("Text", back->transform());
    auto* lrt = label->GetComponent<engine::RectTransform>();
    lrt->SetAnchorMin({0, 0});
    lrt->SetAnchorMax({1, 1});
    // 24 units smaller than the background both ways, which leaves a margin round the text.
    lrt->SetSizeDelta({-24, -24});
    auto* t = label->AddComponent<engine::Text>();
    t->SetFontSize(18);
    t->SetColor({1, 0.55f, 0.5f, 1});
    t->SetAlignment(engine::text::TextAnchor::UpperLeft);
    overlay_ = root;
  }
  root->SetActive(true);
  // The argument true takes in inactive children as well.
  for (engine::Text* t : root->GetComponentsInChildren<engine::Text>(true))
    t->SetText(text.size() > 1500 ? text.substr(0, 1500) + "..." : text);
}

void LiveReload::ClearError() {
  // Hidden rather than destroyed, so the next error can reuse it. Without an overlay there is
  // nothing to do.
  if (engine::GameObject* root = overlay_.Get()) root->SetActive(false);
}
