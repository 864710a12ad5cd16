/*
 * Opens bundle files, makes assets from their entries on demand, refreshes them in place and
 * unloads them. An asynchronous open reads and parses on the worker, then registers the bundle by
 * name in a main-thread callback. A request for an asset returns the live object if there is one;
 * otherwise it creates it, gives it to the asset store and remembers a handle. Textures may be
 * decoded on the worker, but that path too creates the object on the main thread. The name table
 * holds weak pointers, so a bundle lasts only as long as someone holds it.
 */
#include "engine/assets/AssetBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "engine/assets/AssetStore.h"
#include "engine/assets/AssetWorker.h"
#include "engine/object/Layout.h"
#include "engine/object/Scene.h"
#include "engine/object/World.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Text.h"

namespace engine {

namespace {

// Never destroyed: a bundle released by a static destructor still unregisters itself.
std::unordered_map<std::string, std::weak_ptr<AssetBundle>>& LoadedBundles() {
  static auto* m = new std::unordered_map<std::string, std::weak_ptr<AssetBundle>>();
  return *m;
}

std::function<std::string(const std::string&)>& NameResolver() {
  static std::function<std::string(const std::string&)> r;
  return r;
}

// Returns the whole file, or nullopt with the reason in error. The missing flag is written only
// when opening fails, and is true only if the path does not exist, so a file that is there but
// cannot be opened is told apart.
std::optional<std::string> ReadFile(const std::string& path, std::string* error,
                                    bool* missing = nullptr) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // errno is read first, because building the message below may allocate and change it.
    if (missing) *missing = errno == ENOENT;
    *error = "cannot open " + path;
    return std::nullopt;
  }
  // Read straight into a string of the file's size; a file that grows meanwhile is read on.
  std::string bytes;
  struct stat st;
  size_t expect = ::fstat(fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) : 0;
  // The spare byte lets the end of file show without growing the buffer: for 100 bytes the first
  // read fills 100 of 101, the second has room for one and returns 0.
  bytes.resize(expect + 1);
  size_t have = 0;
  for (;;) {
    // Reached when the file outgrew the size reported or no size was known: a 1-byte buffer
    // becomes 4098 bytes. Without it the next read would ask for 0 bytes and look like the end of
    // the file.
    if (have == bytes.size()) bytes.resize(bytes.size() * 2 + 4096);
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    // A signal interrupted the call before anything was read, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      *error = "cannot read " + path;
      return std::nullopt;
    }
    if (n == 0) break;
    have += size_t(n);
  }
  bytes.resize(have);
  ::close(fd);
  return bytes;
}

SceneAsset* FindSceneAsset(const std::string& name) {
  for (auto& [bundleName, weak] : LoadedBundles()) {
    auto b = weak.lock();
    if (b && b->isLoaded() && b->Contains(name, AssetKind::Scene))
      return static_cast<SceneAsset*>(b->LoadAsset(name, AssetKind::Scene));
  }
  return nullptr;
}

// Scenes that ship in loaded bundles are found before the built-in ones.
const bool kSceneSourceAdded = [] {
  // The first function only answers whether some loaded bundle has the scene and creates nothing;
  // the second makes the scene asset and loads its layout.
  SceneManager::AddSceneSource({[](const std::string& name) {
                                  for (auto& [bundleName, weak] : LoadedBundles()) {
                                    auto b = weak.lock();
                                    if (b && b->isLoaded() && b->Contains(name, AssetKind::Scene))
                                      return true;
                                  }
                                  return false;
                                },
                                [](const std::string& name, Scene&) {
                                  SceneAsset* s = FindSceneAsset(name);
                                  if (!s) return false;
                                  auto r = Layout::Load(s->layout, s->bundleName() + ":" + name);
                                  // A layout that cannot be read is logged here, since the caller
                                  // only learns false, the same answer as for a scene not found.
                                  if (!r) Log::Error(r.error());
                                  return r.ok();
                                }});
  return true;
}();

}  // namespace

void AsyncOperation::OnCompleted(std::function<void()> fn) {
  // Once the operation is finished the callback runs at once, inside this call, so callers must be
  // ready for it before they register.
  if (done_) {
    fn();
    return;
  }
  completed_.push_back(std::move(fn));
}

