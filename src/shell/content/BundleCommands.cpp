/*
 * Builds a content folder into bundle files plus a manifest, and lists what such a file holds. The
 * build gathers folders and scripts into a map of SourceBundle keyed by resolved name, checks
 * them, and encodes each one in memory through AddFiles, which also collects the dependencies that
 * layouts bring in. Only then does it order the bundles, work out their full dependency lists and
 * write to the output folder, so bad content stops it before any file is touched. The inspect
 * command reads one file back, undoing the byte transform where plain parsing fails.
 */
#include "shell/content/BundleCommands.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "engine/anim/Clip.h"
#include "engine/anim/Controller.h"
#include "engine/assets/Asset.h"
#include "engine/assets/BundleFile.h"
#include "engine/audio/ClipDecoder.h"
#include "engine/object/Layout.h"
#include "engine/particles/ParticleEffect.h"
#include "engine/runtime/Text.h"
#include "engine/skeleton/SkeletonAsset.h"
#include "shell/content/CommandArgs.h"
#include "shell/content/ContentCheck.h"
#include "shell/content/ContentFiles.h"
#include "shell/script/BytesBundleConfig.h"
#include "shell/util/Util.h"

namespace fs = std::filesystem;
using engine::AssetKind;
using LuaFramework::AppSettings;
using LuaFramework::Util;

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The bundle name a layout reference or bundle.json entry means.
std::string BundleNameOf(const std::string& ref) {
  // Lower-casing comes before the suffix test, so "UI/Main" and "ui/main.AB" both give
  // "ui/main.ab", the form used as key in the bundle map.
  std::string n = engine::AsciiLower(ref);
  if (!EndsWith(n, ".ab")) n += ".ab";
  return n;
}

// Seconds of sound in a clip, from the decoders the player plays it with (a long clip's from
// its header); 0 and the reason when it does not decode.
float AudioLength(const std::string& b, std::string* why) {
  auto clip = engine::audio::DecodeClip(b);
  if (!clip) {
    *why = clip.error();
    return 0;
  }
  return float((*clip)->seconds());
}

struct SourceBundle {
  std::string name;                                          // resolved: lower case, ".ab"
  std::vector<std::pair<fs::path, std::string>> files;       // path, file name
  std::vector<std::pair<std::string, std::string>> scripts;  // asset name, bytes
  // Filled from two sources, layout references and the "dependencies" list of bundle.json. The
  // bundle's own name may get in and is erased before the order is worked out.
  std::set<std::string> deps;                                // direct
  std::vector<std::string> fullDeps;
};

struct Ctx {
  const AppSettings& settings;
  std::ostream& out;
  std::ostream& err;
  bool encrypt = false;
  bool failed = false;
};

// Flattens results of different types to one string, so a single conditional can choose between
// parsers. An empty string means the read succeeded.
template <class R>
std::string ReadError(const R& read) {
  return read ? std::string() : read.error();
}

