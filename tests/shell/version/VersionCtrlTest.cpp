// The version controller's flows against a packaged application folder and an update service
// whose answers the tests give: extraction on the first start, the second start, the switches,
// the pop-ups and their retries, the update kinds and a channel change.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/AppSettings.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/Util.h"
#include "shell/version/PackageCheck.h"
#include "shell/version/VersionCtrl.h"
#include "shell/version/VersionTestSupport.h"
#include "shell/version/ZipDownloadTask.h"
#include "shell/zip/ZipTestSupport.h"

namespace {

using engine::LogLevel;
using engine::NetworkReachability;
using LuaFramework::AppConst;
using LuaFramework::UIStartUp;
using LuaFramework::Util;
using LuaFramework::VersionCtrl;
using VersionSpace::VersionConfig;
using namespace versiontest;
namespace fs = std::filesystem;

// Runs the version controller from start to entry, with its two outward calls, the POST and the
// opening of a page, replaced by recorders. A test writes the packaged record and archive, calls
// Start, waits until a request lands in posts, and then answers it through the stored callback at
// a moment it chooses. Entry shows as AppConst::VersionInfo becoming non-null, trouble as a pop-up
// with a numbered tip. Packages are fetched from file URLs, so no server is needed. The replaced
// calls, settings and flags are process-wide and are put back after each test.
struct Post {
  std::string url;
  VersionCtrl::Form form;
  VersionCtrl::TextCallback answer;
  // Returns a marker for a missing field, so a check against "" proves that the field was sent and
  // was empty, as packinfo is.
  std::string Field(const std::string& key) const {
    for (const auto& [k, v] : form)
      if (k == key) return v;
    return "<absent>";
  }
};

class VersionCtrlTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Application::SetDataPath(app.str());
    WriteFile(app.path() / "Resources/string_cn.txt", TipsText());
    AppConst::language = LuaFramework::Language::none;
    AppConst::VersionInfo = nullptr;
    engine::Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    savedSettings = LuaFramework::AppSettings::Current();
    LuaFramework::AppSettings s = savedSettings;
    s.allowUnsignedPackages = true;  // the packages here are checked by size and digest
    LuaFramework::AppSettings::Apply(s);
    // Saved before the recorders go in. Those capture this fixture, so the originals must be back
    // before it is destroyed; TearDown does that first.
    savedPost = VersionCtrl::PostRequest();
    savedOpen = VersionCtrl::OpenUrl();
    VersionCtrl::PostRequest() = [this](const std::string& url, VersionCtrl::Form form,
                                        VersionCtrl::TextCallback cb) {
      // Nothing is answered here. The callback is kept until a test calls Answer, which lets it
      // inspect the screen while the request is still open.
      posts.push_back({url, std::move(form), std::move(cb)});
    };
    VersionCtrl::OpenUrl() = [this](const std::string& url) { opened.push_back(url); };
  }
  void TearDown() override {
    VersionCtrl::PostRequest() = savedPost;
    VersionCtrl::OpenUrl() = savedOpen;
    LuaFramework::AppSettings::Apply(savedSettings);
    AppConst::VersionInfo = nullptr;
    AppConst::DebugMode = false;
    engine::Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    EngineTest::TearDown();
  }
  void Packaged(const std::string& json) {
    WriteFile(app.path() / "StreamingAssets/VersionConfig.bytes", json);
  }
  void PackagedArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    WriteFile(app.path() / "StreamingAssets/android.zip", ziptest::MakeStoredZip(entries).bytes);
  }
  // A new screen and controller, as a start of the application makes them.
  void Start() {
    // Overwrites screen, host and vc, so a test that starts more than once calls Stop first, while
    // host still points at the old controller.
    screen = BuildStartUpScreen();
    host = engine::GameObject::Create("GameManager");
    vc = host->AddComponent<VersionCtrl>();
  }
  // Destroys the host alone; the screen goes with the controller. The three pointers are stale
  // from here until the next Start.
  void Stop() { engine::Object::DestroyImmediate(host); }
  bool WaitForPost(size_t n) {
    // Counts the requests of the whole test, not those since the last Start. After a restart the
    // caller has to wait for one more than before, or clear posts.
    return gstest::StepUntil([&] { return posts.size() >= n; });
  }
  // Answers the latest request, so at least one must have arrived. An empty optional means that no
  // answer came, which differs from an empty body. The callback runs inside this call, so a test
  // can check its direct effects on the next line.
  void Answer(std::optional<std::string> body) { posts.back().answer(std::move(body)); }
  // Reads the record in the data folder, stored under its hashed name. The result is null when
  // there is none, and tests use that to show nothing was recorded.
  std::shared_ptr<VersionConfig> OutRecord() {
    return Util::ReadJsonFile<VersionConfig>(
        Util::DataPath() + Util::md5FileName("VersionConfig.bytes"), false);
  }
  std::string RecordJson(const std::string& version, const std::string& channelMember = "") {
    // channelMember is pasted in front of the next member, so it has to bring its own trailing
    // comma, as in "versionChannel":"cn", with the comma included.
    return R"({"version":")" + version + R"(",)" + channelMember +
           R"("versionUrl":"http://update.test/webapi/update_list"})";
  }
  std::string PackageAnswer(const std::string& path, const std::string& bytes) {
    // Size and digest come from the bytes passed in, not from the file, so an answer can describe
    // a package that has not been written yet.
    return R"({"type":2,"url":")" + FileUrl(path) + R"(","size":)" + std::to_string(bytes.size()) +
           R"(,"sha256":")" + LuaFramework::PackageCheck::Sha256Hex(ziptest::AsBytes(bytes)) +
           R"("})";
  }

  gstest::TempDir app;
  gstest::TempDir source;
  LuaFramework::AppSettings savedSettings;
  VersionCtrl::Post savedPost;
  std::function<void(const std::string&)> savedOpen;
  std::vector<Post> posts;
  std::vector<std::string> opened;
  UIStartUp* screen = nullptr;
  engine::GameObject* host = nullptr;
  VersionCtrl* vc = nullptr;
};

