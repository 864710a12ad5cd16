/*
 * Runs the content tool's "app" and "package" commands on temporary folders and checks their exit
 * status and the files they leave. The fixture makes a content source and reads the demo's file
 * name key, so tests can work out the hashed names of files in an archive. MakeApp turns the
 * source into an app of a given version; the package tests make two such apps and have the tool
 * pack the difference. Results are read back with the shell's own settings, version and signature
 * code, so the tool and the player have to agree on the formats.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <memory>
#include <set>
#include <span>

#include "TestSupport.h"
#include "content/ContentToolSupport.h"
#include "engine/reflect/Bind.h"
#include "shell/settings/AppSettings.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/JsonRecord.h"
#include "shell/util/Util.h"
#include "shell/version/PackageCheck.h"

namespace {

namespace fs = std::filesystem;
using gstest::ReadWholeFile;
using gstest::RunContentTool;
using gstest::WriteTextFile;
using LuaFramework::Util;
using VersionSpace::VersionConfig;

const std::string kDemo = std::string(GS_SOURCE_DIR) + "/apps/demo";

// A view without a copy: the string has to outlive the span.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A parse failure is recorded here but does not stop the test, so callers assert on the returned
// pointer before using it.
std::shared_ptr<VersionConfig> ReadVersionFile(const std::string& text) {
  auto parsed = LuaFramework::ParseJsonRecord(engine::reflect::TypeOf<VersionConfig>(), text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::static_pointer_cast<VersionConfig>(parsed.value()) : nullptr;
}

class AppPackageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto settings = LuaFramework::AppSettings::Load(kDemo);
    ASSERT_TRUE(settings) << settings.error();
    // The tool is run with the same app folder, so this key gives the file names it writes.
    key_ = settings.value().md5FileNameKey;
    gstest::MakeContentSource(src_);
  }
  std::string Hashed(const std::string& name) const { return Util::md5FileName(key_, name); }
  // The demo has no package key, so the command needs --allow-unsigned to succeed. ASSERT_EQ only
  // leaves this helper: after a failure the calling test goes on.
  void MakeApp(const fs::path& dir, const std::string& version) {
    auto r = RunContentTool({"--app", kDemo, "app", src_.string(), dir.string(), "--version",
                             version, "--root-url", "https://127.0.0.1:9443", "--allow-unsigned"});
    ASSERT_EQ(r.status, 0) << r.output;
  }

  gstest::TempDir tmp_;
  fs::path src_ = tmp_.path() / "src";
  std::string key_;
};

TEST_F(AppPackageCommands, AppFolderHoldsTheBuiltBundlesTheVersionFileAndTheSettings) {
  const fs::path app = tmp_.path() / "app";
  MakeApp(app, "1.0.3");

  // The archive holds exactly what "build" makes: the data folder's layout.
  auto r =
      RunContentTool({"--app", kDemo, "build", src_.string(), (tmp_.path() / "built").string()});
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<std::string, std::string> built;
  // Keyed by file name with the whole contents as value, to be compared directly with the unpacked
  // archive.
  for (const auto& e : fs::directory_iterator(tmp_.path() / "built"))
    built[e.path().filename().string()] = ReadWholeFile(e.path());
  auto archived = gstest::ZipFiles(app / "StreamingAssets" / "android.zip");
  // Names and bytes must both match, so two separate builds of one source have to give identical
  // files.
  EXPECT_EQ(archived, built);
  EXPECT_TRUE(archived.count(Hashed("ui.ab")));
  EXPECT_TRUE(archived.count(Hashed("common.ab")));
  EXPECT_TRUE(archived.count("Android"));

  auto config = ReadVersionFile(ReadWholeFile(app / "StreamingAssets" / "VersionConfig.bytes"));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->version, "1.0.3");
  EXPECT_TRUE(config->needUnpack);
  // The root URL was given without its final slash; the tool adds it, and the update address is
  // built on the result.
  EXPECT_EQ(config->rootUrl, "https://127.0.0.1:9443/");
  EXPECT_EQ(config->versionUrl, "https://127.0.0.1:9443/webapi/update_list");
  EXPECT_EQ(config->appName, "TestGame");  // from the source's VersionConfig.json
  EXPECT_EQ(config->bundleCache, 7);

  auto settings = LuaFramework::AppSettings::Load(app.string());
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings.value().rootUrl, "https://127.0.0.1:9443/");
  // Settings not given on the command line carry over from the source app.
  EXPECT_EQ(settings.value().apiCode, LuaFramework::AppSettings::Load(kDemo).value().apiCode);
  EXPECT_EQ(ReadWholeFile(app / "Resources" / "main.scene.json"),
            ReadWholeFile(kDemo + "/Resources/main.scene.json"));
}

// Status 2 stands for a command line that is refused (a version that is not three numbers, a
// missing argument, a target that is the source app), status 1 for a well-formed command whose
// work fails, here on a missing source folder.
TEST_F(AppPackageCommands, AppRefusesBadVersionsAndItsOwnSourceApp) {
  const fs::path copy = tmp_.path() / "demo-copy";
  // A copy, so that a tool which did delete its source would not harm the real demo. The case
  // below names it as copy/., which a plain comparison of the two strings would not recognise as
  // the same folder.
  fs::copy(kDemo, copy, fs::copy_options::recursive);
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--app", kDemo, "app", src_.string(), (tmp_.path() / "a").string(), "--version", "1.2"}, 2},
      {{"--app", kDemo, "app", src_.string(), (tmp_.path() / "a").string(), "--version", "1.x.0"},
       2},
      // APPDIR the very app its Resources are copied from: they would be deleted first.
      {{"--app", copy.string(), "app", src_.string(), (copy / ".").string()}, 2},
      {{"app", src_.string()}, 2},
      {{"--app", kDemo, "app", (tmp_.path() / "missing").string(), (tmp_.path() / "b").string(),
        "--allow-unsigned"},
       1},
  };
  for (const auto& c : cases) {
    auto r = RunContentTool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.output;
  }
  EXPECT_TRUE(fs::exists(copy / "Resources" / "main.scene.json"));
}

// An app made from settings without a package key could never verify its updates: made only
// when asked for with --allow-unsigned, which the app's settings then say.
TEST_F(AppPackageCommands, AppWithoutAPackageKeyIsMadeOnlyWhenUnsignedIsAskedFor) {
  const std::string demo = ReadWholeFile(kDemo + "/gameshell.json");
  const fs::path keyed = tmp_.path() / "keyed.json";
  // Cuts the settings at their last closing brace and appends one more member, so everything else
  // stays as in the demo.
  WriteTextFile(keyed, demo.substr(0, demo.rfind('}')) +
                           ",\"packagePublicKey\":\"-----BEGIN PUBLIC KEY-----\\nMCow\\n\"}");
  const struct {
    const char* name;
    bool key;
    bool allow;
    int status;
    // The expected allowUnsignedPackages. It stays false when a key is present, even if
    // --allow-unsigned was given.
    bool unsignedSetting;
  } cases[] = {
      {"no key", false, false, 1, false},
      {"no key, --allow-unsigned", false, true, 0, true},
      {"a key", true, false, 0, false},
      {"a key, --allow-unsigned", true, true, 0, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so the check that a refused run left none is not upset by an
    // earlier case.
    const fs::path dir = tmp_.path() / ("app" + std::to_string(n++));
    std::vector<std::string> args{"--app", kDemo, "app", src_.string(), dir.string()};
    if (c.key) args.insert(args.end(), {"--settings", keyed.string()});
    if (c.allow) args.push_back("--allow-unsigned");
    auto r = RunContentTool(args);
    ASSERT_EQ(r.status, c.status) << r.output;
    if (c.status != 0) {
      EXPECT_NE(r.output.find("has no packagePublicKey"), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("--allow-unsigned"), std::string::npos) << r.output;
      EXPECT_FALSE(fs::exists(dir));
      continue;
    }
    auto settings = LuaFramework::AppSettings::Load(dir.string());
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings.value().allowUnsignedPackages, c.unsignedSetting);
    EXPECT_EQ(settings.value().packagePublicKey.empty(), !c.key);
  }
}

// Packs the step from 1.0.1 to 1.0.2 with a signature and a releases entry, then checks the
// archive's names and contents, the signature and the entry in turn, and last that an unsigned
// rerun removes the signature.
TEST_F(AppPackageCommands, PackageHoldsExactlyTheChangedFilesAndTheNewVersionFile) {
  const fs::path a1 = tmp_.path() / "a1", a2 = tmp_.path() / "a2", root = tmp_.path() / "root";
  MakeApp(a1, "1.0.1");
  // Rewriting a file in ui changes an existing bundle, and the folder extra makes a new one. The
  // second app is built from the same source after both edits, so these are the only content
  // differences.
  WriteTextFile(src_ / "bundles" / "ui" / "title.txt", "Title v2");
  WriteTextFile(src_ / "bundles" / "extra" / "new.txt", "new bundle");
  MakeApp(a2, "1.0.2");

  const fs::path out = root / "packages" / "1.0.1-1.0.2.zip";
  const std::string pub = gstest::MakeEd25519Key(tmp_.path() / "key.pem", tmp_.path() / "pub.pem");
  auto r = RunContentTool({"package", a1.string(), a2.string(), out.string(), "--sign",
                           (tmp_.path() / "key.pem").string(), "--releases",
                           (root / "releases.json").string(), "--channel", "android"});
  ASSERT_EQ(r.status, 0) << r.output;

  auto files = gstest::ZipFiles(out);
  auto newArchive = gstest::ZipFiles(a2 / "StreamingAssets" / "android.zip");
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name);
  // ui changed, extra is new, the manifest lists extra; common and the scripts did not change.
  EXPECT_EQ(names, (std::set<std::string>{Hashed("ui.ab"), Hashed("extra.ab"), "Android",
                                          Hashed("VersionConfig.bytes")}));
  EXPECT_EQ(files[Hashed("ui.ab")], newArchive[Hashed("ui.ab")]);
  EXPECT_EQ(files[Hashed("VersionConfig.bytes")],
            ReadWholeFile(a2 / "StreamingAssets" / "VersionConfig.bytes"));

  const std::string zip = ReadWholeFile(out);
  fs::path sigFile = out;
  sigFile += ".sig";
  const std::string sig = ReadWholeFile(sigFile);
  // An Ed25519 signature is 64 bytes long.
  EXPECT_EQ(sig.size(), 64u);
  // An empty result means that the signature matches; otherwise the optional holds a value.
  EXPECT_EQ(LuaFramework::PackageCheck::CheckSignature(Bytes(zip), Bytes(sig), pub), std::nullopt);
  std::string tampered = zip;
  // Flips one bit in the middle of the archive; that alone has to break the signature.
  tampered[tampered.size() / 2] ^= 1;
  EXPECT_NE(LuaFramework::PackageCheck::CheckSignature(Bytes(tampered), Bytes(sig), pub),
            std::nullopt);
  // Outside CI the test is skipped from here on when openssl is not installed; the checks above
  // have run by then.
  GS_NEED_TOOL("openssl");
  // A second opinion from an independent implementation. Ed25519 signs the message itself, hence
  // -rawin with the whole archive and not a digest.
  auto v = gstest::RunShell("openssl pkeyutl -verify -pubin -inkey '" +
                            (tmp_.path() / "pub.pem").string() + "' -rawin -in '" + out.string() +
                            "' -sigfile '" + sigFile.string() + "'");
  EXPECT_EQ(v.status, 0) << v.output;

  auto releases = gstest::ReadWholeFile(root / "releases.json");
  rapidjson::Document doc;
  doc.Parse(releases.c_str());
  // Indexing a value that is not an object trips an assertion in rapidjson, so the test stops here
  // first.
  ASSERT_TRUE(doc.IsObject()) << releases;
  const auto& android = doc["channels"]["android"];
  EXPECT_STREQ(android["current"].GetString(), "1.0.2");
  // The URL is the archive's path relative to the folder of releases.json:
  // root/packages/1.0.1-1.0.2.zip becomes packages/1.0.1-1.0.2.zip.
  EXPECT_STREQ(android["packages"]["1.0.1"]["url"].GetString(), "packages/1.0.1-1.0.2.zip");

  // Made again unsigned: the old signature would not match the new archive, so it goes.
  r = RunContentTool({"package", a1.string(), a2.string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(fs::exists(sigFile));
}

// Adding a package must merge into the existing releases file. It already names 1.0.5 as current,
// so packing 1.0.2 must not lower it; the 1.0.4 entry and the members outside the channels stay,
// and an entry for 1.0.1 joins them.
TEST_F(AppPackageCommands, ReleasesKeepOtherMembersAndTheNewestCurrentVersion) {
  const fs::path a1 = tmp_.path() / "a1", a2 = tmp_.path() / "a2", root = tmp_.path() / "root";
  MakeApp(a1, "1.0.1");
  MakeApp(a2, "1.0.2");
  WriteTextFile(root / "releases.json",
                R"({"minAppVersion": "1.0.0", "appUrl": "https://example.invalid/store",)"
                R"( "channels": {"android": {"current": "1.0.5", "packages":)"
                R"( {"1.0.4": {"url": "p/1.0.4.zip"}}}}})");
  auto r =
      RunContentTool({"package", a1.string(), a2.string(), (root / "p" / "1.0.1.zip").string(),
                      "--releases", (root / "releases.json").string(), "--channel", "android"});
  ASSERT_EQ(r.status, 0) << r.output;
  rapidjson::Document doc;
  doc.Parse(gstest::ReadWholeFile(root / "releases.json").c_str());
  ASSERT_TRUE(doc.IsObject());
  EXPECT_STREQ(doc["minAppVersion"].GetString(), "1.0.0");
  EXPECT_STREQ(doc["appUrl"].GetString(), "https://example.invalid/store");
  const auto& android = doc["channels"]["android"];
  EXPECT_STREQ(android["current"].GetString(), "1.0.5");
  EXPECT_STREQ(android["packages"]["1.0.4"]["url"].GetString(), "p/1.0.4.zip");
  EXPECT_STREQ(android["packages"]["1.0.1"]["url"].GetString(), "p/1.0.1.zip");
}

// Each case breaks one condition: the target version must be higher than the start, both folders
// must be apps, the key must be readable, and the archive must lie under the folder of
// releases.json, since its URL is relative to that. A missing --channel is a command line error
// and gives 2; the others give 1.
TEST_F(AppPackageCommands, PackageRefusesWhatCannotWork) {
  const fs::path a1 = tmp_.path() / "a1", a2 = tmp_.path() / "a2", root = tmp_.path() / "root";
  MakeApp(a1, "1.0.1");
  MakeApp(a2, "1.0.2");
  WriteTextFile(tmp_.path() / "not-a-key.pem", "-----BEGIN NOTHING-----\n");
  const std::string out = (tmp_.path() / "out.zip").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"going back", {"package", a2.string(), a1.string(), out}, 1},
      {"same version", {"package", a1.string(), a1.string(), out}, 1},
      {"not an app", {"package", tmp_.path().string(), a2.string(), out}, 1},
      {"bad key",
       {"package", a1.string(), a2.string(), out, "--sign",
        (tmp_.path() / "not-a-key.pem").string()},
       1},
      {"package outside the served folder",
       {"package", a1.string(), a2.string(), out, "--releases", (root / "releases.json").string(),
        "--channel", "android"},
       1},
      {"releases without channel",
       {"package", a1.string(), a2.string(), out, "--releases", (root / "releases.json").string()},
       2},
  };
  for (const auto& c : cases) {
    auto r = RunContentTool(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.output;
  }
  // The refused runs with --releases must not have created the file, nor the one with the bad key
  // a signature.
  EXPECT_FALSE(fs::exists(root / "releases.json"));
  EXPECT_FALSE(fs::exists(out + ".sig"));
}

}  // namespace