// Turns a bundle folder's files into assets; false (with the reason) on bad content.
bool AddFiles(Ctx& ctx, SourceBundle& b, engine::BundleWriter& w, size_t* assets) {
  // Sheets are collected in a pass of their own because an image looks its sheet up by stem, and
  // the sheet can sort after the image. "hero.sprites.json" loses 13 characters and is kept under
  // "hero".
  std::map<std::string, std::string> spriteSheets;  // texture stem -> sheet JSON
  for (auto& [path, file] : b.files)
    if (EndsWith(file, ".sprites.json")) {
      auto text = engine::ReadFileBytes(path);
      if (!text) {
        ctx.err << "build: cannot read " << path.string() << "\n";
        return false;
      }
      spriteSheets[file.substr(0, file.size() - 13)] = *text;
    }
  std::set<std::string> spriteNames;
  struct NamedSprite {
    std::string file, sprite, place;
  };
  std::vector<NamedSprite> effectSprites;  // checked once every sprite is known
  // Every asset of the bundle goes through here, which keeps the count and the set of sprite names
  // complete. The name is recorded before it is moved into the writer.
  auto add = [&](AssetKind k, std::string name, std::string payload) {
    if (k == AssetKind::Sprite) spriteNames.insert(name);
    w.Add(k, std::move(name), std::move(payload));
    ++*assets;
  };
  for (auto& [path, file] : b.files) {
    if (file == "bundle.json" || EndsWith(file, ".sprites.json")) continue;
    auto bytes = engine::ReadFileBytes(path);
    if (!bytes) {
      ctx.err << "build: cannot read " << path.string() << "\n";
      return false;
    }
    // Suffixes are tested on the lower-case copy, but stem cuts the original, so the asset keeps
    // its spelling: "Menu.Prefab.json" matches, loses 12 characters and becomes "Menu". The number
    // passed to stem must equal the length of the matched suffix.
    std::string lower = engine::AsciiLower(file);
    // Named again for the lambda: clang does not capture structured bindings.
    auto stem = [&f = file](size_t extLen) { return f.substr(0, f.size() - extLen); };
    if (EndsWith(lower, ".prefab.json") || EndsWith(lower, ".scene.json")) {
      bool scene = EndsWith(lower, ".scene.json");
      auto deps = LayoutDependencies(*bytes, path.string());
      if (!deps) {
        ctx.err << "build: " << path.string() << ": not valid JSON\n";
        return false;
      }
      b.deps.insert(deps->begin(), deps->end());
      add(scene ? AssetKind::Scene : AssetKind::Template, stem(scene ? 11 : 12), std::move(*bytes));
    } else if (EndsWith(lower, ".clip.json") || EndsWith(lower, ".controller.json")) {
      // Read here as the player will read them, so a bad file fails the build, not the game.
      bool clip = EndsWith(lower, ".clip.json");
      std::string error = clip ? ReadError(engine::anim::AnimationClip::Parse(*bytes))
                               : ReadError(engine::anim::AnimatorController::Parse(*bytes));
      if (!error.empty()) {
        ctx.err << "build: " << path.string() << ": " << error << "\n";
        return false;
      }
      add(clip ? AssetKind::Clip : AssetKind::Controller, stem(clip ? 10 : 16), std::move(*bytes));
    } else if (EndsWith(lower, ".particles.json")) {
      std::vector<std::string> warnings;
      auto read = engine::particles::ParseSettings(*bytes, &warnings);
      if (!read) {
        ctx.err << "build: " << path.string() << ": " << read.error() << "\n";
        return false;
      }
      // These warnings go straight to the error stream after the checker has already reported, so
      // they do not stop the build, even with --warnings-as-errors.
      for (const std::string& warning : warnings)
        ctx.err << "build: " << path.string() << ": warning: " << warning << "\n";
      if (!read->sprite.empty()) {
        size_t at = bytes->find("\"sprite\"");
        size_t line = 1, column = 1;
        for (size_t i = 0; i < at && i < bytes->size(); ++i) {
          if ((*bytes)[i] == '\n') {
            ++line;
            column = 1;
          } else {
            ++column;
          }
        }
        effectSprites.push_back(
            {path.string(), read->sprite,
             "line " + std::to_string(line) + ", column " + std::to_string(column)});
      }
      add(AssetKind::Particles, stem(15), std::move(*bytes));
    } else if (EndsWith(lower, ".skeleton.json")) {
      // Parsing only proves that the file can be read; the asset stored is the original text, not
      // the parsed form.
      if (auto read = engine::skeleton::SkeletonAsset::Parse(*bytes); !read) {
        ctx.err << "build: " << path.string() << ": " << read.error() << "\n";
        return false;
      }
      add(AssetKind::Skeleton, stem(14), std::move(*bytes));
    } else if (EndsWith(lower, ".png") || EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg")) {
      // The cut is measured from the last dot because the extensions differ in length: "hero.jpeg"
      // has 9 characters with the dot at 4, so 5 are removed.
      std::string name = stem(lower.size() - lower.rfind('.'));
      auto decoded = engine::Texture2D::Decode(*bytes);
      if (!decoded) {
        ctx.err << "build: " << path.string() << ": " << decoded.error() << "\n";
        return false;
      }
      add(AssetKind::Texture, name, std::move(*bytes));
      auto sheet = spriteSheets.find(name);
      // An image without a sheet still gets one sprite, named like the texture and as wide and
      // high as the decoded picture. With a sheet, only the sprites listed there are made.
      if (sheet == spriteSheets.end()) {
        engine::SpriteData s;
        s.texture = name;
        s.rect[2] = float(decoded.value().width);
        s.rect[3] = float(decoded.value().height);
        add(AssetKind::Sprite, name, engine::EncodeSprite(s));
        continue;
      }
      rapidjson::Document doc;
      doc.Parse(sheet->second.data(), sheet->second.size());
      auto sprites = doc.IsObject() ? doc.FindMember("sprites") : doc.MemberEnd();
      if (doc.HasParseError() || !doc.IsObject() || sprites == doc.MemberEnd() ||
          !sprites->value.IsArray()) {
        ctx.err << "build: " << name << ".sprites.json: needs {\"sprites\": [...]}\n";
        return false;
      }
      for (const auto& sj : sprites->value.GetArray()) {
        engine::SpriteData s;
        s.texture = name;
        // An absent key counts as success and leaves the default values of SpriteData in place; a
        // key that is present must be an array of exactly n numbers.
        auto nums = [&](const char* key, float* dst, size_t n) {
          auto it = sj.FindMember(key);
          if (it == sj.MemberEnd()) return true;
          if (!it->value.IsArray() || it->value.Size() != n) return false;
          for (size_t i = 0; i < n; ++i) {
            if (!it->value[rapidjson::SizeType(i)].IsNumber()) return false;
            dst[i] = it->value[rapidjson::SizeType(i)].GetFloat();
          }
          return true;
        };
        // The order of the tests matters: nums looks up members, which RapidJSON allows only on an
        // object, so IsObject has to come first and cut the rest short.
        if (!sj.IsObject() || !sj.HasMember("name") || !sj["name"].IsString() ||
            !nums("rect", s.rect, 4) || !nums("pivot", s.pivot, 2) ||
            !nums("border", s.border, 4)) {
          ctx.err << "build: " << name
                  << ".sprites.json: a sprite needs \"name\" and number arrays "
                  << "\"rect\" [x,y,w,h], \"pivot\" [x,y], \"border\" [l,b,r,t]\n";
          return false;
        }
        add(AssetKind::Sprite, sj["name"].GetString(), engine::EncodeSprite(s));
      }
    } else if (EndsWith(lower, ".wav") || EndsWith(lower, ".ogg") || EndsWith(lower, ".mp3")) {
      std::string why;
      const float length = AudioLength(*bytes, &why);
      // Kept, as the player meets such a clip too: it logs one warning and plays nothing.
      if (!why.empty()) ctx.err << "build: " << path.string() << ": does not play: " << why << "\n";
      // All three audio extensions are four characters long with the dot, so one cut serves them.
      // A clip that does not decode is stored with length 0.
      add(AssetKind::Audio, stem(4), engine::EncodeAudio(length, *bytes));
    } else {
      // Whatever no branch above claims becomes a text asset without its last extension: "a.b.txt"
      // gives "a.b". A name whose only dot is the first character is kept whole, as cutting there
      // would leave nothing.
      size_t dot = file.rfind('.');
      add(AssetKind::Text, dot == std::string::npos || dot == 0 ? file : file.substr(0, dot),
          std::move(*bytes));
    }
  }
  for (auto& [name, bytes] : b.scripts) add(AssetKind::Text, name, bytes);
  for (const NamedSprite& n : effectSprites)
    if (!spriteNames.count(n.sprite)) {
      ctx.err << "build: " << n.file << ": " << n.place << ": sprite: no sprite \"" << n.sprite
              << "\" in this bundle\n";
      return false;
    }
  return true;
}