TEST_F(VersionCtrlTest, FirstStartExtractsThePackagedContentAndTheSecondGoesStraightToTheCheck) {
  const std::string recordName = Util::md5FileName("VersionConfig.bytes");
  Packaged(
      R"({"version":"1.0.2","needUnpack":true,"versionUrl":"http://update.test/webapi/update_list"})");
  // The archive's own record is not JSON on purpose. OutRecord can only parse, and give 1.0.2, if
  // the packaged record replaces it after the extraction.
  PackagedArchive({{"Res/", ""}, {"Res/a.ab", "A"}, {recordName, "the archive's own record"}});
  {
    engine::LogCapture cap;
    Start();
    // The request goes out only after the extraction is over, so the extracted files and the
    // stored version can be checked from here on.
    ASSERT_TRUE(WaitForPost(1));
    EXPECT_TRUE(cap.Has(LogLevel::Info, "版本校检 VERSION_UNPACK:无"));
    // With no version stored the comparison gives 1 and the archive is extracted. The second start
    // finds 1.0.2 stored, gets 0 and skips the extraction.
    EXPECT_TRUE(cap.Has(LogLevel::Info, "版本校检 Compare:1"));
    EXPECT_TRUE(cap.Has(LogLevel::Info, "开始解压版本文件：1.0.2"));
    EXPECT_TRUE(cap.Has(LogLevel::Info, "解压版本文件结束:True"));
    EXPECT_EQ(ReadFile(Util::DataPath() + "Res/a.ab"), "A");
    auto out = OutRecord();
    ASSERT_TRUE(out);  // the packaged record, written plain after the extraction
    EXPECT_EQ(out->version, "1.0.2");
    EXPECT_TRUE(out->needUnpack);
    EXPECT_EQ(engine::PlayerPrefs::GetString("VERSION_UNPACK"), "1.0.2");
    EXPECT_EQ(TextAt(screen, "Top/textVersion"), "tip3 1.0.2");
    EXPECT_EQ(TextAt(screen, "Bottom/textTip"), "tip1");
    EXPECT_FALSE(ShownAt(screen, "Bottom/Progress"));

    const Post& post = posts.back();
    EXPECT_EQ(post.url, "http://update.test/webapi/update_list");
    EXPECT_EQ(post.Field("channel"), "android");
    EXPECT_EQ(post.Field("version"), "1.0.2");
    EXPECT_EQ(post.Field("packinfo"), "");
    EXPECT_EQ(post.Field("worldid"), "-1");
    Answer(R"({"type":0})");
    ASSERT_TRUE(AppConst::VersionInfo);
    EXPECT_EQ(AppConst::VersionInfo->version, "1.0.2");
    // The packaged record has no tips. They come from the string file that SetUp wrote and are
    // attached to the record before entry.
    EXPECT_EQ(AppConst::VersionInfo->tips->at(15), "tip15");
    EXPECT_TRUE(cap.Has(LogLevel::Info, "版本校检:{\"type\":0}"));
    EXPECT_TRUE(cap.Contains("版本校检:channel=android&osversion="));
    EXPECT_FALSE(cap.Contains("apicode="));
  }
  Stop();
  Frames(1);
  EXPECT_EQ(UIStartUp::main(), nullptr);  // the controller takes its screen with it
  {
    engine::LogCapture cap;
    Start();
    // The second request of the test, although the first of this start.
    ASSERT_TRUE(WaitForPost(2));
    EXPECT_TRUE(cap.Has(LogLevel::Info, "版本校检 VERSION_UNPACK:1.0.2"));
    EXPECT_TRUE(cap.Has(LogLevel::Info, "版本校检 Compare:0"));
    EXPECT_FALSE(cap.Contains("开始解压版本文件"));
  }
}

TEST_F(VersionCtrlTest, WithoutNeedUnpackThePackagedRecordIsCurrentAndNothingIsExtracted) {
  Packaged(RecordJson("1.0.2"));
  PackagedArchive({{"Res/a.ab", "A"}});
  Start();
  ASSERT_TRUE(WaitForPost(1));
  EXPECT_EQ(posts.back().Field("version"), "1.0.2");
  // The archive is present, so its content is missing here because needUnpack is not set and not
  // for want of a source. No record is written either: the packaged one is used directly.
  EXPECT_FALSE(fs::exists(Util::DataPath() + "Res/a.ab"));
  EXPECT_FALSE(OutRecord());
}

// An update's install killed after its record was moved in but before its holding folder
// beside the data folder was removed: the next start removes it before anything else.
TEST_F(VersionCtrlTest, AStartRemovesTheHoldingFolderAnInterruptedInstallLeft) {
  // The holding folder is a sibling of the data folder, not a child. DataPath ends in a slash, so
  // parent_path only strips that: "/x/data/" becomes "/x/data", and the appended suffix gives
  // "/x/data.version-hold".
  const fs::path hold = fs::path(Util::DataPath()).parent_path().string() + ".version-hold";
  fs::create_directories(hold);
  std::ofstream(hold / "left") << "x";
  Packaged(RecordJson("1.0.2"));
  PackagedArchive({{"Res/a.ab", "A"}});
  Start();
  ASSERT_TRUE(WaitForPost(1));
  EXPECT_FALSE(fs::exists(hold));
}

TEST_F(VersionCtrlTest, AFailedExtractionRetriesAfterASecondWithoutPopUpAndRecordsNothing) {
  engine::LogCapture cap;
  // Has no versionUrl, as this start must never get as far as asking the service.
  Packaged(R"({"version":"1.0.2","needUnpack":true})");
  // The archive's record comes first and a later entry breaks the extraction: the data
  // folder must not be left with a record that claims the content is in place.
  PackagedArchive({{Util::md5FileName("VersionConfig.bytes"), R"({"version":"1.0.2"})"},
                   {"x.ab", "x"},
                   {"../escape.ab", "e"}});
  Start();
  ASSERT_TRUE(gstest::StepUntil([&] { return cap.Has("解压版本文件结束:False"); }));
  EXPECT_EQ(cap.Count("开始解压版本文件：1.0.2"), 1u);
  EXPECT_FALSE(ShownAt(screen, "Pop"));
  EXPECT_EQ(engine::PlayerPrefs::GetString("VERSION_UNPACK"), "");
  // The record was the first entry of the archive, so it could have been written before the bad
  // entry was met. Its absence shows that a failed extraction leaves no record behind.
  EXPECT_FALSE(OutRecord());
  // The second attempt has to fall between the 50th and the 70th frame: too early means the
  // one-second wait was skipped, too late means the retry was lost.
  Frames(50);
  EXPECT_EQ(cap.Count("开始解压版本文件：1.0.2"), 1u);
  Frames(20);
  EXPECT_EQ(cap.Count("开始解压版本文件：1.0.2"), 2u);
  EXPECT_TRUE(posts.empty());
}

// A data folder that cannot be written (here: its parent is a regular file, which stops root
// too) and a version record that cannot be saved (a folder holds its name) both count as a
// failed extraction: reported, tried again each second, and done once the cause is gone.
TEST_F(VersionCtrlTest, AnUnwritableDataFolderOrRecordIsReportedAndRetriedUntilItCanBeWritten) {
  const fs::path blocker = data_.path() / "blocker";
  // Works out the path on every call, because the first case moves the persistent data folder and
  // moves it back.
  auto recordPath = [] {
    return fs::path(Util::DataPath() + Util::md5FileName("VersionConfig.bytes"));
  };
  struct Case {
    const char* name;
    // block runs before the start and unblock after the second attempt has begun. One puts a file
    // where a folder is needed, the other a folder where the record file belongs.
    std::function<void()> block, unblock;
    const char* reported;
  } cases[] = {
      {"data folder",
       [&] {
         WriteFile(blocker, "a file where the data folder's parent should be");
         engine::Application::SetPersistentDataPath((blocker / "data").string());
       },
       [&] { fs::remove(blocker); }, "解压版本文件结束:False"},
      {"version record", [&] { fs::create_directories(recordPath()); },
       [&] { fs::remove_all(recordPath()); }, "VersionCtrl: the version record is not saved: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the version stored by the previous round. With 1.0.2 still there the comparison
    // would give 0 and this round would extract nothing.
    engine::PlayerPrefs::DeleteAll();
    engine::LogCapture cap;
    Packaged(R"({"version":"1.0.2","needUnpack":true})");
    PackagedArchive({{"Res/a.ab", "A"}});
    c.block();
    Start();
    // A complete extraction waits for the disk, which a loaded machine makes slow.
    ASSERT_TRUE(gstest::StepUntil([&] { return cap.Contains(c.reported); }, 30));
    // The file error has to be handled as a failed extraction; one that escaped the controller's
    // routine would end it, and no retry would follow.
    EXPECT_FALSE(cap.Contains("Routine failed"));
    EXPECT_EQ(cap.Count("开始解压版本文件：1.0.2"), 1u);
    // Storing the version is what marks an extraction as finished. It must wait for the record as
    // well, so a round whose files are all in place but whose record failed still counts as
    // undone.
    EXPECT_EQ(engine::PlayerPrefs::GetString("VERSION_UNPACK"), "");
    Frames(50);
    EXPECT_EQ(cap.Count("开始解压版本文件：1.0.2"), 1u);
    Frames(20);
    EXPECT_EQ(cap.Count("开始解压版本文件：1.0.2"), 2u);
    EXPECT_TRUE(posts.empty());

    c.unblock();
    // No new start and no button press: the retries already under way must succeed by themselves
    // once the obstacle is gone.
    ASSERT_TRUE(gstest::StepUntil([&] { return posts.size() >= 1; }, 30));
    EXPECT_TRUE(cap.Has(LogLevel::Info, "解压版本文件结束:True"));
    EXPECT_EQ(ReadFile(Util::DataPath() + "Res/a.ab"), "A");
    ASSERT_TRUE(OutRecord());
    EXPECT_EQ(engine::PlayerPrefs::GetString("VERSION_UNPACK"), "1.0.2");
    Stop();
    Frames(1);
    // The next round expects no requests at first and then at least one, so it has to count from
    // zero.
    posts.clear();
    // Undoes the first case's move, and only after Stop, so a running controller does not see its
    // data folder change.
    engine::Application::SetPersistentDataPath(data_.str());
  }
}

TEST_F(VersionCtrlTest, IgnoreVersionCheckEntersWithoutAsking) {
  Packaged(R"({"version":"1.0.2","ignoreVersionCheck":true})");
  Start();
  ASSERT_TRUE(gstest::StepUntil([] { return AppConst::VersionInfo != nullptr; }));
  EXPECT_TRUE(posts.empty());
  // Entry must also happen without an object for extraction having been made, since needUnpack is
  // not set.
  EXPECT_FALSE(engine::GameObject::Find("unzip"));
}

TEST_F(VersionCtrlTest, NoNetworkShowsARetryPopUpThatAsksAgainAtOnce) {
  Packaged(RecordJson("1.0.2"));
  // Set before Start, so the very first check finds no network and no request is ever sent.
  engine::Application::SetInternetReachability(NetworkReachability::NotReachable);
  Start();
  ASSERT_TRUE(gstest::StepUntil([&] { return ShownAt(screen, "Pop"); }));
  EXPECT_EQ(TextAt(screen, "Pop/Center/textContext"), "tip4");
  EXPECT_EQ(TextAt(screen, "Pop/Center/btnRetry/Text"), "tip13");
  EXPECT_TRUE(posts.empty());
  engine::Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  Click(screen, "btnRetry");
  // No frame is stepped after the click, so the request must be sent from within it. The retry
  // after a failed request behaves differently and waits a second.
  EXPECT_EQ(posts.size(), 1u);
  EXPECT_FALSE(ShownAt(screen, "Pop"));
}

TEST_F(VersionCtrlTest, AFailedRequestShowsARetryPopUpThatAsksAgainASecondLater) {
  // Four ways to fail: no answer at all, an empty one, text that is not JSON, and JSON that lacks
  // a type. The last must not pass for type 0, which would let the player in.
  const std::optional<std::string> failures[] = {std::nullopt, "", "<html>busy</html>", "{}"};
  Packaged(RecordJson("1.0.2"));
  Start();
  size_t sent = 0;
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.value_or("(no answer)"));
    // Each round waits for the request that the previous round's retry caused, so a retry that was
    // never sent fails here.
    ASSERT_TRUE(WaitForPost(++sent));
    Answer(failure);
    EXPECT_TRUE(ShownAt(screen, "Pop"));
    EXPECT_EQ(TextAt(screen, "Pop/Center/textContext"), "tip8");
    EXPECT_EQ(TextAt(screen, "Bottom/textTip"), "");
    Click(screen, "btnRetry");
    // 50 frames are less than the one-second wait, so the request count must not have moved yet.
    Frames(50);
    EXPECT_EQ(posts.size(), sent);
  }
  // The fifth request, caused by the retry after the fourth failure: the controller does not give
  // up after a number of attempts.
  ASSERT_TRUE(WaitForPost(++sent));
  EXPECT_FALSE(AppConst::VersionInfo);
}

