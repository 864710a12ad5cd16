/*
 * Makes an update zip from two finished application folders: the files that are new or different
 * in the newer packaged archive, plus that build's version file. Versions are checked first, both
 * archives are unpacked into a scratch folder, the differences are copied to a stage folder, and
 * the stage is zipped. A signature covers the finished zip's bytes, so the zip must not be touched
 * after signing. The releases file is updated last, once the zip and the requested signature are
 * in place.
 */
#include "PackageCommands.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "AppCommands.h"
#include "engine/reflect/Bind.h"
#include "shell/content/CommandArgs.h"
#include "shell/content/ContentFiles.h"
#include "shell/settings/AppSettings.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/JsonRecord.h"
#include "shell/util/Util.h"
#include "shell/zip/ZipUtility.h"

namespace fs = std::filesystem;
using LuaFramework::AppSettings;
using VersionSpace::VersionConfig;

namespace {

// Every regular file under dir by its relative path ('/'-separated).
std::map<std::string, fs::path> FilesUnder(const fs::path& dir) {
  std::map<std::string, fs::path> files;
  std::error_code ec;
  // is_regular_file follows symbolic links, so links need their own test to be left out. The map
  // keeps the names sorted, which also fixes the order of the report lines.
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec))
      files[it->path().lexically_relative(dir).generic_string()] = it->path();
  return files;
}

// The file's bytes are kept beside the parsed version so that the package carries the new build's
// version file unchanged, not a rewritten form of it.
struct AppSide {
  std::string version;
  std::string versionFile;  // the version file's bytes
};

std::optional<AppSide> ReadApp(const fs::path& dir, std::ostream& err) {
  const fs::path file = AppFolder::VersionFile(dir);
  auto text = engine::ReadFileBytes(file);
  if (!text) {
    err << "package: no version file at " << file.string() << "\n";
    return std::nullopt;
  }
  auto parsed = LuaFramework::ParseJsonRecord(engine::reflect::TypeOf<VersionConfig>(), *text);
  if (!parsed) {
    err << "package: " << file.string() << ": " << parsed.error() << "\n";
    return std::nullopt;
  }
  std::string version = std::static_pointer_cast<VersionConfig>(parsed.value())->version;
  try {
    // Rejecting a malformed version here lets the later comparison of the two builds run without a
    // try block.
    VersionConfig::CompareVersion(version, version);
  } catch (const std::exception&) {
    err << "package: " << file.string() << ": the version \"" << version
        << "\" is not three numbers\n";
    return std::nullopt;
  }
  return AppSide{std::move(version), *text};
}

// The raw 64-byte Ed25519 signature of bytes, or nothing with the reason in err.
std::optional<std::string> SignEd25519(const std::string& bytes, const fs::path& keyFile,
                                       std::ostream& err) {
  auto pem = engine::ReadFileBytes(keyFile);
  if (!pem) {
    err << "package: cannot read the key " << keyFile.string() << "\n";
    return std::nullopt;
  }
  // The BIO reads straight from pem's memory without copying it, so pem has to stay alive and
  // unchanged while the key is parsed.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem->data(), int(pem->size())),
                                                BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  // PEM_read_bio_PrivateKey accepts other key types as well, so the type is tested before the
  // signature code relies on 64 bytes.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    err << "package: " << keyFile.string() << " is not an Ed25519 private key in PEM\n";
    return std::nullopt;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string sig(64, '\0');
  size_t length = sig.size();
  // Ed25519 takes no separate digest, hence the null digest argument, and signs the whole message
  // in one call. length goes in as the buffer's size and comes back as the signature's.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1 ||
      length != 64) {
    err << "package: signing failed\n";
    return std::nullopt;
  }
  return sig;
}