// Writes through a temporary name unless the file already holds these bytes.
bool WriteIfChanged(const fs::path& target, const std::string& bytes, bool* written) {
  if (auto old = engine::ReadFileBytes(target); old && *old == bytes) {
    *written = false;
    return true;
  }
  *written = engine::WriteFileAtomically(target, bytes).ok();
  // The flag is false both for an unchanged file and for a failed write, so callers must look at
  // the return value before they trust the flag.
  return *written;
}

std::string JsonString(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': o += "\\\""; break;
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          o += buf;
        } else {
          o += char(c);
        }
    }
  }
  return o + "\"";
}

// The names the build will give each bundle's assets, then every layout checked against them.
bool CheckSource(const fs::path& src, const std::map<std::string, SourceBundle>& bundles,
                 BundleAssets& assets, ContentChecker& checker, const fs::path* resources) {
  // The name lists of all bundles are completed before the second loop checks any layout, since a
  // layout may refer to a bundle that comes later in the map. The last three characters, ".ab",
  // are cut from the names used here.
  for (const auto& [name, b] : bundles) {
    std::set<std::string>& names = assets[name.substr(0, name.size() - 3)];
    for (const auto& [path, file] : b.files) {
      std::string lower = engine::AsciiLower(file);
      if (file == "bundle.json") continue;
      if (EndsWith(lower, ".sprites.json")) {
        rapidjson::Document doc;
        // An unreadable sheet leaves the document null, which fails the IsObject test and adds no
        // names; AddFiles is where such a file ends the build.
        if (auto text = engine::ReadFileBytes(path)) doc.Parse(text->data(), text->size());
        if (!doc.HasParseError() && doc.IsObject() && doc.HasMember("sprites") &&
            doc["sprites"].IsArray())
          for (const auto& sj : doc["sprites"].GetArray())
            if (sj.IsObject() && sj.HasMember("name") && sj["name"].IsString())
              names.insert(sj["name"].GetString());
        continue;
      }
      bool named = false;
      for (const char* ext : {".prefab.json", ".scene.json", ".particles.json", ".skeleton.json"})
        if (EndsWith(lower, ext)) {
          names.insert(file.substr(0, file.size() - std::strlen(ext)));
          named = true;
        }
      if (named) continue;
      size_t dot = file.rfind('.');
      names.insert(dot == std::string::npos || dot == 0 ? file : file.substr(0, dot));
    }
    for (const auto& [asset, bytes] : b.scripts) names.insert(asset);
  }
  for (const auto& [name, b] : bundles)
    for (const auto& [path, file] : b.files) {
      std::string lower = engine::AsciiLower(file);
      const bool skeleton = EndsWith(lower, ".skeleton.json");
      if (!skeleton && !EndsWith(lower, ".prefab.json") && !EndsWith(lower, ".scene.json"))
        continue;
      auto text = engine::ReadFileBytes(path);
      if (!text) continue;  // the build reports it
      if (skeleton)
        checker.CheckSkeleton(path.string(), *text, name.substr(0, name.size() - 3));
      else
        checker.CheckLayout(path.string(), *text, name.substr(0, name.size() - 3));
    }
  checker.CheckRequiredBundles(src.string());
  if (resources) checker.CheckResourcesKit(*resources);
  return true;
}

}  // namespace

