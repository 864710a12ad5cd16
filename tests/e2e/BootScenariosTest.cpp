// The boot of a real player against the real devserver and content built by the real content
// tool: extraction, the update check, downloads, channel moves, the start-up pop-ups pressed
// through input scripts, and what each leaves in the data folder.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/ContentToolSupport.h"
#include "e2e/BootWorld.h"
#include "shell/util/Util.h"
#include "shell/version/PackageCheck.h"

namespace {

namespace fs = std::filesystem;
using gstest::BootWorld;
using gstest::Count;
using gstest::ProcResult;
using Files = std::map<std::string, std::string>;

const std::string kUpToDate = R"(版本校检:{"serverstatus":0,"type":0,"url":"","size":0})";
const std::string kPackaged = "demo: content 1.0.1 (packaged with the application)";
const std::string kUpdated = "demo: content 1.0.2 (downloaded from the update service)";
const std::string kNoService = "[UIStartUp] pop-up: 更新服务器没有响应，请稍后再试";
const std::string kNoNetwork = "[UIStartUp] pop-up: 网络不可用，请检查网络设置";
// The service's log line for an update request (its start-up line names the route too, with a
// comma after it).
const std::string kServiceAsked = "POST /webapi/update_list ";

std::string Request(const std::string& channel) {
  return "版本校检:channel=" + channel + "&osversion=linux&packinfo=&randkey=";
}

// Each text must occur in log after the one before it.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    const size_t found = log.find(t, at);
    if (found == std::string::npos) {
      ADD_FAILURE() << "no \"" << t << "\" after the texts before it in:\n" << log;
      return;
    }
    at = found + t.size();
  }
}

void ExpectAbsent(const std::string& log, const std::vector<std::string>& texts) {
  for (const std::string& t : texts)
    EXPECT_EQ(log.find(t), std::string::npos) << "unexpected \"" << t << "\" in:\n" << log;
}

// base with every entry of over laid on it, as extraction into a folder leaves it.
Files Overlay(Files base, const Files& over) {
  for (const auto& [name, hash] : over) base[name] = hash;
  return base;
}

fs::path Archive(const fs::path& app) { return app / "StreamingAssets" / "android.zip"; }

// The data folder's version record, parsed.
rapidjson::Document StoredRecord(const BootWorld& w) {
  rapidjson::Document doc;
  const std::string text =
      gstest::ReadWholeFile(w.contentDir() / w.StoredName("VersionConfig.bytes"));
  doc.Parse(text.c_str(), text.size());
  EXPECT_TRUE(doc.IsObject()) << text;
  return doc;
}

std::string Member(const rapidjson::Document& doc, const char* name) {
  if (!doc.IsObject() || !doc.HasMember(name) || !doc[name].IsString()) return "(absent)";
  return doc[name].GetString();
}

// The object named name somewhere under o, and its parent.
const rapidjson::Value* FindChild(const rapidjson::Value& o, const std::string& name,
                                  const rapidjson::Value*& parent) {
  if (!o.HasMember("children")) return nullptr;
  for (const auto& c : o["children"].GetArray()) {
    if (name == c["name"].GetString()) return parent = &o, &c;
    if (const rapidjson::Value* found = FindChild(c, name, parent)) return found;
  }
  return nullptr;
}

const rapidjson::Value& RectOf(const rapidjson::Value& o) {
  for (const auto& c : o["components"].GetArray())
    if (std::string(c["type"].GetString()) == "RectTransform") return c;
  throw std::runtime_error(std::string("no RectTransform on ") + o["name"].GetString());
}

// Screen position (pixels from the bottom-left, as input scripts count) of a pop-up button on
// the default 720x1280 screen, where the start-up canvas matches its reference size 1:1: the
// pop-up's centre panel sits at the screen's centre and its buttons hang from its bottom edge.
struct Point {
  float x, y;
};
Point PopButton(const std::string& name) {
  rapidjson::Document scene;
  const std::string text =
      gstest::ReadWholeFile(fs::path(GS_SOURCE_DIR) / "apps/demo/Resources/main.scene.json");
  scene.Parse(text.c_str(), text.size());
  for (const auto& root : scene["objects"].GetArray()) {
    const rapidjson::Value* center = nullptr;
    if (const rapidjson::Value* button = FindChild(root, name, center)) {
      const auto& c = RectOf(*center);
      const auto& b = RectOf(*button);
      return {360 + c["anchoredPosition"][0].GetFloat() + b["anchoredPosition"][0].GetFloat(),
              640 + c["anchoredPosition"][1].GetFloat() - c["sizeDelta"][1].GetFloat() / 2 +
                  b["anchoredPosition"][1].GetFloat()};
    }
  }
  throw std::runtime_error("no " + name + " in main.scene.json");
}