// Records the package in the releases file (made when missing); other members are kept.
bool AddToReleases(const fs::path& releases, const std::string& channel, const AppSide& from,
                   const AppSide& to, const fs::path& package, std::ostream& err) {
  std::error_code ec;
  // Both paths are resolved before they are compared, so links and ".." do not distort the result;
  // the weak form allows parts that do not exist yet. With releases at /srv/releases.json,
  // /srv/pkg/a.zip gives "pkg/a.zip", while /tmp/a.zip gives "../tmp/a.zip" and is refused.
  const fs::path rootDir = fs::weakly_canonical(fs::absolute(releases).parent_path(), ec);
  const fs::path rel = fs::weakly_canonical(fs::absolute(package), ec).lexically_relative(rootDir);
  if (ec || rel.empty() || *rel.begin() == "..") {
    err << "package: " << package.string() << " is not under " << rootDir.string()
        << ", the folder of the releases file, so the devserver cannot serve it\n";
    return false;
  }
  rapidjson::Document doc;
  if (auto text = engine::ReadFileBytes(releases)) {
    doc.Parse(text->data(), text->size());
    if (doc.HasParseError() || !doc.IsObject()) {
      err << "package: " << releases.string() << " is not a JSON object\n";
      return false;
    }
  } else {
    doc.SetObject();
  }
  auto& alloc = doc.GetAllocator();
  auto str = [&](const std::string& s) {
    // The text is copied into the document's allocator, so temporaries such as the generic path
    // string may be passed.
    return rapidjson::Value(s.c_str(), rapidjson::SizeType(s.size()), alloc);
  };
  // The object member name of parent, made (or replaced when not an object).
  auto object = [&](rapidjson::Value& parent, const std::string& name) -> rapidjson::Value& {
    auto it = parent.FindMember(name.c_str());
    if (it == parent.MemberEnd()) {
      parent.AddMember(str(name), rapidjson::Value(rapidjson::kObjectType), alloc);
      // AddMember may move the parent's member storage, so the new member is looked up again to
      // get a valid reference.
      it = parent.FindMember(name.c_str());
    } else if (!it->value.IsObject()) {
      it->value.SetObject();
    }
    return it->value;
  };
  rapidjson::Value& entry = object(object(doc, "channels"), channel);
  // Has to come before the reference to packages is taken: adding a member to entry afterwards
  // could move its members and leave that reference dangling.
  if (!entry.HasMember("current")) entry.AddMember("current", str(to.version), alloc);
  rapidjson::Value& packages = object(entry, "packages");
  rapidjson::Value& record = object(packages, from.version);
  // Each starting version has one record per channel. Packaging from the same version again
  // replaces it, and fields left from the earlier record do not survive.
  record.RemoveAllMembers();
  record.AddMember("url", str(rel.generic_string()), alloc);

  auto current = entry.FindMember("current");
  // current moves forward only: if it is 1.0.5 and this package leads to 1.0.3, the package is
  // recorded but current stays. A current just added above compares as equal and is left alone;
  // one that is not a string is replaced.
  bool newer = true;
  if (current->value.IsString()) {
    try {
      newer = VersionConfig::CompareVersion(to.version, current->value.GetString()) > 0;
    } catch (const std::exception&) {
      newer = true;  // a broken current version is replaced
    }
  }
  if (newer) current->value = str(to.version);

  rapidjson::StringBuffer buf;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
  w.SetIndent(' ', 2);
  doc.Accept(w);
  if (!engine::WriteFileAtomically(releases, std::string(buf.GetString(), buf.GetSize()) + "\n")) {
    err << "package: cannot write " << releases.string() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int RunPackageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const char* usage =
      "usage: package OLD NEW OUT.zip [--sign KEY.pem] [--releases FILE --channel C]\n";
  std::optional<std::string> keyFile, releases, channel;
  auto parsed = ParseCommandArgs(
      "package", args, {{"--sign", &keyFile}, {"--releases", &releases}, {"--channel", &channel}},
      usage);
  if (!parsed) {
    err << parsed.error();
    return 2;
  }
  const std::vector<std::string>& positional = *parsed;
  // --releases and --channel are accepted together or not at all, which is why the channel can be
  // dereferenced later without a test. An empty channel is refused because it would become a
  // member name.
  if (positional.size() != 3 || releases.has_value() != channel.has_value() ||
      (channel && channel->empty())) {
    err << usage;
    return 2;
  }
  const fs::path oldDir = positional[0], newDir = positional[1], outZip = positional[2];

  // The new build's settings name its files; its archive and version file name them too.
  auto loaded = AppSettings::Load(newDir.string());
  if (!loaded) {
    err << "package: " << loaded.error() << "\n";
    return 1;
  }
  const AppSettings& settings = loaded.value();
  auto from = ReadApp(oldDir, err);
  auto to = ReadApp(newDir, err);
  if (!from || !to) return 1;
  // Equal versions are refused too, so a package leads strictly forward.
  if (VersionConfig::CompareVersion(to->version, from->version) <= 0) {
    err << "package: NEW's version " << to->version << " is not newer than OLD's " << from->version
        << "\n";
    return 1;
  }

  Scratch scratch("gameshell-package");
  const fs::path oldFiles = scratch.path() / "old", newFiles = scratch.path() / "new",
                 stage = scratch.path() / "stage";
  for (auto [dir, files] : {std::pair{oldDir, oldFiles}, std::pair{newDir, newFiles}}) {
    // Both archives are looked up by the new build's clientType, so the old folder must hold an
    // archive of that same name.
    const fs::path archive = AppFolder::Archive(dir, settings.clientType);
    if (!LuaFramework::ZipUtility::UnzipFile(archive.string(), files.string())) {
      err << "package: cannot extract " << archive.string() << "\n";
      return 1;
    }
  }
  const auto before = FilesUnder(oldFiles), after = FilesUnder(newFiles);
  // The name the version file goes by inside a package, derived from the new build's key. The
  // comparison skips it because it is staged separately, whether or not it changed.
  const std::string versionName =
      LuaFramework::Util::md5FileName(settings.md5FileNameKey, AppFolder::kVersionFile);
  std::error_code ec;
  size_t changed = 0;
  for (const auto& [name, path] : after) {
    auto old = before.find(name);
    if (name == versionName) continue;
    if (old != before.end()) {
      // A file that cannot be read on either side counts as changed and goes on to the copy, which
      // reports its own failure.
      auto was = engine::ReadFileBytes(old->second), now = engine::ReadFileBytes(path);
      if (was && now && *was == *now) continue;
    }
    fs::create_directories((stage / name).parent_path(), ec);
    fs::copy_file(path, stage / name, ec);
    if (ec) {
      err << "package: cannot stage " << name << ": " << ec.message() << "\n";
      return 1;
    }
    out << "  " << (old == before.end() ? "added   " : "changed ") << name << "\n";
    ++changed;
  }
  // Removals are only reported: the package holds files to write and has no entry that stands for
  // a deletion.
  for (const auto& [name, path] : before)
    if (!after.count(name))
      out << "  removed " << name << " (a package cannot delete it; it stays on devices)\n";
  // When no file differed, the loop has not created the stage folder. The package then consists of
  // the version file alone.
  fs::create_directories(stage, ec);
  if (!engine::WriteFileAtomically(stage / versionName, to->versionFile)) {
    err << "package: cannot stage the version file\n";
    return 1;
  }

  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(stage, ec)) entries.push_back(e.path().string());
  std::sort(entries.begin(), entries.end());
  // A bare "out.zip" has an empty parent path, and there is no folder to create. If making the
  // folder fails, the zip step below reports it.
  if (!outZip.parent_path().empty()) fs::create_directories(outZip.parent_path(), ec);
  if (!LuaFramework::ZipUtility::Zip(entries, outZip.string())) {
    err << "package: cannot write " << outZip.string() << "\n";
    return 1;
  }
  // The suffix is appended to the whole name, giving "out.zip.sig" and not "out.sig".
  fs::path sigFile = outZip;
  sigFile += ".sig";
  if (keyFile) {
    // The zip is read back from disk, so the signature covers exactly the bytes that will be
    // handed out.
    auto bytes = engine::ReadFileBytes(outZip);
    auto sig = bytes ? SignEd25519(*bytes, *keyFile, err) : std::nullopt;
    if (!sig || !engine::WriteFileAtomically(sigFile, *sig)) {
      // SignEd25519 has already written its own reason when it returns nothing, so this message is
      // for a failed write alone.
      if (sig) err << "package: cannot write " << sigFile.string() << "\n";
      fs::remove(sigFile, ec);  // never leave a signature of an older package beside it
      return 1;
    }
  } else if (fs::remove(sigFile, ec)) {
    // A signature from an earlier run covers the previous zip's bytes and would not match this
    // one, so an unsigned build removes it.
    out << "package: removed the old signature " << sigFile.string() << "\n";
  }
  if (releases && !AddToReleases(*releases, *channel, *from, *to, outZip, err)) return 1;
  out << "package: " << outZip.string() << " takes " << from->version << " to " << to->version
      << ": " << changed << " files and the version file" << (keyFile ? ", signed" : "") << "\n";
  return 0;
}