engine::Result<std::set<std::string>> LayoutDependencies(std::string_view json,
                                                         const std::string& file) {
  // Read as the player reads it: a layout nested too deep for it is no crash here either.
  auto refs = engine::Layout::AssetRefs(json, file);
  if (!refs) return engine::Result<std::set<std::string>>::Fail(refs.error());
  std::set<std::string> deps;
  // Several references to one bundle collapse into one entry. Only direct dependencies are
  // returned, and the layout's own bundle can be among them.
  for (const engine::Layout::AssetRef& r : *refs) deps.insert(BundleNameOf(r.bundle));
  return deps;
}

// Returns 2 for wrong arguments, 1 when content or file access stops the build, and 0 on success.
// A dependency cycle is printed but does not change the result.
int RunBuildCommand(const std::vector<std::string>& words, const AppSettings& settings,
                    std::ostream& out, std::ostream& err, const fs::path* resources) {
  const char* usage = "usage: build SRC OUT [--warnings-as-errors]\n";
  bool warningsAsErrors = false;
  auto parsed = ParseCommandArgs("build", words,
                                 {{"--warnings-as-errors", nullptr, &warningsAsErrors}}, usage);
  if (!parsed) {
    err << parsed.error();
    return 2;
  }
  const std::vector<std::string>& args = *parsed;
  if (args.size() != 2) {
    err << usage;
    return 2;
  }
  auto started = std::chrono::steady_clock::now();
  fs::path src = args[0], dst = args[1];
  BundleAssets bundleAssets;
  ContentChecker checker(bundleAssets);
  std::error_code ec;
  if (!fs::is_directory(src, ec)) {
    err << "build: no content folder at " << src.string() << "\n";
    return 1;
  }
  Ctx ctx{settings, out, err};
  if (auto v = engine::ReadFileBytes(src / "VersionConfig.json")) {
    rapidjson::Document doc;
    doc.Parse(v->data(), v->size());
    if (doc.HasParseError() || !doc.IsObject()) {
      err << "build: VersionConfig.json is not a JSON object\n";
      return 1;
    }
    auto it = doc.FindMember("resEncryption");
    // Only a literal true turns the transform on; a missing file, a missing key or a value of
    // another type leaves it off.
    ctx.encrypt = it != doc.MemberEnd() && it->value.IsBool() && it->value.GetBool();
  }

  std::map<std::string, SourceBundle> bundles;
  fs::path root = src / "bundles";
  // Two error codes are kept apart: ec belongs to the directory walks and is judged once after
  // both, while probe absorbs failures of single file queries, which merely skip the entry.
  std::error_code probe;
  if (fs::is_directory(root, probe)) {
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(probe) || it->is_symlink(probe)) continue;
      // The bundle is named after the file's direct parent, so a nested folder is a bundle of its
      // own: "bundles/UI/Main/a.png" goes to "ui/main.ab". Folders that differ only in case share
      // one bundle.
      fs::path rel = it->path().parent_path().lexically_relative(root);
      if (rel.empty() || rel == ".") {
        err << "build: " << it->path().string()
            << ": files belong in a bundle folder under bundles/\n";
        return 1;
      }
      std::string name = engine::AsciiLower(rel.generic_string()) + ".ab";
      SourceBundle& b = bundles[name];
      b.name = name;
      b.files.emplace_back(it->path(), it->path().filename().string());
    }
  }
  fs::path lua = src / "lua";
  if (!ec && fs::is_directory(lua, probe)) {
    for (auto it = fs::recursive_directory_iterator(lua, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(probe) || it->path().extension() != ".lua") continue;
      // The bundle is looked up with the slash form, the asset is stored with underscores:
      // "lua/ui/login.lua" gives the script "ui/login" and the asset "ui_login". The bundle may be
      // one that a content folder has already started.
      std::string script = it->path().lexically_relative(lua).generic_string();
      script.resize(script.size() - 4);
      std::string bundle = LuaFramework::BytesBundleConfig::GetBunndleName(script) + ".ab";
      auto bytes = engine::ReadFileBytes(it->path());
      if (!bytes) {
        err << "build: cannot read " << it->path().string() << "\n";
        return 1;
      }
      // The check must see the plain source, so it comes before the transform, which changes the
      // bytes in place.
      checker.CheckScript(it->path().string(), *bytes);
      if (ctx.encrypt)
        Util::EncryptionOrDecryption(
            std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes->data()), bytes->size()),
            settings.encryptionValue, settings.encryptionDivisor1, settings.encryptionDivisor2);
      std::string asset = script;
      std::replace(asset.begin(), asset.end(), '/', '_');
      SourceBundle& b = bundles[bundle];
      b.name = bundle;
      b.scripts.emplace_back(asset, std::move(*bytes));
    }
  }
  if (ec) {
    err << "build: cannot list " << src.string() << ": " << ec.message() << "\n";
    return 1;
  }
  // Directory walks come in no fixed order. Sorting gives the writer the same sequence on every
  // run, which lets unchanged content be recognised by its bytes later.
  for (auto& [name, b] : bundles) {
    std::sort(b.files.begin(), b.files.end());
    std::sort(b.scripts.begin(), b.scripts.end());
  }
  if (!CheckSource(src, bundles, bundleAssets, checker, resources) ||
      checker.Report(err, warningsAsErrors)) {
    err << "build: stopped: fix the findings above"
        << (warningsAsErrors ? " (warnings count as errors)" : "") << "\n";
    return 1;
  }

  // Encode every bundle first: layouts contribute their dependencies.
  std::map<std::string, std::string> encoded;
  std::map<std::string, size_t> assetCounts;
  size_t totalAssets = 0;
  for (auto& [name, b] : bundles) {
    for (auto& [path, file] : b.files)
      if (file == "bundle.json") {
        auto text = engine::ReadFileBytes(path);
        rapidjson::Document doc;
        if (text) doc.Parse(text->data(), text->size());
        auto deps = text && !doc.HasParseError() && doc.IsObject() ? doc.FindMember("dependencies")
                                                                   : doc.MemberEnd();
        if (!text || doc.HasParseError() || !doc.IsObject() ||
            (deps != doc.MemberEnd() && !deps->value.IsArray())) {
          err << "build: " << path.string() << ": needs {\"dependencies\": [bundle names]}\n";
          return 1;
        }
        // The key is optional, and entries that are not strings are passed over. Names are
        // normalised in the same way as layout references, so both kinds meet in one set.
        if (deps != doc.MemberEnd())
          for (const auto& d : deps->value.GetArray())
            if (d.IsString()) b.deps.insert(BundleNameOf(d.GetString()));
      }
    engine::BundleWriter w(name);
    size_t count = 0;
    try {
      if (!AddFiles(ctx, b, w, &count)) return 1;
    } catch (const std::exception& e) {
      err << "build: " << name << ": " << e.what() << "\n";
      return 1;
    }
    // A layout that uses assets of its own bundle is no dependency; left in, it would be printed
    // as the cycle "a.ab -> a.ab". The loop after it makes sure that each remaining name has a
    // bundle, which the map look-ups by [] further down rely on, as they would otherwise create
    // empty ones.
    b.deps.erase(name);
    for (const std::string& d : b.deps)
      if (!bundles.count(d)) {
        err << "build: " << name << " depends on " << d << ", which no bundle folder makes\n";
        return 1;
      }
    encoded[name] = w.Finish();
    assetCounts[name] = count;
    totalAssets += count;
  }

  // Build order: dependencies first. A cycle is reported and its closing edge left out.
  std::vector<std::string> order;
  std::map<std::string, int> state;  // 1 visiting, 2 done
  std::vector<std::string> stack;
  // A depth-first walk that appends a bundle after its dependencies: if a needs b and b needs c,
  // the order is c, b, a. If a and b need each other, starting at a finds a still being visited
  // from b, prints "a -> b -> a" (with full names) and goes on, giving b, a.
  std::function<void(const std::string&)> visit = [&](const std::string& n) {
    state[n] = 1;
    stack.push_back(n);
    for (const std::string& d : bundles[n].deps) {
      if (state[d] == 1) {
        std::string cycle;
        for (auto it = std::find(stack.begin(), stack.end(), d); it != stack.end(); ++it)
          cycle += *it + " -> ";
        err << "build: dependency cycle: " << cycle << d << "\n";
        continue;
      }
      if (state[d] == 0) visit(d);
    }
    stack.pop_back();
    state[n] = 2;
    order.push_back(n);
  };
  for (auto& [name, b] : bundles)
    if (state[name] == 0) visit(name);
  std::map<std::string, size_t> position;
  for (size_t i = 0; i < order.size(); ++i) position[order[i]] = i;
  std::vector<engine::ManifestEntry> manifest;
  for (const std::string& n : order) {
    std::set<std::string> all;
    // Collects indirect dependencies as well. A name is expanded only when it is first inserted,
    // so the loop ends even in a cycle. It follows the unchanged direct sets, so two bundles that
    // need each other each list the other.
    std::vector<std::string> todo(bundles[n].deps.begin(), bundles[n].deps.end());
    while (!todo.empty()) {
      std::string d = todo.back();
      todo.pop_back();
      if (d == n || !all.insert(d).second) continue;
      for (const std::string& dd : bundles[d].deps) todo.push_back(dd);
    }
    std::vector<std::string> full(all.begin(), all.end());
    // The set is alphabetical, so the list is put back into build order: for a needing b and b
    // needing c, the entry of a reads c, b.
    std::sort(full.begin(), full.end(),
              [&](const auto& a, const auto& b) { return position[a] < position[b]; });
    manifest.push_back({n, full});
  }

  fs::create_directories(dst, ec);
  if (ec) {
    err << "build: cannot create " << dst.string() << ": " << ec.message() << "\n";
    return 1;
  }
  // From here on files change. A failed write returns at once and leaves the bundles earlier in
  // the order already written.
  size_t written = 0, totalBytes = 0, i = 0;
  for (const std::string& n : order) {
    ++i;
    const std::string& bytes = encoded[n];
    // The file name depends on the key and the bundle name, not on the content, so a changed
    // bundle replaces its own earlier file.
    std::string file = Util::md5FileName(settings.md5FileNameKey, n);
    bool changed = false;
    if (!WriteIfChanged(dst / file, bytes, &changed)) {
      err << "build: cannot write " << (dst / file).string() << "\n";
      return 1;
    }
    written += changed;
    totalBytes += bytes.size();
    out << "[" << i << "/" << order.size() << "] " << n << " -> " << file << "  " << assetCounts[n]
        << " assets, " << bytes.size() << " bytes" << (changed ? "" : " (unchanged)") << "\n";
  }
  // The manifest goes last, so a failed bundle write leaves the previous manifest in place. With
  // encryption on, the transform covers this whole file, whereas in the other bundles it was
  // applied to the script bytes alone.
  engine::BundleWriter mw("android");
  mw.Add(AssetKind::Manifest, "AssetBundleManifest", engine::EncodeManifest(manifest));
  std::string mbytes = mw.Finish();
  if (ctx.encrypt)
    Util::EncryptionOrDecryption(
        std::span<uint8_t>(reinterpret_cast<uint8_t*>(mbytes.data()), mbytes.size()),
        settings.encryptionValue, settings.encryptionDivisor1, settings.encryptionDivisor2);
  bool changed = false;
  if (!WriteIfChanged(dst / "Android", mbytes, &changed)) {
    err << "build: cannot write " << (dst / "Android").string() << "\n";
    return 1;
  }
  written += changed;
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char secs[32];
  std::snprintf(secs, sizeof secs, "%.2f", seconds);
  // The manifest counts towards the files written and the bytes, but not towards the bundles or
  // assets: three changed bundles and a changed manifest print "built 3 bundles (4 files
  // written)".
  out << "built " << order.size() << " bundles (" << written << " files written), " << totalAssets
      << " assets, " << totalBytes + mbytes.size() << " bytes in " << secs << " s\n";
  return 0;
}

