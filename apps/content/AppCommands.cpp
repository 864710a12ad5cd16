/*
 * Turns a content source and an app template into a finished application folder, in one pass that
 * stops at the first failure. Order matters: the source and template are located, the settings are
 * written into the destination and loaded back from there, and then the bundles are built with
 * those loaded settings, zipped and placed beside the version record. The template's Resources are
 * copied last. The settings JSON is edited as a document, so members this code does not know
 * survive. A failure part-way leaves in the destination what was already written.
 */
#include "AppCommands.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/reflect/Bind.h"
#include "shell/content/BundleCommands.h"
#include "shell/content/CommandArgs.h"
#include "shell/content/ContentFiles.h"
#include "shell/content/Project.h"
#include "shell/settings/AppSettings.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/JsonRecord.h"
#include "shell/zip/ZipUtility.h"

namespace fs = std::filesystem;
using LuaFramework::AppSettings;
using VersionSpace::VersionConfig;

namespace {

// Comparing the text with itself is a parse check: the result is dropped, and an exception from
// CompareVersion means the text is not a version.
bool ValidVersion(const std::string& v) {
  try {
    VersionConfig::CompareVersion(v, v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The settings file's text with rootUrl replaced and, when asked, allowUnsignedPackages set
// (other members kept, in their order).
std::optional<std::string> WithMembers(const std::string& text,
                                       const std::optional<std::string>& rootUrl,
                                       bool allowUnsigned) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  // An existing member is changed in place and keeps its position; a new one goes to the end.
  // StringRef stores just the pointer, so name has to outlive doc, as the string literals passed
  // below do.
  auto set = [&](const char* name, rapidjson::Value value) {
    if (auto it = doc.FindMember(name); it != doc.MemberEnd())
      it->value = value;
    else
      doc.AddMember(rapidjson::StringRef(name), value, doc.GetAllocator());
  };
  // The allocator overload copies the URL into the document, so the value does not depend on the
  // caller's string.
  if (rootUrl)
    set("rootUrl", rapidjson::Value(rootUrl->c_str(), rapidjson::SizeType(rootUrl->size()),
                                    doc.GetAllocator()));
  // False does not write or remove the member: whatever the text already says about it stays.
  if (allowUnsigned) set("allowUnsignedPackages", rapidjson::Value(true));
  rapidjson::StringBuffer buf;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
  w.SetIndent(' ', 2);
  doc.Accept(w);
  return std::string(buf.GetString(), buf.GetSize()) + "\n";
}

// Whether the settings text names a package key. Text that is not a JSON object counts as
// having one here: it fails as such when the settings are read.
bool HasPublicKey(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return true;
  // A member of another type, or an empty string, counts as no key. The PEM itself is not parsed
  // here.
  auto it = doc.FindMember("packagePublicKey");
  return it != doc.MemberEnd() && it->value.IsString() && it->value.GetStringLength() > 0;
}

}  // namespace

int RunAppCommand(const std::vector<std::string>& args, const std::optional<std::string>& appOption,
                  std::ostream& out, std::ostream& err) {
  const char* usage =
      "usage: app SRC APPDIR [--version V] [--root-url URL] [--settings FILE] "
      "[--allow-unsigned] [--warnings-as-errors]\n";
  std::optional<std::string> version, rootUrl, settingsFile;
  bool allowUnsigned = false, warningsAsErrors = false;
  auto parsed = ParseCommandArgs("app", args,
                                 {{"--version", &version},
                                  {"--root-url", &rootUrl},
                                  {"--settings", &settingsFile},
                                  {"--allow-unsigned", nullptr, &allowUnsigned},
                                  {"--warnings-as-errors", nullptr, &warningsAsErrors}},
                                 usage);
  if (!parsed) {
    err << parsed.error();
    return 2;
  }
  const std::vector<std::string>& positional = *parsed;
  if (positional.size() != 2) {
    err << usage;
    return 2;
  }
  // Checked before a file is touched and answered with 2, since the bad value came from the
  // command line. The same test further down returns 1, because there the version may come from
  // the source's file.
  if (version && !ValidVersion(*version)) {
    err << "app: --version needs three numbers like 1.0.2, got \"" << *version << "\"\n";
    return 2;
  }
  if (rootUrl && !rootUrl->ends_with("/")) *rootUrl += "/";
  fs::path src = positional[0];
  const fs::path dst = positional[1];
  // A project's root stands for its content source.
  auto project = FindProject(src);
  // The result has two layers: an error ends the command, while a success may still hold no
  // project, and then src is used as given.
  if (!project) {
    err << "app: " << project.error() << "\n";
    return 1;
  }
  std::error_code probe;
  // equivalent compares what the paths lead to, so "." or a symbolic link to the root matches too.
  // With the error code, a missing src gives false instead of an exception. This has to come
  // before AppFolderFor, which is given the resulting src.
  if (*project && fs::equivalent((*project)->root, src, probe)) src = (*project)->content;
  auto appFolder = AppFolderFor(appOption, src, "app");
  if (!appFolder) {
    err << appFolder.error() << "\n";
    return 1;
  }
  const std::string appDir = *appFolder;
  const fs::path settingsPath =
      settingsFile ? fs::path(*settingsFile) : fs::path(appDir) / "gameshell.json";
  std::error_code ec;
  // With one folder in both roles, the template's gameshell.json would be overwritten and its
  // Resources deleted before they could be copied. A destination that does not exist yet compares
  // as false and passes.
  if (fs::equivalent(dst, appDir, ec)) {
    err << "app: APPDIR is the app its Resources come from; choose another folder\n";
    return 2;
  }

  // The settings go in first: the bundles are built with the keys the app will read.
  auto read = engine::ReadFileBytes(settingsPath);
  if (!read) {
    err << "app: cannot read " << settingsPath.string() << "\n";
    return 1;
  }
  std::optional<std::string> settingsText = std::move(*read);
  // Update packages carry scripts: an app is made to verify them unless told otherwise.
  if (!HasPublicKey(*settingsText)) {
    if (!allowUnsigned) {
      err << "app: " << settingsPath.string()
          << " has no packagePublicKey, so the app could not verify its update packages; add "
             "the PEM of an Ed25519 public key (openssl genpkey -algorithm ed25519 -out key.pem; "
             "openssl pkey -in key.pem -pubout) or pass --allow-unsigned\n";
      return 1;
    }
  } else {
    allowUnsigned = false;  // the key is the check: nothing to opt out of
  }
  // With neither change wanted, the text goes to the app byte for byte instead of being
  // reformatted by the JSON writer.
  if (rootUrl || allowUnsigned) {
    settingsText = WithMembers(*settingsText, rootUrl, allowUnsigned);
    if (!settingsText) {
      err << "app: " << settingsPath.string() << " is not a JSON object\n";
      return 1;
    }
  }
  // Creating the packaged subfolder also creates dst itself, so gameshell.json, the archive and
  // the version file have their folders from here on.
  fs::create_directories(dst / AppFolder::kPackaged, ec);
  if (ec || !WriteAll(dst / "gameshell.json", *settingsText)) {
    err << "app: cannot write into " << dst.string() << "\n";
    return 1;
  }
  // Loaded from the copy in dst, not from the template, so that the build below uses the replaced
  // rootUrl and whatever else the app will find there.
  auto loaded = AppSettings::Load(dst.string());
  if (!loaded) {
    err << "app: " << loaded.error() << "\n";
    return 1;
  }
  const AppSettings& settings = loaded.value();
  AppSettings::Apply(settings);  // the version record's defaults follow the app's rootUrl

  // The version record: the source's fields over the defaults, then what this build decides.
  std::shared_ptr<VersionConfig> config = std::make_shared<VersionConfig>();
  // A source without a readable VersionConfig.json is no error: the default record stands. The
  // cast below is valid because the record is parsed as VersionConfig's own reflected type.
  if (auto text = engine::ReadFileBytes(src / "VersionConfig.json")) {
    auto parsed = LuaFramework::ParseJsonRecord(engine::reflect::TypeOf<VersionConfig>(), *text);
    if (!parsed) {
      err << "app: " << (src / "VersionConfig.json").string() << ": " << parsed.error() << "\n";
      return 1;
    }
    config = std::static_pointer_cast<VersionConfig>(parsed.value());
  }
  if (version) config->version = *version;
  // The version may come from the option, the source's file or the defaults, so it is the final
  // value that is tested.
  if (!ValidVersion(config->version)) {
    err << "app: the version \"" << config->version << "\" is not three numbers\n";
    return 1;
  }
  if (rootUrl) {
    config->rootUrl = *rootUrl;
    config->versionUrl = *rootUrl + "webapi/update_list";
  }
  config->needUnpack = true;

  Scratch scratch("gameshell-content");
  const fs::path built = scratch.path() / "built";
  const fs::path resources = fs::path(appDir) / "Resources";
  // The build runs as a command of its own, so the flag is handed on as a word. Its exit code is
  // returned unchanged, with its messages already sent to err.
  std::vector<std::string> buildArgs{src.string(), built.string()};
  if (warningsAsErrors) buildArgs.push_back("--warnings-as-errors");
  int rc = RunBuildCommand(buildArgs, settings, out, err, &resources);
  if (rc != 0) return rc;

  // The archive's entries are the data-folder names the build wrote, at its top level.
  std::vector<std::string> entries;
  // Directory order is unspecified; sorting keeps the archive's entry order independent of the
  // file system. A failure to open the folder stays in ec and is tested together with the zip
  // below.
  for (const auto& e : fs::directory_iterator(built, ec)) entries.push_back(e.path().string());
  std::sort(entries.begin(), entries.end());
  const fs::path archive = AppFolder::Archive(dst, settings.clientType);
  if (ec || !LuaFramework::ZipUtility::Zip(entries, archive.string())) {
    err << "app: cannot write " << archive.string() << "\n";
    return 1;
  }
  const std::string record =
      LuaFramework::WriteJsonRecord(engine::reflect::TypeOf<VersionConfig>(), config.get());
  if (!WriteAll(AppFolder::VersionFile(dst), record)) {
    err << "app: cannot write " << AppFolder::VersionFile(dst).string() << "\n";
    return 1;
  }

  // The earlier copy is cleared first, because files dropped from the template would otherwise
  // stay, and copy without an overwrite option reports an existing file as an error. A template
  // without Resources is accepted and leaves dst without them.
  fs::remove_all(dst / "Resources", ec);
  if (fs::is_directory(resources, ec)) {
    fs::copy(resources, dst / "Resources", fs::copy_options::recursive, ec);
    if (ec) {
      err << "app: cannot copy " << resources.string() << ": " << ec.message() << "\n";
      return 1;
    }
  }
  out << "app: " << dst.string() << " version " << config->version << ", " << entries.size()
      << " files in " << archive.filename().string() << "\n";
  return 0;
}