void AsyncOperation::Finish() {
  // Set before the callbacks run, so one that registers another on the same operation has it
  // called immediately instead of queued on a list nobody will run again.
  done_ = true;
  // The list is moved out first, so the loop does not walk a member that a callback could reach.
  auto fns = std::move(completed_);
  completed_.clear();
  for (auto& f : fns) f();
}

AssetBundle::AssetBundle(BundleFile file) : file_(std::move(file)) {}

AssetBundle::~AssetBundle() {
  if (loaded_) Unload(false);
}

std::shared_ptr<AssetBundle> AssetBundle::Register(BundleFile file) {
  std::shared_ptr<AssetBundle> b(new AssetBundle(std::move(file)));
  // A bundle of the same name loses its table entry to the newer one but goes on working for those
  // who hold it. A bundle without a name is usable, yet cannot be found by name.
  if (!b->name().empty()) LoadedBundles()[b->name()] = b;
  return b;
}

Result<std::shared_ptr<AssetBundle>> AssetBundle::LoadFromMemory(std::string bytes) {
  auto parsed = BundleFile::Parse(std::move(bytes));
  if (!parsed) return Result<std::shared_ptr<AssetBundle>>::Fail(parsed.error());
  return Register(std::move(parsed.value()));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(std::string path) {
  return LoadFromFileAsync(std::move(path), "");
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(std::string path,
                                                                         std::string fallback) {
  auto req = std::make_shared<AssetBundleCreateRequest>();
  // The worker does not keep the request alive: if the caller drops it before the hand-back, the
  // parsed file is discarded, no bundle is registered and no callback runs.
  std::weak_ptr<AssetBundleCreateRequest> weak = req;
  AssetWorker::Run([path = std::move(path), fallback = std::move(fallback), weak] {
    auto error = std::make_shared<std::string>();
    std::shared_ptr<BundleFile> file;
    bool missing = false;
    auto bytes = ReadFile(path, error.get(), &missing);
    auto used = std::make_shared<std::string>(path);
    // The fallback is tried only when the first path does not exist. A file that is there but
    // unreadable or malformed is reported as an error instead of being hidden by the fallback.
    if (!bytes && !fallback.empty() && missing) {
      *used = fallback;
      bytes = ReadFile(fallback, error.get());
    }
    if (bytes) {
      auto parsed = BundleFile::Parse(std::move(*bytes));
      if (parsed)
        file = std::make_shared<BundleFile>(std::move(parsed.value()));
      else
        *error = parsed.error();
    }
    MainThreadQueue::Post("AssetBundle.LoadFromFileAsync", [weak, file, error, used] {
      auto r = weak.lock();
      if (!r) return;
      r->path = *used;
      // An aborted request still finishes, so its callbacks run; the file that was read is dropped
      // without registering a bundle.
      if (r->aborted_)
        r->error = "aborted";
      else if (file)
        r->assetBundle = Register(std::move(*file));
      else
        r->error = *error;
      r->Finish();
    });
  });
  return req;
}

// Gives null for an unknown name, for a bundle already released and for one that is unloaded but
// still held. The name must be in its registered form, which is why callers with a free-form name
// go through ResolveName first.
std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(const std::string& name) {
  auto it = LoadedBundles().find(name);
  if (it == LoadedBundles().end()) return nullptr;
  auto b = it->second.lock();
  if (!b || !b->loaded_) return nullptr;
  return b;
}

std::string AssetBundle::ResolveName(const std::string& name) {
  if (NameResolver()) return NameResolver()(name);
  // Without a resolver, "UI/Login" becomes "ui/login.ab", and "UI/Login.AB" gives the same because
  // lowering comes before the suffix test. The size check keeps the subtraction from wrapping on
  // names shorter than three characters.
  std::string n = AsciiLower(name);
  if (n.size() < 3 || n.compare(n.size() - 3, 3, ".ab") != 0) n += ".ab";
  return n;
}

void AssetBundle::SetNameResolver(std::function<std::string(const std::string&)> resolver) {
  NameResolver() = std::move(resolver);
}

bool AssetBundle::Contains(std::string_view assetName, AssetKind kind) const {
  // Asks the file, not the live objects, and still answers true after Unload; scene lookup
  // therefore tests isLoaded() as well.
  return file_.Find(assetName, kind) != nullptr;
}

Asset* AssetBundle::Loaded(const BundleEntry& e) const {
  // The key includes the kind because a texture and a sprite may share a name. An asset destroyed
  // since it was made reads as null through its handle, so the next load creates it afresh.
  auto it = assets_.find(std::make_pair(e.kind, e.name));
  return it == assets_.end() ? nullptr : it->second.Get();
}

// Makes a new object for the entry without looking for an existing one, so callers check Loaded
// first. If decoded is given its pixels are moved out; otherwise a texture is decoded here, on the
// calling thread. A failure returns null and is not remembered, so the next load tries again.
Asset* AssetBundle::Create(const BundleEntry& e, Texture2D::Decoded* decoded) {
  std::string_view payload = file_.Payload(e);
  std::unique_ptr<Asset> asset;
  switch (e.kind) {
    case AssetKind::Text: {
      auto t = std::make_unique<TextAsset>();
      t->bytes.assign(payload);
      asset = std::move(t);
      break;
    }
    case AssetKind::Texture: {
      Texture2D::Decoded local;
      if (!decoded) {
        auto d = Texture2D::Decode(payload);
        if (!d) {
          Log::Warning("texture '" + e.name + "' of " + name() + ": " + d.error());
          return nullptr;
        }
        local = std::move(d.value());
        decoded = &local;
      }
      auto t = std::make_unique<Texture2D>();
      t->width = decoded->width;
      t->height = decoded->height;
      t->pixels = std::move(decoded->pixels);
      asset = std::move(t);
      break;
    }
    case AssetKind::Sprite: {
      auto d = DecodeSprite(payload);
      if (!d) {
        Log::Warning("sprite '" + e.name + "' of " + name() + ": " + d.error());
        return nullptr;
      }
      // Goes through LoadAsset so that all sprites cut from one texture share it. If the texture
      // is missing or broken the sprite is still made, with an empty handle.
      auto* tex = static_cast<Texture2D*>(LoadAsset(d.value().texture, AssetKind::Texture));
      auto s = std::make_unique<Sprite>();
      s->texture = tex;
      const SpriteData& sd = d.value();
      s->rect = Rect{sd.rect[0], sd.rect[1], sd.rect[2], sd.rect[3]};
      s->pivot = Vector2{sd.pivot[0], sd.pivot[1]};
      s->border = Vector4{sd.border[0], sd.border[1], sd.border[2], sd.border[3]};
      s->pixelsPerUnit = sd.pixelsPerUnit;
      asset = std::move(s);
      break;
    }
    case AssetKind::Audio: {
      auto d = DecodeAudio(payload);
      if (!d) {
        Log::Warning("audio clip '" + e.name + "' of " + name() + ": " + d.error());
        return nullptr;
      }
      auto c = std::make_unique<AudioClip>();
      c->length = d.value().length;
      c->encoded.assign(d.value().encoded);
      asset = std::move(c);
      break;
    }
    case AssetKind::Template: {
      auto p = std::make_unique<Prefab>();
      p->layout.assign(payload);
      asset = std::move(p);
      break;
    }
    case AssetKind::Scene: {
      auto p = std::make_unique<SceneAsset>();
      p->layout.assign(payload);
      asset = std::move(p);
      break;
    }
    case AssetKind::Clip:
    case AssetKind::Controller:
    case AssetKind::Particles:
    case AssetKind::Skeleton: {
      // These classes belong to layers above, so the decoder registered for the kind builds the
      // whole object and this code only names and stores it.
      AssetDecoder decode = DecoderOf(e.kind);
      if (!decode) {
        Log::Warning(std::string(AssetKindName(e.kind)) + " '" + e.name + "' of " + name() +
                     ": no decoder is registered for the kind");
        return nullptr;
      }
      auto d = decode(payload);
      if (!d) {
        Log::Warning(std::string(AssetKindName(e.kind)) + " '" + e.name + "' of " + name() + ": " +
                     d.error());
        return nullptr;
      }
      asset = std::move(d.value());
      break;
    }
    // A manifest is read through LoadManifest and never becomes an asset object.
    case AssetKind::Manifest: return nullptr;
  }
  // Both names must be set: Refresh finds live assets by them, even after their bundle has gone,
  // and a template resolves its references through its bundle name.
  asset->SetName(e.name);
  asset->SetBundleName(name());
  // The store owns the object and files it under this bundle, which is what lets Unload destroy or
  // orphan exactly these assets. The map below does not own it.
  Asset* raw = AssetStore::Add(std::move(asset), this);
  assets_[std::make_pair(e.kind, e.name)] = raw;
  return raw;
}

Asset* AssetBundle::LoadAsset(std::string_view assetName, AssetKind kind) {
  // An unloaded bundle makes nothing, even though its file is still held; otherwise new assets
  // would be filed under a bundle whose Unload has already run.
  if (!loaded_) return nullptr;
  const BundleEntry* e = file_.Find(assetName, kind);
  if (!e) return nullptr;
  if (Asset* a = Loaded(*e)) return a;
  return Create(*e, nullptr);
}

void AssetBundle::LoadTextureAsync(const BundleEntry& e, std::function<void(Texture2D*)> done) {
  auto self = shared_from_this();
  BundleFile file = file_;  // shares the bytes with this bundle
  std::string name = e.name;
  // The closures that hold the bundle are moved into the main-thread hand-back, so the
  // bundle is never released (and its assets never destroyed) on the worker.
  AssetWorker::Run([self = std::move(self), file, name, done = std::move(done)]() mutable {
    // The name was taken from an entry of this same file, so the lookup finds it. It is searched
    // again because a pointer into the bundle's own file could dangle after a Refresh.
    const BundleEntry* entry = file.Find(name, AssetKind::Texture);
    auto decoded =
        std::make_shared<Result<Texture2D::Decoded>>(Texture2D::Decode(file.Payload(*entry)));
    MainThreadQueue::Post("AssetBundle.LoadTextureAsync", [self = std::move(self), name, decoded,
                                                           done = std::move(done)] {
      Texture2D* t = nullptr;
      // The bundle may have been unloaded while the worker was decoding; done is then called with
      // null.
      if (self->loaded_) {
        const BundleEntry* entry = self->file_.Find(name, AssetKind::Texture);
        // A synchronous load or a second request may have made the texture meanwhile. The existing
        // object is used and the decoded pixels dropped, so one entry does not get two live
        // textures.
        if (Asset* a = self->Loaded(*entry)) {
          t = static_cast<Texture2D*>(a);
        } else if (*decoded) {
          t = static_cast<Texture2D*>(self->Create(*entry, &decoded->value()));
        } else {
          Log::Warning("texture '" + name + "' of " + self->name() + ": " + decoded->error());
        }
      }
      done(t);
    });
  });
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string assetName,
                                                                AssetKind kind) {
  auto req = std::make_shared<AssetBundleRequest>();
  auto self = shared_from_this();
  // Null for an unknown asset or an unloaded bundle. The request then takes the queued path at the
  // end and finishes with a null asset, so callers still get their completion.
  const BundleEntry* e = loaded_ ? file_.Find(assetName, kind) : nullptr;
  if (e && !Loaded(*e)) {
    if (kind == AssetKind::Texture) {
      LoadTextureAsync(*e, [req](Texture2D* t) {
        req->asset_ = t;
        req->Finish();
      });
      return req;
    }
    if (kind == AssetKind::Sprite) {
      // The sprite record is decoded here only to learn its texture's name, so the costly image
      // can be decoded on the worker before the sprite is made.
      auto d = DecodeSprite(file_.Payload(*e));
      const BundleEntry* tex = d ? file_.Find(d.value().texture, AssetKind::Texture) : nullptr;
      if (tex && !Loaded(*tex)) {
        LoadTextureAsync(*tex, [self, req, assetName](Texture2D*) {
          // The texture argument is ignored: if it was created, LoadAsset finds it among the live
          // assets and only the small sprite record is left to decode.
          req->asset_ = self->LoadAsset(assetName, AssetKind::Sprite);
          req->Finish();
        });
        return req;
      }
    }
  }
  // Everything else is cheap to make; it still arrives in a later frame.
  MainThreadQueue::Post("AssetBundle.LoadAssetAsync",
                        [self, req, assetName = std::move(assetName), kind] {
                          req->asset_ = self->LoadAsset(assetName, kind);
                          req->Finish();
                        });
  return req;
}

// Only the first manifest entry counts. Having none and having one that cannot be read both give
// nullopt; the second also logs a warning.
std::optional<std::vector<ManifestEntry>> AssetBundle::LoadManifest() const {
  for (const BundleEntry& e : file_.entries())
    if (e.kind == AssetKind::Manifest) {
      auto m = DecodeManifest(file_.Payload(e));
      if (!m) {
        Log::Warning("manifest of " + name() + ": " + m.error());
        return std::nullopt;
      }
      return std::move(m.value());
    }
  return std::nullopt;
}

std::vector<std::pair<AssetKind, std::string>> AssetBundle::Refresh(BundleFile file) {
  if (!loaded_) return {};
  // A copy is needed, not a pointer to file_: the target's file is replaced halfway through, and
  // the later comparisons would then match the new content against itself and find nothing to
  // update.
  const BundleFile before = file_;  // shares the old bytes while they are compared
  return Refresh(this, &before, std::move(file));
}

std::vector<std::pair<AssetKind, std::string>> AssetBundle::Refresh(const BundleFile* before,
                                                                    BundleFile after) {
  // No loaded bundle is needed: with a null target, assets left behind by an unloaded bundle of
  // that name are still updated. The shared pointer keeps the target alive during the call.
  std::shared_ptr<AssetBundle> loaded = FindLoaded(after.name());
  return Refresh(loaded.get(), before, std::move(after));
}

std::vector<std::pair<AssetKind, std::string>> AssetBundle::Refresh(AssetBundle* target,
                                                                    const BundleFile* before,
                                                                    BundleFile after) {
  std::vector<std::pair<AssetKind, std::string>> changed;
  auto differs = [&](const BundleEntry& e) {
    // With no earlier file, or for an entry it lacked, everything counts as changed. Entries that
    // exist only in the old file are not reported, and their live objects are left alone.
    const BundleEntry* was = before ? before->Find(e.name, e.kind) : nullptr;
    return !was || before->Payload(*was) != after.Payload(e);
  };
  for (const BundleEntry& e : after.entries())
    if (differs(e)) changed.emplace_back(e.kind, e.name);
  // Replaced before any sprite is updated, because textureNamed loads through the target and must
  // read the new bytes. It is copied, not moved: the entry pointers and payload views below refer
  // to after.
  if (target) target->file_ = after;
  // Every live asset of the bundle's name: the loaded bundle's, and those a bundle of this
  // name left in use when it was unloaded. Textures first: a sprite of a resized texture
  // reads its new size.
  std::vector<std::pair<const BundleEntry*, Asset*>> live;
  // Collected first and updated afterwards, since updating a sprite can load a texture and so
  // create an object, which should not happen during this walk.
  World::Get().ForEachLive([&](Object* o) {
    auto* a = dynamic_cast<Asset*>(o);
    if (!a || a->bundleName() != after.name()) return;
    const BundleEntry* e = after.Find(a->GetName(), a->kind());
    if (e && differs(*e)) live.emplace_back(e, a);
  });
  std::stable_partition(live.begin(), live.end(),
                        [](const auto& p) { return p.first->kind == AssetKind::Texture; });
  auto textureNamed = [&](const std::string& name) -> Texture2D* {
    // Without a target only the changed textures in the list can be found. For any other name the
    // result is null and the sprite keeps the texture it has.
    if (target) return static_cast<Texture2D*>(target->LoadAsset(name, AssetKind::Texture));
    for (const auto& [e, a] : live)
      if (e->kind == AssetKind::Texture && e->name == name) return static_cast<Texture2D*>(a);
    return nullptr;
  };
  for (const auto& [entry, asset] : live) {
    const BundleEntry* e = entry;  // named again for the lambda: clang does not capture bindings
    std::string_view payload = after.Payload(*e);
    auto warn = [&](const std::string& why) {
      Log::Warning(std::string(AssetKindName(e->kind)) + " '" + e->name + "' of " + after.name() +
                   " keeps its old content: " + why);
    };
    switch (e->kind) {
      case AssetKind::Text: static_cast<TextAsset*>(asset)->bytes.assign(payload); break;
      case AssetKind::Texture: {
        auto d = Texture2D::Decode(payload);
        // Decoding comes before any field is written, so a broken new image leaves the old size
        // and pixels whole.
        if (!d) {
          warn(d.error());
          break;
        }
        auto* t = static_cast<Texture2D*>(asset);
        t->width = d.value().width;
        t->height = d.value().height;
        t->pixels = std::move(d.value().pixels);
        // The object stays the same and so do the handles to it; only the raised revision tells a
        // renderer to upload the pixels again.
        t->MarkPixelsChanged();
        break;
      }
      case AssetKind::Sprite: {
        auto d = DecodeSprite(payload);
        if (!d) {
          warn(d.error());
          break;
        }
        auto* s = static_cast<Sprite*>(asset);
        const SpriteData& sd = d.value();
        if (Texture2D* t = textureNamed(sd.texture)) s->texture = t;
        s->rect = Rect{sd.rect[0], sd.rect[1], sd.rect[2], sd.rect[3]};
        s->pivot = Vector2{sd.pivot[0], sd.pivot[1]};
        s->border = Vector4{sd.border[0], sd.border[1], sd.border[2], sd.border[3]};
        s->pixelsPerUnit = sd.pixelsPerUnit;
        break;
      }
      case AssetKind::Audio: {
        auto d = DecodeAudio(payload);
        if (!d) {
          warn(d.error());
          break;
        }
        auto* c = static_cast<AudioClip*>(asset);
        c->length = d.value().length;
        c->encoded.assign(d.value().encoded);
        // Samples and error both came from the old bytes; with them cleared, the new sound is
        // decoded at its next play.
        c->samples = nullptr;
        c->decodeError.clear();
        break;
      }
      // Only later copies use the new layout; objects already instantiated from the template are
      // not touched here.
      case AssetKind::Template: static_cast<Prefab*>(asset)->layout.assign(payload); break;
      case AssetKind::Scene: static_cast<SceneAsset*>(asset)->layout.assign(payload); break;
      default:
        // Decoded kinds of the layers above hold parsed state of their own: new loads get
        // the new bytes, the objects already made keep theirs.
        break;
    }
  }
  return changed;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (!loaded_) return;
  // Cleared first, so anything that reaches this bundle while its assets are being destroyed
  // already finds it unloaded. It also makes a second Unload, or the destructor after an explicit
  // one, do nothing.
  loaded_ = false;
  // During destruction the weak pointer has already expired.
  if (auto it = LoadedBundles().find(name()); it != LoadedBundles().end()) {
    // The entry may belong to a newer bundle registered under the same name, and that one must
    // stay findable.
    auto current = it->second.lock();
    if (!current || current.get() == this) LoadedBundles().erase(it);
  }
  if (unloadAllLoadedObjects)
    AssetStore::DestroyOwned(this);
  else
    AssetStore::Orphan(this);
  // The handles are dropped in both cases. Orphaned assets live on, but opening the file again
  // yields a new bundle that makes its own objects.
  assets_.clear();
}

// Scripts see a loaded bundle only to ask what it holds: loading and unloading go through
// the resource manager, which counts the bundle's users.
GS_REGISTRATION {
  reflect::ClassBuilder<AssetBundle>("AssetBundle")
      .Doc("A loaded bundle of assets, as the resource manager holds it")
      .Property("name", [](AssetBundle& b) { return b.name(); })
      .Doc("The bundle's file name, lower case with its extension (\"ui/login.ab\")")
      .Property("isLoaded", [](AssetBundle& b) { return b.isLoaded(); })
      .Doc("False once the bundle was unloaded")
      .InstanceMethod("Contains",
                      [](AssetBundle& b, const std::string& assetName) {
                        for (const BundleEntry& e : b.file().entries())
                          if (e.name == assetName) return true;
                        return false;
                      },
                      {"assetName"})
      .Doc("Whether the bundle holds an asset of that name, of any kind")
      .InstanceMethod("GetAllAssetNames",
                      [](AssetBundle& b) {
                        std::vector<std::string> names;
                        // One name per entry, so a name shared by a texture and a sprite appears
                        // twice, and a manifest entry is listed too.
                        for (const BundleEntry& e : b.file().entries()) names.push_back(e.name);
                        return names;
                      })
      .Doc("The names of the assets in the bundle, in file order (a fresh list each call)");
}

}  // namespace engine