int RunInspectCommand(const std::vector<std::string>& args, const AppSettings& settings,
                      std::ostream& out, std::ostream& err) {
  // The flag is recognised only as the first word, and the path is whatever comes last. With the
  // flag alone the count is 1 instead of 2, so the usage text is shown.
  bool json = !args.empty() && args[0] == "--json";
  if (args.size() != (json ? 2u : 1u)) {
    err << "usage: inspect [--json] FILE\n";
    return 2;
  }
  const std::string& path = args.back();
  auto bytes = engine::ReadFileBytes(path);
  if (!bytes) {
    err << "inspect: cannot read " << path << "\n";
    return 1;
  }
  auto parsed = engine::BundleFile::Parse(*bytes);
  if (!parsed) {
    // A manifest stored with the byte transform.
    std::string plain = *bytes;
    // The same call serves both directions. It works on a copy, and if that does not parse either,
    // the error shown is the one from the untouched bytes.
    Util::EncryptionOrDecryption(
        std::span<uint8_t>(reinterpret_cast<uint8_t*>(plain.data()), plain.size()),
        settings.encryptionValue, settings.encryptionDivisor1, settings.encryptionDivisor2);
    auto again = engine::BundleFile::Parse(std::move(plain));
    if (!again) {
      err << "inspect: " << path << ": " << parsed.error() << "\n";
      return 1;
    }
    parsed = std::move(again);
  }
  const engine::BundleFile& f = parsed.value();
  // A manifest entry decides the output: the bundles and their dependencies are printed and the
  // command ends without listing assets.
  for (const auto& e : f.entries())
    if (e.kind == AssetKind::Manifest) {
      auto m = engine::DecodeManifest(f.Payload(e));
      if (!m) {
        err << "inspect: " << path << ": " << m.error() << "\n";
        return 1;
      }
      // The opening bracket is written only after decoding has succeeded, so a failure leaves no
      // half-finished JSON on the output.
      if (json) out << "{\"bundles\":[";
      bool first = true;
      for (const auto& b : m.value()) {
        if (json) {
          out << (first ? "" : ",") << "{\"name\":" << JsonString(b.name) << ",\"dependencies\":[";
          for (size_t i = 0; i < b.dependencies.size(); ++i)
            out << (i ? "," : "") << JsonString(b.dependencies[i]);
          out << "]}";
        } else {
          out << b.name;
          for (const auto& d : b.dependencies) out << "\n    " << d;
          out << "\n";
        }
        first = false;
      }
      if (json) out << "]}\n";
      return 0;
    }
  // A file without entries gives an empty "assets" array in JSON mode and no output at all in
  // plain mode.
  if (json) out << "{\"assets\":[";
  bool first = true;
  for (const auto& e : f.entries()) {
    if (json)
      out << (first ? "" : ",") << "{\"name\":" << JsonString(e.name) << ",\"kind\":\""
          << engine::AssetKindName(e.kind) << "\",\"size\":" << e.size << "}";
    else
      out << e.name << "\t" << engine::AssetKindName(e.kind) << "\t" << e.size << "\n";
    first = false;
  }
  if (json) out << "]}\n";
  return 0;
}