// An input script clicking p every half second from `from` to `to` (game seconds): the pop-up
// shows a little after the start and may come back after a failed retry.
std::string ClicksAt(Point p, double from, double to) {
  std::ostringstream s;
  for (double t = from; t <= to + 1e-9; t += 0.5) s << t << " click " << p.x << " " << p.y << "\n";
  return s.str();
}

TEST(BootScenarios, FirstStartExtractsThePackagedContentAndTheSecondFindsItCurrent) {
  BootWorld w;
  const fs::path app = w.BuildApp("app-1.0.1", "1.0.1");
  w.SetCurrent("android", "1.0.1");
  const std::string record = w.StoredName("VersionConfig.bytes");

  ProcResult first = w.RunPlayer(app);
  ASSERT_EQ(first.status, 0) << first.output;
  ExpectInOrder(first.output,
                {"版本校检 VERSION_UNPACK:无", "版本校检 Compare:1", "开始解压版本文件：1.0.1",
                 "[UIStartUp] 正在解压资源，不消耗流量", "解压版本文件结束:True",
                 "[UIStartUp] 正在检查更新", Request("android"), "&version=1.0.1&worldid=-1",
                 kUpToDate, "Initialize OK!!!", kPackaged, "demo: version record 1.0.1"});
  // Every packaged file is in the data folder, beside the version record written after it.
  Files afterFirst = w.DataFiles();
  ASSERT_EQ(afterFirst.count(record), 1u) << record;
  EXPECT_EQ(Member(StoredRecord(w), "version"), "1.0.1");
  Files content = afterFirst;
  content.erase(record);
  EXPECT_EQ(content, BootWorld::ZipHashes(Archive(app)));
  EXPECT_EQ(w.StoredPref("VERSION_UNPACK"), "1.0.1");

  ProcResult second = w.RunPlayer(app);
  ASSERT_EQ(second.status, 0) << second.output;
  ExpectInOrder(second.output, {"版本校检 VERSION_UNPACK:1.0.1", "版本校检 Compare:0",
                                Request("android"), kUpToDate, kPackaged});
  ExpectAbsent(second.output, {"开始解压版本文件", "[UIStartUp] 正在解压资源"});
  EXPECT_EQ(w.DataFiles(), afterFirst);  // nothing written again, record included
  EXPECT_EQ(Count(w.ServerLog(), kServiceAsked + "200"), 2);
}