TEST_F(VersionCtrlTest, ANewBuildOpensItsPageAndQuits) {
  Packaged(RecordJson("1.0.2"));
  Start();
  ASSERT_TRUE(WaitForPost(1));
  Answer(R"({"type":1,"url":"https://example.test/app"})");
  EXPECT_EQ(TextAt(screen, "Pop/Center/textContext"), "tip7");
  EXPECT_EQ(TextAt(screen, "Pop/Center/btnGo/Text"), "tip15");
  // The answer alone opens nothing; the page waits for the button.
  EXPECT_TRUE(opened.empty());
  Click(screen, "btnGo");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/app"}));
  EXPECT_TRUE(engine::Application::IsQuitting());
  EXPECT_FALSE(AppConst::VersionInfo);
}

// The page goes to the system's opener, which also runs local files and other handlers: a
// hostile service's address is opened only when it is a web page.
TEST_F(VersionCtrlTest, ANewBuildPageIsOpenedOnlyWhenItIsAWebAddress) {
  const struct {
    const char* page;
    bool opened;
  } cases[] = {
      {"HTTP://example.test/app", true}, {"file:///etc/shadow", false},
      {"javascript:alert(1)", false},    {"https:example.test", false},
      {"ssh://example.test/", false},    {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    engine::LogCapture cap;
    opened.clear();
    // posts keeps growing from case to case while opened is cleared, so the wait asks for one more
    // than were there before this start.
    const size_t sent = posts.size();
    Packaged(RecordJson("1.0.2"));
    Start();
    ASSERT_TRUE(WaitForPost(sent + 1));
    Answer(std::string(R"({"type":1,"url":")") + c.page + R"("})");
    Click(screen, "btnGo");
    EXPECT_EQ(opened.size(), c.opened ? 1u : 0u);
    // The log line and the opening exclude each other: a refused page is always reported, and an
    // opened one never is.
    EXPECT_EQ(cap.Contains("the new build's page is not opened"), !c.opened);
    Stop();  // and with it its screen
    Frames(1);
  }
  EXPECT_TRUE(engine::Application::IsQuitting());  // the button quits either way
}

TEST_F(VersionCtrlTest, OnACarrierNetworkAnUpdateAsksFirstWithItsSize) {
  Packaged(RecordJson("1.0.2"));
  engine::Application::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  Start();
  ASSERT_TRUE(WaitForPost(1));
  // The size is shown in units of 1048576 bytes: 13107200 / 1048576 = 12.5. The digest has the
  // right length but belongs to no real package, as the test ends before one could arrive.
  Answer(R"({"type":2,"url":"http://update.test/p/big.zip","size":13107200,"sha256":")" +
         std::string(64, 'a') + R"("})");
  EXPECT_EQ(TextAt(screen, "Pop/Center/textContext"), "tip5 12.5MB");
  EXPECT_EQ(TextAt(screen, "Pop/Center/btnFlow/Text"), "tip14");
  // The download object is named after the last part of the URL, so looking for that name tells
  // whether a download has begun. It must not begin before the player agrees.
  EXPECT_FALSE(engine::GameObject::Find("big.zip"));
  Click(screen, "btnFlow");
  EXPECT_TRUE(engine::GameObject::Find("big.zip"));
  EXPECT_EQ(TextAt(screen, "Bottom/textPercent"), "0KB/s");
}

TEST_F(VersionCtrlTest, OnWifiAnUpdateDownloadsExtractsAndEntersWithItsRecord) {
  Packaged(RecordJson("1.0.2"));
  // The update brings its own record with version 1.0.3. Entering with that version and not the
  // packaged 1.0.2 shows that the record was read again after the extraction.
  const std::string zip =
      ziptest::MakeStoredZip({{"Res/", ""},
                              {"Res/b.ab", "B"},
                              {Util::md5FileName("VersionConfig.bytes"), RecordJson("1.0.3")}})
          .bytes;
  const std::string path = (source.path() / "update-1.0.3.zip").string();
  WriteFile(path, zip);
  Start();
  ASSERT_TRUE(WaitForPost(1));
  Answer(PackageAnswer(path, zip));
  EXPECT_FALSE(ShownAt(screen, "Pop"));
  ASSERT_TRUE(gstest::StepUntil([] { return AppConst::VersionInfo != nullptr; }));
  EXPECT_EQ(AppConst::VersionInfo->version, "1.0.3");
  EXPECT_EQ(ReadFile(Util::DataPath() + "Res/b.ab"), "B");
  // The channel did not change, so the controller enters without asking the service a second time.
  EXPECT_EQ(posts.size(), 1u);
  // The finished task must have been let go by the time of entry.
  EXPECT_FALSE(vc->zipDownloadTask);
}

TEST_F(VersionCtrlTest, AFailedDownloadShowsARetryPopUpThatDownloadsAgain) {
  engine::LogCapture cap;
  Packaged(RecordJson("1.0.2"));
  const std::string zip = ziptest::MakeStoredZip({{"late.ab", "L"}}).bytes;
  const std::string path = (source.path() / "late.zip").string();
  Start();
  ASSERT_TRUE(WaitForPost(1));
  // The file does not exist yet, so the download fails, though the answer already carries the
  // right size and digest for it. Writing those same bytes later makes the retry succeed.
  Answer(PackageAnswer(path, zip));
  ASSERT_TRUE(gstest::StepUntil([&] { return ShownAt(screen, "Pop"); }));
  EXPECT_EQ(TextAt(screen, "Pop/Center/textContext"), "tip6");
  EXPECT_TRUE(cap.Has(LogLevel::Error, "资源包下载失败:" + FileUrl(path)));
  WriteFile(path, zip);
  Click(screen, "btnRetry");
  ASSERT_TRUE(gstest::StepUntil([] { return AppConst::VersionInfo != nullptr; }));
  EXPECT_EQ(ReadFile(Util::DataPath() + "late.ab"), "L");
}

TEST_F(VersionCtrlTest, AnUpdateToAnotherChannelStartsOverWithTheNewRecord) {
  engine::LogCapture cap;
  Packaged(RecordJson("1.0.2"));
  // This record names a channel that the packaged one lacks, which sends the controller back to
  // the start instead of into the game.
  const std::string zip =
      ziptest::MakeStoredZip({{Util::md5FileName("VersionConfig.bytes"),
                               RecordJson("1.0.3", R"("versionChannel":"cn",)")}})
          .bytes;
  const std::string path = (source.path() / "channel.zip").string();
  WriteFile(path, zip);
  Start();
  ASSERT_TRUE(WaitForPost(1));
  Answer(PackageAnswer(path, zip));
  // An update within the same channel ends after one request. Here a second must follow, sent with
  // the new record's version and channel.
  ASSERT_TRUE(WaitForPost(2));
  EXPECT_TRUE(cap.Has(LogLevel::Info, "版本校检 Compare:-1"));
  // The channel is appended to the platform name with a dash; a record without one sends just
  // "android".
  EXPECT_EQ(posts.back().Field("channel"), "android-cn");
  EXPECT_EQ(posts.back().Field("version"), "1.0.3");
  Answer(R"({"type":0})");
  ASSERT_TRUE(AppConst::VersionInfo);
  EXPECT_EQ(AppConst::VersionInfo->versionChannel, "cn");
}

TEST_F(VersionCtrlTest, DebugModeEntersAtOnceAndAsksOnlyForTheLog) {
  engine::LogCapture cap;
  AppConst::DebugMode = true;
  Packaged(RecordJson("1.0.2"));
  Start();
  ASSERT_TRUE(WaitForPost(1));
  // Entry comes before the answer, so the player does not depend on the service at all in this
  // mode.
  ASSERT_TRUE(AppConst::VersionInfo);
  // On this network a type 2 answer would otherwise be acted on at once. Here it must only reach
  // the log, with no pop-up and no download object.
  Answer(R"({"type":2,"url":"http://update.test/p.zip","size":5})");
  EXPECT_TRUE(
      cap.Has(LogLevel::Info, R"(版本校检:{"type":2,"url":"http://update.test/p.zip","size":5})"));
  EXPECT_FALSE(ShownAt(screen, "Pop"));
  EXPECT_FALSE(engine::GameObject::Find("p.zip"));
  EXPECT_FALSE(cap.Contains("版本校检 Compare:"));
}

TEST_F(VersionCtrlTest, AMissingPackagedRecordIsReportedAndTheDefaultsAreChecked) {
  engine::LogCapture cap;
  Start();
  ASSERT_TRUE(WaitForPost(1));
  // No record was packaged, so reading it fails. The log names the absolute file URL, and the path
  // is made absolute here to match it.
  const std::string url =
      "file://" + (fs::absolute(app.path()) / "StreamingAssets/VersionConfig.bytes").string();
  EXPECT_TRUE(cap.Contains("访问文件失败:" + url + "    error:"));
  // Compared with a default-constructed record and not a literal, so the test still holds when the
  // default version changes.
  EXPECT_EQ(posts.back().Field("version"), VersionConfig().version);
}

}  // namespace
