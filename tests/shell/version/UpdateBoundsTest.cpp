// The start-up's requests against a hostile update service on loopback: redirects onto plain
// HTTP, answers and packages larger than allowed or announced, answers that drip or never
// come, answers an unsigned app cannot check, and the log of a huge answer.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/net/HttpRequest.h"
#include "engine/runtime/Log.h"
#include "shell/core/Facade.h"
#include "shell/network/NetworkManager.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/AppSettings.h"
#include "shell/version/HostileService.h"
#include "shell/version/PackageCheck.h"
#include "shell/version/UpdateTransfer.h"
#include "shell/version/VersionCtrl.h"
#include "shell/version/VersionTestSupport.h"
#include "shell/version/ZipDownloadTask.h"
#include "shell/zip/ZipTestSupport.h"

namespace {

using engine::LogLevel;
using engine::net::HttpLimits;
using engine::net::HttpRequest;
using engine::net::HttpResult;
using LuaFramework::AppConst;
using LuaFramework::AppSettings;
using LuaFramework::UpdateTransfer;
using LuaFramework::VersionCtrl;
using LuaFramework::ZipDownloadTask;
using namespace versiontest;

// Checks the limits on update traffic at three levels: a bare HttpRequest, the version controller
// posting through the real NetworkManager, and ZipDownloadTask fetching a package with its
// signature. The ForLog test stands alone; the others share one local server that is started for
// the suite and serves both files and misbehaving paths. A test puts its files in the server's
// folder, applies settings, starts the transfer and steps the engine until an outcome shows. Most
// cases come in tables whose loops reset the shared state they depend on.
TEST(UpdateTransfer, LogsShortTextsWholeAndLongOnesCutWithTheirLength) {
  const std::string cjk = "版";  // three bytes
  // The bound is 4096 bytes and inclusive. In the last case the three-byte character starts at
  // offset 4095, so a cut at 4096 would split it; the cut moves back to 4095. The length in the
  // note is that of the whole text: 4095 + 3 + 4 = 4102.
  const struct {
    const char* name;
    std::string text;
    std::string logged;
  } cases[] = {
      {"short", "{\"type\":0}", "{\"type\":0}"},
      {"at the bound", std::string(4096, 'a'), std::string(4096, 'a')},
      {"over it", std::string(5000, 'a'), std::string(4096, 'a') + "... (5000 bytes)"},
      {"not inside a character", std::string(4095, 'a') + cjk + "tail",
       std::string(4095, 'a') + "... (4102 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UpdateTransfer::ForLog(c.text), c.logged);
  }
}

class HostileServiceTest : public gstest::EngineTest {
 protected:
  static void SetUpTestSuite() { service_ = std::make_unique<HostileService>(); }
  static void TearDownTestSuite() { service_.reset(); }
  void SetUp() override {
    EngineTest::SetUp();
    GS_NEED_TOOL("python3");
    ASSERT_TRUE(service_->ok()) << "hostile_update_server.py did not start";
    // The bounds' windows made short; the sizes stay as shipped.
    savedSeconds = UpdateTransfer::lowSpeedSeconds;
    // Shortened before a test body builds its limits, so the dripping and silent answers end well
    // within the time StepUntil is given. The value is static and outlives the test, hence the
    // saved copy.
    UpdateTransfer::lowSpeedSeconds = 1;
    savedSettings = AppSettings::Current();
  }
  void TearDown() override {
    UpdateTransfer::lowSpeedSeconds = savedSeconds;
    AppSettings::Apply(savedSettings);
    EngineTest::TearDown();
  }
  // "key": signed packages; "unsigned": allowUnsignedPackages; "none": neither.
  void Settings(const std::string& mode) {
    // Starts from the saved settings each time, so a key or extraction limit set for one case does
    // not carry over into the next. A mode that matches none of the names, such as "none", leaves
    // the key as it was saved.
    AppSettings s = savedSettings;
    if (mode == "key" || mode == "key, 1 MiB extractions") s.packagePublicKey = key().publicPem;
    if (mode == "key, 1 MiB extractions") s.maxExtractBytes = 1 << 20;
    // Assigned in every mode, not just switched on for "unsigned", so a saved setting that allows
    // unsigned packages cannot make a key case pass.
    s.allowUnsignedPackages = mode == "unsigned";
    AppSettings::Apply(s);
  }
  static HostileService& service() { return *service_; }
  static SigningKey& key() {
    // Created on the first call and kept from then on, so the public key that Settings applies
    // belongs to the pair that signs the packages. Tests that reach it ask for openssl first.
    static SigningKey k;
    return k;
  }
  void Serve(const std::string& name, const std::string& bytes) {
    // The file is then reachable as /files/ plus its name, which is how the tables address it.
    WriteFile(service().files() / name, bytes);
  }

  long savedSeconds = 0;
  AppSettings savedSettings;

 private:
  static inline std::unique_ptr<HostileService> service_;
};

// Each bound of the update requests ends the transfer that breaks it; a request without them
// (a script's) still follows a redirect onto plain HTTP.
TEST_F(HostileServiceTest, EachBoundEndsTheRequestThatBreaksIt) {
  Serve("a.txt", "plain answer");
  // Limits(0) sets no bound on the body, so those rows turn on the redirect or speed rules alone.
  // An empty optional means SetLimits is not called at all. The 5000-byte body is refused at a
  // bound of 4999 and accepted at 5000, which shows that the bound is inclusive.
  const struct {
    const char* name;
    std::string url;
    std::optional<HttpLimits> limits;
    bool ok;
    const char* error;  // a piece of the error text, or ""
  } cases[] = {
      {"https redirected to http", service().https("/to-http/files/a.txt"),
       UpdateTransfer::Limits(0), false, ""},
      {"https redirected to https", service().https("/to-https/files/a.txt"),
       UpdateTransfer::Limits(0), true, ""},
      {"a script's request redirected to http", service().https("/to-http/files/a.txt"),
       std::nullopt, true, ""},
      {"a body with no length past the bound", service().https("/endless"),
       UpdateTransfer::Limits(1000), false, "larger than 1000 bytes"},
      {"an announced length past the bound", service().https("/sized/5000"),
       UpdateTransfer::Limits(4999), false, "larger than 4999 bytes"},
      {"a body of exactly the bound", service().https("/sized/5000"), UpdateTransfer::Limits(5000),
       true, ""},
      {"an answer that drips", service().https("/drip"), UpdateTransfer::Limits(0), false, ""},
      {"no answer", service().https("/silent"), UpdateTransfer::Limits(0), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = HttpRequest::Get(c.url);
    if (c.limits) r->SetLimits(*c.limits);
    r->Send();
    ASSERT_TRUE(gstest::StepUntil([&] { return r->isDone(); }, 20));
    EXPECT_EQ(r->result() == HttpResult::Success, c.ok) << r->error();
    if (!c.ok) {
      // A broken bound has to look like a lost connection, not like an HTTP error status, so
      // callers treat it as a transfer that never completed.
      EXPECT_EQ(r->result(), HttpResult::ConnectionError);
    }
    // Searching for an empty piece finds it at position 0, so rows without an expected text pass
    // this check.
    EXPECT_NE(r->error().find(c.error), std::string::npos) << r->error();
    if (c.limits && c.limits->maxBodyBytes > 0) {
      // Holds for refused bodies too: the bytes past the bound must not be counted as downloaded.
      EXPECT_LE(r->downloadedBytes(), c.limits->maxBodyBytes);
    }
  }
}

// The version controller with the network manager's real POST: every answer the start-up
// cannot trust is a failed request, shown as the "did not answer" pop-up.
TEST_F(HostileServiceTest, AnswersThatCannotBeTrustedAreFailedRequests) {
  GS_NEED_TOOL("openssl");
  const std::string zip = ziptest::MakeStoredZip({{"code.lua", "return 1"}}).bytes;
  const std::string sha = LuaFramework::PackageCheck::Sha256Hex(ziptest::AsBytes(zip));
  // The package itself is not served by this test. Each answer naming it must be refused before a
  // download begins, which is why "tip8" is expected and not the text of a failed download.
  const std::string pkg = service().https("/files/p.zip");
  const std::string size = std::to_string(zip.size());
  Serve("up-to-date.json", R"({"type":0})");
  Serve("no-sha.json", R"({"type":2,"url":")" + pkg + R"(","size":)" + size + "}");
  Serve("no-size.json", R"({"type":2,"url":")" + pkg + R"(","sha256":")" + sha + R"("})");
  // The only type 2 answer with url, size and digest. It is used with mode "none", so its refusal
  // can come only from the settings.
  Serve("complete.json",
        R"({"type":2,"url":")" + pkg + R"(","size":)" + size + R"(,"sha256":")" + sha + R"("})");

  gstest::TempDir app;
  engine::Application::SetDataPath(app.str());
  WriteFile(app.path() / "Resources/string_cn.txt", TipsText());
  AppConst::language = LuaFramework::Language::none;
  engine::Application::SetInternetReachability(
      engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  // The facade is process-wide. It is replaced here and dropped again at the end, so the
  // NetworkManager registered below serves this test alone.
  LuaFramework::AppFacade::SetInstance(nullptr);
  LuaFramework::AppFacade::Instance()->Clear();
  engine::GameObject* net = engine::GameObject::Create("Network");
  LuaFramework::AppFacade::Instance()->AddManager(
      "NetworkManager", net->AddComponent<LuaFramework::NetworkManager>());

  const struct {
    const char* name;
    const char* settings;
    std::string versionUrl;
    bool enters;
    const char* logged;  // a piece of the lines logged, or "" for no check
  } cases[] = {
      {"redirected from https to http", "key", service().https("/to-http/files/up-to-date.json"),
       false, ""},
      {"redirected within https", "key", service().https("/to-https/files/up-to-date.json"), true,
       ""},
      {"over 1 MiB", "key", service().https("/endless"), false, "larger than 1048576 bytes"},
      {"dripping", "key", service().https("/drip"), false, ""},
      {"never answered", "key", service().https("/silent"), false, ""},
      {"large and not JSON, logged cut", "key", service().https("/sized/100000"), false,
       "... (100000 bytes)"},
      {"unsigned without a digest", "unsigned", service().https("/files/no-sha.json"), false,
       "has no sha256"},
      {"unsigned without a size", "unsigned", service().https("/files/no-size.json"), false,
       "has no size"},
      {"no key and not opted out", "none", service().https("/files/complete.json"), false,
       "no packagePublicKey"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.settings);
    // A non-null VersionInfo is one of the two conditions that end the wait below; left over from
    // an earlier row it would end the wait at once.
    AppConst::VersionInfo = nullptr;
    // Rewritten before the controller is created, because the address to ask comes from this
    // packaged record.
    WriteFile(app.path() / "StreamingAssets/VersionConfig.bytes",
              R"({"version":"1.0.2","versionUrl":")" + c.versionUrl + R"("})");
    engine::LogCapture cap;
    LuaFramework::UIStartUp* screen = BuildStartUpScreen();
    engine::GameObject* host = engine::GameObject::Create("GameManager");
    host->AddComponent<VersionCtrl>();
    // Either outcome ends the wait, entry or a pop-up, so a wrong result fails at the next check
    // instead of running into the timeout.
    ASSERT_TRUE(gstest::StepUntil(
        [&] { return AppConst::VersionInfo != nullptr || ShownAt(screen, "Pop"); }, 20));
    EXPECT_EQ(AppConst::VersionInfo != nullptr, c.enters);
    if (!c.enters) {
      EXPECT_EQ(TextAt(screen, "Pop/Center/textContext"), "tip8");
    }
    if (*c.logged) {
      EXPECT_TRUE(cap.Contains(c.logged));
    }
    // A logged text is cut at 4096 bytes, so this leaves room for prefixes and the length note but
    // catches the 100000-byte answer if it were logged whole.
    for (const auto& line : cap.Lines()) EXPECT_LT(line.text.size(), 8192u);
    engine::Object::DestroyImmediate(host);  // and with it its screen
    Frames(1);
  }
  AppConst::VersionInfo = nullptr;
  LuaFramework::AppFacade::SetInstance(nullptr);
}

// Packages and signatures the service sends past their bounds, or over plain HTTP after a
// redirect, are failed downloads (the retry pop-up); the same package over https passes.
TEST_F(HostileServiceTest, PackagesAndSignaturesPastTheirBoundsAreFailedDownloads) {
  GS_NEED_TOOL("openssl");
  const std::string zip = ziptest::MakeStoredZip({{"code.lua", "return 1"}}).bytes;
  const int64_t size = static_cast<int64_t>(zip.size());
  const std::string sha = LuaFramework::PackageCheck::Sha256Hex(ziptest::AsBytes(zip));
  Serve("p.zip", zip);
  key().Sign((service().files() / "p.zip").string());  // p.zip.sig beside it
  // A size of 0 stands for a package with no announced size. For the last row the bound then comes
  // from the extraction limit: 1 MiB is 1048576, and 65536 more gives the 1114112 in the expected
  // text. The rows with a size are cut at exactly that size, as 2330 shows.
  const struct {
    const char* name;
    const char* settings;
    std::string url;
    int64_t size;
    bool ok;
    const char* logged;  // a piece of the lines logged, or "" for no check
  } cases[] = {
      {"signed over https", "key", service().https("/files/p.zip"), 0, true, ""},
      {"unsigned over https with size and digest", "unsigned", service().https("/files/p.zip"),
       size, true, ""},
      {"package redirected to http", "unsigned", service().https("/to-http/files/p.zip"), size,
       false, "ZipDownloadTask: "},
      {"signature redirected to http", "key", service().https("/sig/to-http/p.zip"), 0, false,
       "no signature at"},
      {"signature over 1 KiB", "key", service().https("/sig/big/p.zip"), 0, false,
       "larger than 1024 bytes"},
      {"package past its announced size", "unsigned", service().https("/endless"), 2330, false,
       "larger than 2330 bytes"},
      {"package that drips", "unsigned", service().https("/drip"), 65536, false,
       "ZipDownloadTask: "},
      // Signed packages may come without a size: the most an extraction may write bounds them.
      {"signed package without a size that never ends", "key, 1 MiB extractions",
       service().https("/endless"), 0, false, "larger than 1114112 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.settings);
    engine::LogCapture cap;
    // Stays empty until the download step ends, so the wait can tell "no result yet" from a
    // failure.
    std::optional<float> last;
    auto notify = std::make_shared<const ZipDownloadTask::Notify>(
        [&](int step, float progress, int64_t, int64_t) {
          // Only the two end values of step 1 count, 1 for done and -1 for failed. Progress in
          // between, such as 0.4, is passed over.
          if (step == 1 && (progress == 1 || progress == -1)) last = progress;
        });
    // Just the unsigned mode passes a digest; the key modes pass an empty one and depend on the
    // signature. The settings name is turned into a std::string because comparing two char
    // pointers would compare addresses, not text.
    engine::Handle<ZipDownloadTask> task(ZipDownloadTask::Create(
        c.url, c.size, notify, std::string(c.settings) == "unsigned" ? sha : ""));
    ASSERT_TRUE(gstest::StepUntil([&] { return last.has_value(); }, 20));
    EXPECT_EQ(*last == 1, c.ok);
    // The stream is the product of the task, so it must exist after success and must not be left
    // behind by a refused package.
    EXPECT_EQ(task->zipStream != nullptr, c.ok);
    if (*c.logged) {
      EXPECT_TRUE(cap.Contains(c.logged));
    }
    if (!c.ok) {
      // Whatever the cause, a failed download also logs this one error with the package's address,
      // which for a signature fault is still the package and not the signature.
      EXPECT_TRUE(cap.Has(LogLevel::Error, "资源包下载失败:" + c.url));
    }
    engine::Object::DestroyImmediate(task->gameObject());
  }
}

}  // namespace