TEST(BootScenarios, ContentUpdateIsDownloadedCheckedAndExtractedThenKept) {
  BootWorld w;
  const fs::path v1 = w.BuildApp("app-1.0.1", "1.0.1");
  const fs::path v2 = w.BuildApp("app-1.0.2", "1.0.2", true);
  const fs::path package = w.Publish(v1, v2);
  const std::string bytes = gstest::ReadWholeFile(package);
  const std::string size = std::to_string(bytes.size());
  const std::string url = w.rootUrl() + "packages/" + package.filename().string();

  ProcResult first = w.RunPlayer(v1);
  ASSERT_EQ(first.status, 0) << first.output;
  ExpectInOrder(
      first.output,
      {"解压版本文件结束:True", Request("android"), "&version=1.0.1&worldid=-1",
       R"(版本校检:{"serverstatus":0,"type":2,"url":")" + url + R"(","size":)" + size +
           R"(,"sha256":")" +
           LuaFramework::PackageCheck::Sha256Hex(
               {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}) +
           R"("})",
       "[UIStartUp] 正在下载更新", "[UIStartUp] 正在解压资源，不消耗流量 100% [##########]",
       kUpdated, "demo: version record 1.0.2"});
  // On Wi-Fi nothing asks first.
  ExpectAbsent(first.output, {"[UIStartUp] pop-up", "资源包校验失败", "资源包下载失败", kPackaged});
  const std::string served = w.ServerLog();
  EXPECT_EQ(Count(served, "GET /packages/" + package.filename().string() + " 200 " + size), 1);
  EXPECT_EQ(Count(served, "GET /packages/" + package.filename().string() + ".sig 200 64"), 1);

  // The package's entries (its version record among them) over the packaged content.
  const Files updated = Overlay(BootWorld::ZipHashes(Archive(v1)), BootWorld::ZipHashes(package));
  EXPECT_EQ(w.DataFiles(), updated);
  EXPECT_EQ(Member(StoredRecord(w), "version"), "1.0.2");
  // Only an extraction of the packaged archive is remembered there.
  EXPECT_EQ(w.StoredPref("VERSION_UNPACK"), "1.0.1");

  // The data folder's 1.0.2 is newer than the packaged 1.0.1: it stays and is what is asked for.
  ProcResult second = w.RunPlayer(v1);
  ASSERT_EQ(second.status, 0) << second.output;
  ExpectInOrder(second.output, {"版本校检 Compare:-1", Request("android"),
                                "&version=1.0.2&worldid=-1", kUpToDate, kUpdated});
  ExpectAbsent(second.output, {"开始解压版本文件", "[UIStartUp] 正在下载更新"});
  EXPECT_EQ(w.DataFiles(), updated);
}

TEST(BootScenarios, AnUpdateThatMovesTheChannelChecksAgainOnTheNewChannel) {
  BootWorld w;
  const fs::path v1 = w.BuildApp("app-1.0.1", "1.0.1");
  const fs::path v2 = w.BuildApp("app-1.0.2-cn", "1.0.2", true, R"({"versionChannel": "cn"})");
  w.Publish(v1, v2, "android");
  w.SetCurrent("android-cn", "1.0.2");

  ProcResult r = w.RunPlayer(v1);
  ASSERT_EQ(r.status, 0) << r.output;
  // After the package the record names channel cn: the check starts over, takes the data
  // folder's newer record as current and asks again for android-cn before the game starts.
  ExpectInOrder(r.output,
                {"版本校检 Compare:1", "解压版本文件结束:True", Request("android"),
                 R"(版本校检:{"serverstatus":0,"type":2,)", "[UIStartUp] 正在下载更新",
                 "版本校检 VERSION_UNPACK:1.0.1", "版本校检 Compare:-1", Request("android-cn"),
                 "&version=1.0.2&worldid=-1", kUpToDate, "Initialize OK!!!", kUpdated});
  EXPECT_EQ(Count(r.output, "开始解压版本文件"), 1);
  EXPECT_EQ(Count(r.output, "Initialize OK!!!"), 1);
  EXPECT_EQ(Count(r.output, kUpdated), 1);
  EXPECT_EQ(Count(w.ServerLog(), kServiceAsked + "200"), 2);
  EXPECT_EQ(Member(StoredRecord(w), "versionChannel"), "cn");
}

TEST(BootScenarios, IgnoreVersionCheckStartsWithoutAskingTheService) {
  BootWorld w;
  const fs::path v1 = w.BuildApp("app-1.0.1", "1.0.1", false, R"({"ignoreVersionCheck": true})");
  const fs::path v2 = w.BuildApp("app-1.0.2", "1.0.2", true);
  w.Publish(v1, v2);  // an update is on offer, and is not asked for

  ProcResult r = w.RunPlayer(v1);
  ASSERT_EQ(r.status, 0) << r.output;
  ExpectInOrder(r.output, {"解压版本文件结束:True", "Initialize OK!!!", kPackaged});
  ExpectAbsent(r.output, {"版本校检:channel=", "[UIStartUp] 正在检查更新", "[UIStartUp] pop-up"});
  const std::string served = w.ServerLog();
  EXPECT_EQ(Count(served, kServiceAsked), 0) << served;
  EXPECT_EQ(Count(served, "GET /packages/"), 0) << served;
  Files content = w.DataFiles();
  content.erase(w.StoredName("VersionConfig.bytes"));
  EXPECT_EQ(content, BootWorld::ZipHashes(Archive(v1)));
}

