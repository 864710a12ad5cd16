/*
 * Checks the devserver's web console from outside: a real server process is started on a temporary
 * root, a WebSocket client plays the game, and the console is read over HTTP with curl or through
 * a browser. The state request is compared with the files under the root and with the traffic the
 * client made. Broadcasts are followed to the other end, where the client must receive the exact
 * bytes or, after a refusal, nothing. A client therefore has to be connected before a broadcast is
 * sent.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "devserver/DevServerProcess.h"
#include "devserver/WssTestClient.h"

namespace {

namespace fs = std::filesystem;
using gstest::DevServerProcess;
using gstest::WssTestClient;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

using gstest::Fetch;
using gstest::Fetched;

// The broadcast command and its text, as the game protocol carries them.
std::string BroadcastBytes(const std::string& text) {
  // The length takes two bytes, low byte first, so a text may have at most 65535 bytes. "hello"
  // becomes 0 0 0x23 0x28 5 0 and then its five letters, 11 bytes in all. The list of characters
  // keeps the zero bytes, at which a plain C string would end.
  return std::string{
             0, 0, char(0x23), char(0x28), char(text.size() & 0xFF), char(text.size() >> 8)} +
         text;
}

std::string PageToken(const std::string& page) {
  const std::string mark = "<meta name=\"console-token\" content=\"";
  size_t at = page.find(mark);
  // An empty result means the page carries no token, which is what a server without admin rights
  // is expected to serve.
  if (at == std::string::npos) return {};
  at += mark.size();
  return page.substr(at, page.find('"', at) - at);
}

TEST(ConsoleTest, StateListsChannelsPackagesClientsAndTheLogStreams) {
  GS_NEED_TOOL("curl");
  gstest::TempDir root, scratch;
  WriteFile(root.path() / "packages" / "1.0.2.zip", "12345");
  WriteFile(root.path() / "releases.json", R"({"channels": {"android": {"current": "1.0.2",
      "packages": {"1.0.1": {"url": "packages/1.0.2.zip"}, "1.0.0": {"url": "packages/gone.zip"},
                   "0.9": {"url": "../outside.zip"}}}, "<i>odd</i>": {}}})");
  // This file really exists, one level above the root, so the size of -1 expected for 0.9 comes
  // from where it lies and not from its absence.
  WriteFile(root.path().parent_path() / "outside.zip", "outside");
  DevServerProcess server(root.str());
  auto client =
      std::make_unique<WssTestClient>("127.0.0.1", server.port(), "/game", server.caFile());
  client->Send("abc");
  // Waiting for the reply makes sure that both directions have been counted before the state is
  // read.
  ASSERT_TRUE(client->Receive());

  Fetched f = Fetch(server, scratch.path(), "/console/state");
  ASSERT_EQ(f.status, 200) << f.body;
  rapidjson::Document state;
  ASSERT_FALSE(state.Parse(f.body.c_str()).HasParseError()) << f.body;
  EXPECT_FALSE(state["admin"].GetBool());
  const auto& releases = state["releases"];
  EXPECT_TRUE(releases["error"].IsNull());
  ASSERT_EQ(releases["channels"].Size(), 2u);
  const auto& android = releases["channels"][0];
  EXPECT_STREQ(android["name"].GetString(), "android");
  EXPECT_STREQ(android["current"].GetString(), "1.0.2");
  struct Offered {
    const char* from;
    int64_t bytes;  // -1: not a file under the root
  };
  // 1.0.1 points to the five bytes written above, 1.0.0 to a file that was never made and 0.9 to
  // one outside the root.
  const Offered offered[] = {{"1.0.1", 5}, {"1.0.0", -1}, {"0.9", -1}};
  ASSERT_EQ(android["packages"].Size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(offered[i].from);
    EXPECT_STREQ(android["packages"][i]["from"].GetString(), offered[i].from);
    EXPECT_EQ(android["packages"][i]["bytes"].GetInt64(), offered[i].bytes);
  }
  EXPECT_STREQ(releases["channels"][1]["name"].GetString(), "<i>odd</i>");
  EXPECT_TRUE(releases["channels"][1]["current"].IsNull());

  ASSERT_EQ(state["clients"].Size(), 1u);
  const auto& c = state["clients"][0];
  // rfind with position 0 tests for a prefix; the client's own port after the colon differs from
  // run to run.
  EXPECT_EQ(std::string(c["address"].GetString()).rfind("127.0.0.1:", 0), 0u);
  EXPECT_EQ(c["messagesIn"].GetUint64(), 1u);
  EXPECT_EQ(c["messagesOut"].GetUint64(), 1u);
  // Only the message itself counts, without the framing around it: "abc" is 3 bytes in, and the
  // reply is 3 bytes out.
  EXPECT_EQ(c["bytesIn"].GetUint64(), 3u);
  EXPECT_EQ(c["bytesOut"].GetUint64(), 3u);

  // The page polls the state: its reads stay out of the log; other requests are in it, and
  // the stream hands the kept lines over as events.
  Fetch(server, scratch.path(), "/no-such-file");
  // The event stream stays open by itself, so --max-time ends the request after two seconds, and
  // -N makes curl pass on what arrives without buffering.
  Fetched events = Fetch(server, scratch.path(), "/console/events", "-N --max-time 2");
  EXPECT_NE(events.headers.find("Content-Type: text/event-stream"), std::string::npos);
  EXPECT_NE(events.body.find("GET /no-such-file 404\n"), std::string::npos) << events.body;
  EXPECT_NE(events.body.find("\nid: "), std::string::npos);
  EXPECT_EQ(events.body.find("/console/state"), std::string::npos) << events.body;

  // A game that restarts closes its connection and opens a new one: the old row goes, the new
  // one has the next number and counts from zero.
  client.reset();
  auto second =
      std::make_unique<WssTestClient>("127.0.0.1", server.port(), "/game", server.caFile());
  std::vector<uint64_t> ids;
  // The server notices the closed connection in its own time, so the state is read up to 50 times
  // with 0.1 seconds between, about five seconds of waiting. Leaving the loop does not mean
  // success, which is why the ids are checked again after it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    f = Fetch(server, scratch.path(), "/console/state");
    ASSERT_FALSE(state.Parse(f.body.c_str()).HasParseError()) << f.body;
    ids.clear();
    for (const auto& row : state["clients"].GetArray()) ids.push_back(row["id"].GetUint64());
    if (ids.size() == 1 && ids[0] == 2) break;
    usleep(100 * 1000);
  }
  ASSERT_EQ(ids, std::vector<uint64_t>{2}) << f.body;
  EXPECT_EQ(state["clients"][0]["messagesIn"].GetUint64(), 0u);
  EXPECT_EQ(state["clients"][0]["bytesOut"].GetUint64(), 0u);

  // Without a releases file the state says so instead of failing.
  fs::remove(root.path() / "releases.json");
  // The same server is still running, so this also shows that the state follows the file on disk
  // and not a copy read at the start.
  f = Fetch(server, scratch.path(), "/console/state");
  ASSERT_FALSE(state.Parse(f.body.c_str()).HasParseError()) << f.body;
  EXPECT_TRUE(state["releases"]["error"].IsString());
  EXPECT_EQ(state["releases"]["channels"].Size(), 0u);
}

TEST(ConsoleTest, BroadcastNeedsAdminTheTokenAndTheConsolesOwnOrigin) {
  GS_NEED_TOOL("curl");
  gstest::TempDir root, scratch;
  {
    DevServerProcess readOnly(root.str());
    Fetched page = Fetch(readOnly, scratch.path(), "/console");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(PageToken(page.body), "");
    // The refusal names the option that would allow the broadcast, so the user learns how to turn
    // it on.
    Fetched refused = Fetch(readOnly, scratch.path(), "/console/broadcast", "-X POST -d hi");
    EXPECT_EQ(refused.status, 403);
    EXPECT_NE(refused.body.find("--console-admin"), std::string::npos);
  }

  DevServerProcess server(root.str(), {"--console-admin"});
  WssTestClient client("127.0.0.1", server.port(), "/game", server.caFile());
  Fetched page = Fetch(server, scratch.path(), "/console");
  ASSERT_EQ(page.status, 200);
  // Other sites may neither frame the page nor run script in it.
  EXPECT_NE(page.headers.find("X-Frame-Options: DENY"), std::string::npos) << page.headers;
  EXPECT_NE(page.headers.find("frame-ancestors 'none'"), std::string::npos) << page.headers;
  EXPECT_NE(page.headers.find("script-src 'self'"), std::string::npos) << page.headers;
  const std::string token = PageToken(page.body);
  ASSERT_EQ(token.size(), 32u) << page.body;
  // An origin is scheme, host and port together; the case with another port differs from this one
  // in the port alone.
  const std::string own = "https://127.0.0.1:" + std::to_string(server.port());

  struct Case {
    const char* what;
    std::string headers;
    int status;
  };
  // Each refused case has one thing wrong and leaves the rest right or unsent, so a failure points
  // to the one check that let it through. The last case sends all three headers as the console
  // page would.
  const Case cases[] = {
      {"no token", "-H 'Origin: " + own + "'", 403},
      {"a wrong token", "-H 'X-Console-Token: " + std::string(32, '0') + "'", 403},
      {"another site", "-H 'X-Console-Token: " + token + "' -H 'Origin: https://evil.example'",
       403},
      {"another port", "-H 'X-Console-Token: " + token + "' -H 'Origin: https://127.0.0.1:1'", 403},
      {"a cross-site fetch", "-H 'X-Console-Token: " + token + "' -H 'Sec-Fetch-Site: cross-site'",
       403},
      {"the page itself",
       "-H 'X-Console-Token: " + token + "' -H 'Origin: " + own +
           "' -H 'Sec-Fetch-Site: same-origin'",
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fetched f = Fetch(server, scratch.path(), "/console/broadcast",
                      "-X POST --data-raw hello " + c.headers);
    EXPECT_EQ(f.status, c.status) << f.body;
    // An expected message may take up to five seconds, but a refused case always waits its full
    // time, so that is kept to 0.3 seconds. The five refusals together add about 1.5 seconds.
    auto got = client.Receive(std::chrono::milliseconds(c.status == 200 ? 5000 : 300));
    if (c.status == 200) {
      // The count is of the clients reached, and just one is connected.
      EXPECT_NE(f.body.find("\"sent\":1"), std::string::npos) << f.body;
      ASSERT_TRUE(got);
      EXPECT_EQ(got->data, BroadcastBytes("hello"));
    } else {
      EXPECT_FALSE(got) << "a refused broadcast reached the client";
    }
  }
}

// Headless Chromium through Selenium: a connected client shows, a log line with markup shows
// as text, and the page's broadcast reaches the client.
TEST(ConsoleBrowserTest, ClientAppearsMarkupStaysTextAndBroadcastArrives) {
  GS_NEED_TOOL("curl");
  // Without the browser, its driver or the Python module the test cannot run, so all three are
  // looked for before a server is started.
  GS_NEED(fs::exists("/usr/bin/chromium") && fs::exists("/usr/bin/chromedriver") &&
              gstest::RunShell("/usr/bin/python3 -c 'import selenium'").status == 0,
          std::string("chromium, chromium-driver and python3-selenium"));
  gstest::TempDir root, scratch;
  WriteFile(root.path() / "packages" / "1.0.2.zip", std::string(2048, 'z'));
  // One package file is there and the other is not, and the second channel offers none, so the
  // page has each of these to show.
  WriteFile(root.path() / "releases.json",
            R"({"channels": {"android": {"current": "1.0.2", "packages": {
                  "1.0.1": {"url": "packages/1.0.2.zip"}, "1.0.0": {"url": "packages/1.0.1.zip"}}},
                "android-beta": {"current": "1.1.0", "packages": {}}}})");
  DevServerProcess server(root.str(), {"--console-admin"});
  WssTestClient client("127.0.0.1", server.port(), "/game", server.caFile());
  client.Send("ping");
  ASSERT_TRUE(client.Receive());
  // A request path is logged as sent: markup that would run if the page parsed it.
  const std::string marker = "<b>marked</b><img/src=x/onerror=window.injected=true>";
  // The marker has no spaces, so it stays one word in the request line, and no single quote, so it
  // can stand between quotes in the shell command below.
  Fetch(server, scratch.path(), "/" + marker);

  const std::string message = "hello from the browser";
  // Null when the variable is not set, and then no screenshot is asked for.
  const char* picture = std::getenv("CONSOLE_SCREENSHOT");
  // The time limit stops a browser that hangs: timeout then ends with a status other than 0 and
  // the check below fails, printing the server's log as well.
  std::string cmd =
      "timeout 90 /usr/bin/python3 '" GS_SOURCE_DIR "/tests/devserver/console_browser.py' '" +
      server.Url() + "/console' --clients 1 --marker '" + marker + "' --message '" + message + "'";
  if (picture) cmd += std::string(" --screenshot '") + picture + "'";
  auto r = gstest::RunShell(cmd);
  ASSERT_EQ(r.status, 0) << r.output << "\nserver:\n" << server.Output();
  EXPECT_NE(r.output.find("console-browser: ok"), std::string::npos) << r.output;
  // The script has ended by now, but the client's socket holds the message until it is read here.
  auto got = client.Receive(std::chrono::seconds(5));
  ASSERT_TRUE(got) << server.Output();
  EXPECT_EQ(got->data, BroadcastBytes(message));
}

}  // namespace
