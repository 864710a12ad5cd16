/*
 * Checks the update service end to end: form posts signed the way the client signs them go by curl
 * to a running server, and the replies are read back with the client's own parser. Signed and
 * FormEncode build a request, Ask posts it, and Curl also downloads what an answer names. Later
 * tests have the content tool publish builds into the served folder, and the last one runs the
 * player against the service. A request is accepted only if it was signed with the API code its
 * server was started with.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "content/ContentToolSupport.h"
#include "devserver/DevServerProcess.h"
#include "shell/settings/AppSettings.h"
#include "shell/util/Util.h"
#include "shell/version/PackageCheck.h"
#include "shell/version/VersionRequest.h"
#include "shell/version/VersionResponse.h"

namespace {

namespace fs = std::filesystem;
using gstest::DevServerProcess;
using gstest::ReadWholeFile;
using gstest::WriteTextFile;
using VersionSpace::VersionAnswer;
using VersionSpace::VersionRequest;
using VersionSpace::VersionResponse;

const std::string kDemo = std::string(GS_SOURCE_DIR) + "/apps/demo";

// The span only borrows the string's memory, so the string has to live as long as the span is
// used.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The version member of a version file's text, "" when it has none.
std::string ReadVersionRecord(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  // IsObject has to come first: a failed parse leaves doc null, and RapidJSON allows HasMember and
  // operator[] with a name on objects only.
  return doc.IsObject() && doc.HasMember("version") && doc["version"].IsString()
             ? doc["version"].GetString()
             : "";
}

std::string DemoApiCode() { return LuaFramework::AppSettings::Load(kDemo).value().apiCode; }

// A request as the client signs it, with the API code given rather than the settings'.
VersionRequest Signed(const std::string& apiCode, const std::string& channel,
                      const std::string& version) {
  // The hash covers the text GetString builds, so the API code has to be set before it and the
  // securitycode comes last. Changing a field afterwards leaves a stale hash, which is how one
  // test makes a request that must be refused.
  VersionRequest r(channel, version, "");
  r.apicode = apiCode;
  r.securitycode = LuaFramework::Util::md5(r.GetString());
  return r;
}

// Joins the fields as key=value pairs with & between them and percent-encodes each value byte
// outside letters, digits and - . _ ~, so a value of a&b goes out as a%26b. Keys are written as
// they are and must not need encoding.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [k, v] : fields) {
    if (!body.empty()) body += '&';
    body += k + "=";
    // Unsigned, because std::isalnum is undefined for negative values other than EOF and %02X
    // would print more than two digits for them.
    for (unsigned char c : v) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        body += char(c);
      } else {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        body += buf;
      }
    }
  }
  return body;
}

struct Reply {
  int status = 0;
  std::string body;
};

// curl against the server's CA; a body posts it as a form.
Reply Curl(const DevServerProcess& server, const fs::path& scratch, const std::string& url,
           const std::string* form = nullptr) {
  const fs::path out = scratch / "reply", in = scratch / "form";
  fs::remove(out);
  std::string data;
  if (form) {
    WriteTextFile(in, *form);
    // The form travels through a file, so its characters stay clear of the shell's quoting;
    // --data-binary posts the bytes unchanged, and its presence makes curl send a POST.
    data = " --data-binary '@" + in.string() + "'";
  }
  auto r = gstest::RunShell("curl -s --max-time 10 --cacert '" + server.caFile() + "' -o '" +
                            out.string() + "' -w '%{http_code}'" + data + " '" + url + "'");
  // Without -f curl exits 0 for a 403 or 500 as well, so this catches requests that failed before
  // an HTTP reply was complete.
  EXPECT_EQ(r.status, 0) << r.output;
  return {std::atoi(r.output.c_str()), ReadWholeFile(out)};
}

// Uses the path at the server's root. An app whose rootUrl has a path, like /game/ below, is
// answered elsewhere and needs Curl with its own URL.
Reply Ask(const DevServerProcess& server, const fs::path& scratch, const VersionRequest& r) {
  std::string form = FormEncode(r.GetDic());
  return Curl(server, scratch, server.Url() + "/webapi/update_list", &form);
}

class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // android is at 1.0.2, with a package from 1.0.1 and an entry from 1.0.0 whose file is not
    // there; android-cn is at 1.0.1 and has no packages at all.
    WriteTextFile(root_.path() / "releases.json", R"({
      "minAppVersion": "1.0.0", "appUrl": "https://example.invalid/store",
      "channels": {
        "android": {"current": "1.0.2",
                    "packages": {"1.0.1": {"url": "packages/1.0.1-1.0.2.zip"},
                                 "1.0.0": {"url": "packages/missing.zip"}}},
        "android-cn": {"current": "1.0.1"}}})");
    WriteTextFile(root_.path() / "packages" / "1.0.1-1.0.2.zip", package_);
    server_ =
        std::make_unique<DevServerProcess>(root_.str(), std::vector<std::string>{"--app", kDemo});
  }

  gstest::TempDir root_, scratch_;
  // The count of 22 covers the zero byte and the two after it, where the literal alone would stop
  // at 19.
  std::string package_ = std::string("PK\3\4 package bytes \0\1\2", 22);
  std::unique_ptr<DevServerProcess> server_;
};

TEST_F(UpdateServiceTest, AnswersEachKindFromTheReleasesFile) {
  GS_NEED_TOOL("curl");
  const std::string packageUrl = server_->Url() + "/packages/1.0.1-1.0.2.zip";
  struct Case {
    std::string channel, version;
    int status;
    int type;  // in the body; -1 for the failure answers
    int kind;  // what the client makes of it
    std::string url;
  } cases[] = {
      {"android", "1.0.2", 200, 0, VersionAnswer::kUpToDate, ""},
      {"android", "1.0.2.9", 200, 0, VersionAnswer::kUpToDate, ""},
      {"android", "1.0.1", 200, 2, VersionAnswer::kContentUpdate, packageUrl},
      {"android", "0.9.9", 200, 1, VersionAnswer::kNewBuild, "https://example.invalid/store"},
      {"android-cn", "0.9.9", 200, 1, VersionAnswer::kNewBuild, "https://example.invalid/store"},
      {"android-cn", "1.0.1", 200, 0, VersionAnswer::kUpToDate, ""},
      {"android", "1.0.3", 404, -1, VersionAnswer::kRequestFailed, ""},  // no package from there
      {"ios", "1.0.1", 404, -1, VersionAnswer::kRequestFailed, ""},
      {"android", "1.0", 400, -1, VersionAnswer::kRequestFailed, ""},
      {"android", "1.0.0", 500, -1, VersionAnswer::kRequestFailed, ""},  // its file is missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel + " " + c.version);
    Reply reply = Ask(*server_, scratch_.path(), Signed(DemoApiCode(), c.channel, c.version));
    EXPECT_EQ(reply.status, c.status) << reply.body;
    rapidjson::Document doc;
    doc.Parse(reply.body.c_str());
    ASSERT_TRUE(doc.IsObject()) << reply.body;
    EXPECT_EQ(doc["type"].GetInt(), c.type);
    VersionAnswer answer = VersionResponse::ParseAnswer(reply.body);
    EXPECT_EQ(answer.kind, c.kind);
    if (c.kind == VersionAnswer::kNewBuild || c.kind == VersionAnswer::kContentUpdate) {
      ASSERT_EQ(answer.urls.size(), 1u);
      EXPECT_EQ(answer.urls[0], c.url);
    }
    if (c.kind == VersionAnswer::kContentUpdate) {
      // Size and hash are worked out here from package_, independently of the service; the
      // downloaded bytes then have to match what the answer announced.
      EXPECT_EQ(answer.sizes[0], int64_t(package_.size()));
      EXPECT_EQ(answer.sha256s[0], LuaFramework::PackageCheck::Sha256Hex(Bytes(package_)));
      Reply download = Curl(*server_, scratch_.path(), answer.urls[0]);
      EXPECT_EQ(download.body, package_);
      EXPECT_EQ(LuaFramework::PackageCheck::CheckContent(Bytes(download.body), answer.sizes[0],
                                                         answer.sha256s[0]),
                std::nullopt);
    }
  }
}

TEST_F(UpdateServiceTest, WrongSecuritycodeIsRefusedAndLoggedWithoutTheSecret) {
  // Three ways to a wrong securitycode: signed with another API code, version changed after
  // signing, and no securitycode at all.
  VersionRequest otherSecret = Signed("Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2Rr1Qq0Pp", "android", "1.0.1");
  VersionRequest changedAfterSigning = Signed(DemoApiCode(), "android", "1.0.1");
  changedAfterSigning.version = "1.0.0";
  VersionRequest unsignedRequest = Signed(DemoApiCode(), "android", "1.0.1");
  unsignedRequest.securitycode.clear();
  for (const VersionRequest* r : {&otherSecret, &changedAfterSigning, &unsignedRequest}) {
    Reply reply = Ask(*server_, scratch_.path(), *r);
    EXPECT_EQ(reply.status, 403) << reply.body;
    EXPECT_EQ(VersionResponse::ParseAnswer(reply.body).kind, VersionAnswer::kRequestFailed);
    EXPECT_NE(server_->Output().find(
                  "[warning] update: wrong securitycode, request refused: " + r->GetParam() + "\n"),
              std::string::npos)
        << server_->Output();
  }
  EXPECT_EQ(server_->Output().find(DemoApiCode()), std::string::npos);
}

TEST(UpdateServiceSettings, ApiCodeComesFromTheGivenAppOrFile) {
  GS_NEED_TOOL("curl");
  gstest::TempDir root, app, scratch;
  WriteTextFile(root.path() / "releases.json",
                R"({"channels": {"android": {"current": "2.0.0"}}})");
  WriteTextFile(app.path() / "gameshell.json",
                R"({"apiCode": "AppCodeAppCodeAppCodeAppCodeAppC", "rootUrl": "https://h/game/"})");
  // The file ends in a newline that the expected code below does not have, so the server must
  // leave it out of the code.
  WriteTextFile(scratch.path() / "code.txt", "FileCodeFileCodeFileCodeFileCode\n");
  const std::string demo = DemoApiCode();
  // The rootUrl path /game/ moves the service to /game/webapi/update_list in the first case; the
  // second names no app and stays at the server's root.
  struct Case {
    std::vector<std::string> options;
    std::string goodCode, path;
  } cases[] = {
      {{"--app", app.str()}, "AppCodeAppCodeAppCodeAppCodeAppC", "/game/webapi/update_list"},
      {{"--api-code-file", (scratch.path() / "code.txt").string()},
       "FileCodeFileCodeFileCodeFileCode",
       "/webapi/update_list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0]);
    DevServerProcess server(root.str(), c.options);
    // The demo's code is refused by both servers, which shows that the code in force comes from
    // the option given and not from the demo app.
    for (const std::string& code : {c.goodCode, demo}) {
      std::string form = FormEncode(Signed(code, "android", "2.0.0").GetDic());
      Reply reply = Curl(server, scratch.path(), server.Url() + c.path, &form);
      EXPECT_EQ(reply.status, code == c.goodCode ? 200 : 403) << reply.body;
    }
  }
  // An app asked for that has no API code stops the start instead of running unprotected.
  auto r = gstest::RunShell(std::string("'") + GS_DEVSERVER_EXE + "' --port 0 --root '" +
                            root.str() + "' --app '" + scratch.str() + "'");
  EXPECT_EQ(r.status, 1) << r.output;
}

// Without a releases file nothing is published yet: "up to date", and the log says why. An
// update service started with no app to take its code from is off and says which option it needs;
// inside a project made by `new` it takes that project's app.
TEST(UpdateServiceSettings, NoReleasesIsUpToDateAndNoAppIsAnErrorNamingTheOption) {
  GS_NEED_TOOL("curl");
  gstest::TempDir root, scratch;
  {
    DevServerProcess server(root.str(), {"--app", kDemo});
    Reply reply = Ask(server, scratch.path(), Signed(DemoApiCode(), "android", "1.0.1"));
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(VersionResponse::ParseAnswer(reply.body).kind, VersionAnswer::kUpToDate);
    EXPECT_NE(server.Output().find("[warning] update: no releases.json in "), std::string::npos)
        << server.Output();
  }
  {
    DevServerProcess server(root.str());
    Reply reply = Ask(server, scratch.path(), Signed(DemoApiCode(), "android", "1.0.1"));
    EXPECT_EQ(reply.status, 503) << reply.body;
    EXPECT_NE(reply.body.find("no --app DIR given"), std::string::npos) << reply.body;
    EXPECT_NE(server.Output().find("[error] the update service is off: no --app DIR given"),
              std::string::npos)
        << server.Output();
  }
  {
    gstest::TempDir project;
    WriteTextFile(project.path() / "gameshell-project.json", R"({"app": "game-app"})");
    WriteTextFile(project.path() / "game-app" / "gameshell.json",
                  R"({"apiCode": "ProjCodeProjCodeProjCodeProjCode"})");
    // The project file lies two levels above the served folder and names the app relative to
    // itself, so the server has to look upward from its root to find game-app.
    fs::create_directories(project.path() / "server" / "root");
    DevServerProcess server((project.path() / "server" / "root").string());
    Reply good =
        Ask(server, scratch.path(), Signed("ProjCodeProjCodeProjCodeProjCode", "android", "1.0.1"));
    Reply demo = Ask(server, scratch.path(), Signed(DemoApiCode(), "android", "1.0.1"));
    EXPECT_EQ(good.status, 200) << good.body;
    EXPECT_EQ(demo.status, 403) << demo.body;
  }
}

// The whole path: the content tool makes two builds and the package between them into the
// served folder, and the service sends the client to it.
TEST(UpdateServiceWithContentTool, PackagedUpdateIsAnnouncedServedAndSigned) {
  GS_NEED_TOOL("curl");
  gstest::TempDir tmp, root;
  // Started before the builds because the port is only known from then on and goes into their root
  // URL. releases.json does not exist yet, so the service must pick it up later, while running.
  DevServerProcess server(root.str(), {"--app", kDemo});
  const fs::path src = tmp.path() / "src", a1 = tmp.path() / "a1", a2 = tmp.path() / "a2";
  gstest::MakeContentSource(src);
  const std::string rootUrl = server.Url() + "/";
  auto r = gstest::RunContentTool({"--app", kDemo, "app", src.string(), a1.string(), "--version",
                                   "1.0.1", "--root-url", rootUrl, "--allow-unsigned"});
  ASSERT_EQ(r.status, 0) << r.output;
  // One file changes between the two builds, which gives the package something to carry.
  WriteTextFile(src / "bundles" / "ui" / "title.txt", "Title v2");
  r = gstest::RunContentTool({"--app", kDemo, "app", src.string(), a2.string(), "--version",
                              "1.0.2", "--root-url", rootUrl, "--allow-unsigned"});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string pub = gstest::MakeEd25519Key(tmp.path() / "key.pem", tmp.path() / "pub.pem");
  // This one command writes the package, its .sig next to it and the releases.json entry that
  // leads android from 1.0.1 to 1.0.2.
  r = gstest::RunContentTool({"package", a1.string(), a2.string(),
                              (root.path() / "packages" / "1.0.2.zip").string(), "--sign",
                              (tmp.path() / "key.pem").string(), "--releases",
                              (root.path() / "releases.json").string(), "--channel", "android"});
  ASSERT_EQ(r.status, 0) << r.output;

  auto a1Settings = LuaFramework::AppSettings::Load(a1.string());
  ASSERT_TRUE(a1Settings);
  // Signed with the code from the built app's settings, not the demo's, so the build has to carry
  // over a code the server accepts.
  Reply reply = Ask(server, tmp.path(), Signed(a1Settings.value().apiCode, "android", "1.0.1"));
  ASSERT_EQ(reply.status, 200) << reply.body;
  VersionAnswer answer = VersionResponse::ParseAnswer(reply.body);
  ASSERT_EQ(answer.kind, VersionAnswer::kContentUpdate) << reply.body;
  EXPECT_EQ(answer.urls[0], server.Url() + "/packages/1.0.2.zip");
  Reply package = Curl(server, tmp.path(), answer.urls[0]);
  Reply signature = Curl(server, tmp.path(), answer.urls[0] + ".sig");
  EXPECT_EQ(LuaFramework::PackageCheck::CheckContent(Bytes(package.body), answer.sizes[0],
                                                     answer.sha256s[0]),
            std::nullopt);
  EXPECT_EQ(
      LuaFramework::PackageCheck::CheckSignature(Bytes(package.body), Bytes(signature.body), pub),
      std::nullopt);

  reply = Ask(server, tmp.path(), Signed(a1Settings.value().apiCode, "android", "1.0.2"));
  EXPECT_EQ(VersionResponse::ParseAnswer(reply.body).kind, VersionAnswer::kUpToDate) << reply.body;
}

}  // namespace

// The player against the service: it extracts its packaged content, asks, downloads the
// signed package and applies it only when the signature holds.
TEST(UpdateServiceWithPlayer, SignedPackageIsAppliedAndATamperedOneIsNot) {
  gstest::TempDir tmp, root;
  DevServerProcess server(root.str(), {"--app", kDemo});
  const fs::path src = tmp.path() / "src", a1 = tmp.path() / "a1", a2 = tmp.path() / "a2";
  const std::string pub = gstest::MakeEd25519Key(tmp.path() / "key.pem", tmp.path() / "pub.pem");
  rapidjson::Document settings;
  settings.Parse(ReadWholeFile(kDemo + "/gameshell.json").c_str());
  ASSERT_TRUE(settings.IsObject());
  // Both builds get the demo's settings with the public key added, so the player has a key to
  // check signatures with. Passing the allocator makes the value copy pub's text.
  settings.AddMember("packagePublicKey", rapidjson::Value(pub.c_str(), settings.GetAllocator()),
                     settings.GetAllocator());
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  settings.Accept(writer);
  WriteTextFile(tmp.path() / "settings.json", text.GetString());

  gstest::MakeContentSource(src);
  const std::vector<std::string> common{"--root-url", server.Url() + "/", "--settings",
                                        (tmp.path() / "settings.json").string()};
  // Builds the given version from the current state of src into dir, so the edit of title.txt must
  // come between the two calls.
  auto app = [&](const fs::path& dir, const std::string& version) {
    std::vector<std::string> args{"--app",      kDemo,       "app",  src.string(),
                                  dir.string(), "--version", version};
    args.insert(args.end(), common.begin(), common.end());
    return gstest::RunContentTool(args);
  };
  auto r = app(a1, "1.0.1");
  ASSERT_EQ(r.status, 0) << r.output;
  WriteTextFile(src / "bundles" / "ui" / "title.txt", "Title v2");
  r = app(a2, "1.0.2");
  ASSERT_EQ(r.status, 0) << r.output;
  const fs::path package = root.path() / "packages" / "1.0.2.zip";
  r = gstest::RunContentTool({"package", a1.string(), a2.string(), package.string(), "--sign",
                              (tmp.path() / "key.pem").string(), "--releases",
                              (root.path() / "releases.json").string(), "--channel", "android"});
  ASSERT_EQ(r.status, 0) << r.output;
  // Stored content files go by names derived from the key in the app's settings, so the test
  // computes the names it will look for in the data folder.
  const std::string key = LuaFramework::AppSettings::Load(a1.string()).value().md5FileNameKey;
  const std::string versionName = LuaFramework::Util::md5FileName(key, "VersionConfig.bytes");
  const std::string uiName = LuaFramework::Util::md5FileName(key, "ui.ab");
  const std::string newUi = gstest::ZipFiles(a2 / "StreamingAssets" / "android.zip")[uiName];
  fs::path sigFile = package;
  sigFile += ".sig";
  // Kept because each pass overwrites the .sig file, and the tampered one starts again from the
  // good text.
  const std::string goodSig = ReadWholeFile(sigFile);

  struct Case {
    const char* what;
    bool tamper;
    std::string version;
  } cases[] = {{"signed", false, "1.0.2"}, {"tampered signature", true, "1.0.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sig = goodSig;
    // One flipped bit in the eleventh byte leaves the length right and the signature wrong.
    if (c.tamper) sig[10] ^= 1;
    WriteTextFile(sigFile, sig);
    // A new data folder per pass: content already at 1.0.2 from the first would hide whether the
    // second package was refused.
    gstest::TempDir data;
    auto run = gstest::RunShell(std::string("'") + GS_PLAYER_EXE + "' --app '" + a1.string() +
                                "' --data '" + data.str() + "' --headless --seconds 4 --ca-file '" +
                                server.caFile() + "'");
    // A refused package must not make the player fail: it goes on with the content it has and
    // still exits with 0.
    EXPECT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(data.path()))
      if (e.is_regular_file()) files[e.path().filename().string()] = ReadWholeFile(e.path());
    ASSERT_TRUE(files.count(versionName)) << run.output;
    auto config = ReadVersionRecord(files[versionName]);
    // After the tampered signature the version on disk has to be 1.0.1, that of the packaged
    // content, and the checks below want the old ui.ab and the failure message along with it.
    EXPECT_EQ(config, c.version) << run.output;
    EXPECT_EQ(files[uiName] == newUi, !c.tamper);
    EXPECT_EQ(run.output.find("资源包校验失败:") != std::string::npos, c.tamper) << run.output;
  }
}