TEST(BootScenarios, OnTheCarrierNetworkTheUpdateWaitsForContinue) {
  struct Case {
    const char* what;
    bool press;
    double seconds;
  } cases[] = {
      {"nobody presses", false, 3},
      {"continue pressed", true, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootWorld w;
    const fs::path v1 = w.BuildApp("app-1.0.1", "1.0.1");
    const fs::path v2 = w.BuildApp("app-1.0.2", "1.0.2", true);
    const fs::path package = w.Publish(v1, v2);
    const std::string ask =
        "[UIStartUp] pop-up: 当前为移动网络，更新需要下载 " +
        LuaFramework::Util::GetSizeStr(static_cast<int64_t>(fs::file_size(package)), -1) +
        "，是否继续？";
    const std::string input = c.press ? ClicksAt(PopButton("btnFlow"), 0.5, 10) : "";

    ProcResult r = w.RunPlayer(v1, {"--network", "carrier"}, input, c.seconds);
    ASSERT_EQ(r.status, 0) << r.output;
    const Files packaged = BootWorld::ZipHashes(Archive(v1));
    if (c.press) {
      ExpectInOrder(r.output, {R"(版本校检:{"serverstatus":0,"type":2,)", ask,
                               "[UIStartUp] 正在下载更新", kUpdated});
      EXPECT_EQ(w.DataFiles(), Overlay(packaged, BootWorld::ZipHashes(package)));
    } else {
      ExpectInOrder(r.output, {R"(版本校检:{"serverstatus":0,"type":2,)", ask});
      ExpectAbsent(r.output, {"[UIStartUp] 正在下载更新", "demo: content"});
      EXPECT_EQ(Count(w.ServerLog(), "GET /packages/"), 0);
      Files content = w.DataFiles();
      content.erase(w.StoredName("VersionConfig.bytes"));
      EXPECT_EQ(content, packaged);
    }
  }
}

TEST(BootScenarios, WithoutNetworkNothingIsAskedAndRetryShowsThePopUpAgainUntilQuit) {
  BootWorld w;
  const fs::path app = w.BuildApp("app-1.0.1", "1.0.1");
  w.SetCurrent("android", "1.0.1");
  const Point retry = PopButton("btnRetry"), quit = PopButton("btnQuit");
  std::ostringstream input;
  input << "1.5 click " << retry.x << " " << retry.y << "\n"
        << "2.5 click " << quit.x << " " << quit.y << "\n";

  const auto start = std::chrono::steady_clock::now();
  ProcResult r = w.RunPlayer(app, {"--network", "none"}, input.str(), 30);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.status, 0) << r.output;
  ExpectInOrder(r.output, {"解压版本文件结束:True", kNoNetwork});
  ExpectAbsent(r.output, {"版本校检:channel=", "Initialize OK!!!", "demo: content"});
  EXPECT_EQ(Count(w.ServerLog(), kServiceAsked), 0);
  // The quit button only works on a shown pop-up, so the retry must have brought it back; the
  // run then ends long before its 30 s.
  EXPECT_LT(took, std::chrono::seconds(15)) << r.output;
}

TEST(BootScenarios, ServiceDownThenUpRetryStartsTheGame) {
  BootWorld w;
  const fs::path app = w.BuildApp("app-1.0.1", "1.0.1");
  w.SetCurrent("android", "1.0.1");
  w.StopServer();

  auto player = w.StartPlayer(app, {}, ClicksAt(PopButton("btnRetry"), 0.5, 15), 30);
  ASSERT_TRUE(player->WaitFor(kNoService, std::chrono::seconds(15)))
      << player->Finish(std::chrono::seconds(5)).output;
  w.StartServer();
  ProcResult r = player->Finish(std::chrono::seconds(45));
  ASSERT_EQ(r.status, 0) << r.output;
  // The failed request logs an empty answer, the pop-up asks to retry, and a retry once the
  // service is back finds the content current.
  ExpectInOrder(r.output, {Request("android"), "] 版本校检:\n", kNoService, Request("android"),
                           kUpToDate, "Initialize OK!!!", kPackaged, "demo: echo 7 hello 2.5"});
  EXPECT_GE(Count(w.ServerLog(), kServiceAsked + "200"), 1);
}

}  // namespace
