// `gameshell --dev` on a project made by `gameshell-content new`: the real player runs the
// source, and a changed function, layout field and sprite show up in the running game with
// its state kept; broken versions keep the running one and say so; bad edits (half-written
// files, bursts, deleted folders, a link loop) neither crash nor reload twice; a Restart
// boots the latest build and reloads go on into it. The game's probe prints what it sees
// whenever it changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "content/ContentToolSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kGame = R"(Game = {clicks = 0}
function Game.Greeting() return "hello @V@" end
function Game.OnInitOK() LuaFramework.LuaHelper.GetGameManager():DestroyUIStartUp() end
function Game.LuaBundleReady()
  require "View.StartPanel"
  StartPanel.Open()
  Game.clicks = 7
  print("probe: booted")
  coroutine.start(function()
    for _ = 1, 100000 do
      Game.Report()
      coroutine.wait(0.05)
    end
  end)
end
local last
function Game.Report()
  local title, back = GameObject.Find("Title"), GameObject.Find("Background")
  if not title or not back then return end
  local sprite = back:GetComponent("Image").sprite
  local overlay = GameObject.Find("LiveReloadError")
  local d = "greet=" .. Game.Greeting() .. " clicks=" .. Game.clicks ..
            " size=" .. title:GetComponent("Text").fontSize ..
            " badge=" .. (sprite and sprite.rect.width or 0) ..
            " error=" .. tostring(overlay ~= nil and overlay.activeSelf)
  if d ~= last then print("probe: " .. d) end
  last = d
end
@HOOK@
)";

std::string Read(const fs::path& p) {
  std::stringstream s;
  s << std::ifstream(p, std::ios::binary).rdbuf();
  return s.str();
}

// Written whole and renamed over the name, as editors save.
void Save(const fs::path& p, const std::string& text) {
  const fs::path tmp = p.parent_path() / (".~" + p.filename().string());
  std::ofstream(tmp, std::ios::binary) << text;
  fs::rename(tmp, p);
}

std::string GameScript(const std::string& version, const std::string& hook = "") {
  std::string s = kGame;
  s.replace(s.find("@V@"), 3, version);
  s.replace(s.find("@HOOK@"), 6, hook);
  return s;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(LiveReload, ChangesShowUpInTheRunningGameWithItsStateKept) {
  gstest::TempDir tmp;
  const fs::path project = tmp.path() / "game", content = project / "content";
  ASSERT_EQ(gstest::RunContentTool({"new", project.string()}).status, 0);
  const fs::path game = content / "lua" / "Logic" / "Game.lua";
  const fs::path layout = content / "bundles" / "ui" / "start" / "StartPanel.prefab.json";
  const fs::path badge = content / "bundles" / "ui" / "start" / "badge.png";
  const std::string art = std::string(GS_SOURCE_DIR) + "/samples/demo/bundles/";
  Save(game, GameScript("v1"));
  fs::copy_file(art + "common/atlas/atlas.png", badge);  // 64 wide
  std::string panel = Read(layout);
  const std::string background = R"({"type": "Image", "color": "#0E1726"})";
  ASSERT_NE(panel.find(background), std::string::npos);
  panel.replace(
      panel.find(background), background.size(),
      R"({"type": "Image", "color": "#0E1726", "sprite": {"bundle": "ui/start", "asset": "badge"}})");
  Save(layout, panel);
  fs::create_directory_symlink(content, content / "bundles" / "loop");  // a loop in the source
  const std::string before =
      gstest::RunShell("cd '" + project.string() + "' && find . | sort").output;

  gstest::ChildProcess player(
      {GS_PLAYER_EXE, "--headless", "--dev", project.string(), "--seconds", "240"});
  // The output is read in order: each wait looks only past what the last one found, so a
  // state seen before does not count as seen again.
  size_t mark = 0;
  const auto next = [&](const std::string& text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const size_t at = player.Output().find(text, mark);
      if (at != std::string::npos) {
        mark = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      (void)player.WaitFor("never printed", 50ms);
    }
  };
  auto expect = [&](const std::string& line) {
    EXPECT_TRUE(next("probe: " + line + "\n", 60s)) << line << "\n" << player.Output();
  };
  expect("greet=hello v1 clicks=7 size=44 badge=64 error=false");
  EXPECT_NE(player.Output().find("live reload: watching"), std::string::npos);

  // A function, a layout field, a sprite: each shows, nothing else is reset.
  Save(game, GameScript("v2"));
  expect("greet=hello v2 clicks=7 size=44 badge=64 error=false");
  std::string bigger = panel;
  bigger.replace(bigger.find("\"fontSize\": 44"), 14, "\"fontSize\": 52");
  Save(layout, bigger);
  expect("greet=hello v2 clicks=7 size=52 badge=64 error=false");
  fs::copy_file(art + "ui/motion/hero.png", badge, fs::copy_options::overwrite_existing);
  expect("greet=hello v2 clicks=7 size=52 badge=288 error=false");

  // Broken versions keep the running one and show why, until fixed.
  Save(game, "Game = {\nfunction Game.Greeting(");
  expect("greet=hello v2 clicks=7 size=52 badge=288 error=true");
  EXPECT_NE(player.Output().find("Logic/Game.lua:2"), std::string::npos);
  Save(game, GameScript("v3"));
  expect("greet=hello v3 clicks=7 size=52 badge=288 error=false");
  Save(layout, "{\"name\": ");
  expect("greet=hello v3 clicks=7 size=52 badge=288 error=true");
  EXPECT_NE(player.Output().find("the build failed"), std::string::npos);
  Save(layout, bigger);
  expect("greet=hello v3 clicks=7 size=52 badge=288 error=false");

  // Half a file written and held open is never taken; the whole one is.
  const auto reloads = [&] {
    return Count(player.Output(), " panels, ") + Count(player.Output(), "the build failed");
  };
  const auto settle = [&] {  // lets a second, unwanted reload show
    std::this_thread::sleep_for(1s);
    (void)player.WaitFor("never printed", 10ms);
  };
  const size_t taken = reloads();
  {
    std::FILE* f = std::fopen(game.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const std::string whole = GameScript("v4");
    std::fwrite(whole.data(), 1, whole.size() / 2, f);
    std::fflush(f);
    settle();
    EXPECT_EQ(reloads(), taken) << player.Output();
    std::fwrite(whole.data() + whole.size() / 2, 1, whole.size() - whole.size() / 2, f);
    std::fclose(f);
  }
  expect("greet=hello v4 clicks=7 size=52 badge=288 error=false");

  // A burst of 1,000 new files is one reload.
  settle();
  const size_t settled = reloads();
  const fs::path burst = content / "bundles" / "ui" / "burst";
  fs::create_directories(burst);
  for (int i = 0; i < 1000; ++i) std::ofstream(burst / ("n" + std::to_string(i) + ".txt")) << i;
  ASSERT_TRUE(next("live reload: 0 scripts", 60s)) << player.Output();
  settle();
  EXPECT_EQ(reloads(), settled + 1) << player.Output();
  // Deleted while a build may be reading it: that build fails, a later one (the deletion
  // done) builds, and the watcher goes on (the saves below reload).
  fs::remove_all(burst);
  EXPECT_TRUE(next("live reload: 0 scripts", 60s)) << player.Output();

  // Restart under --dev: the game boots again from the latest build (its state is new), and
  // later changes reload into the restarted game.
  Save(game, GameScript("v5",
                        "function Game.OnReload()\n"
                        "  LuaFramework.LuaHelper.GetGameManager():Restart()\nend"));
  EXPECT_TRUE(next("probe: booted", 60s)) << player.Output();
  expect("greet=hello v5 clicks=7 size=52 badge=288 error=false");
  EXPECT_EQ(Count(player.Output(), "probe: booted"), 2u) << player.Output();
  Save(game, GameScript("v6"));
  expect("greet=hello v6 clicks=7 size=52 badge=288 error=false");

  EXPECT_EQ(player.Stop(SIGTERM, 20s), 0) << player.Output();
  EXPECT_EQ(player.Output().find("AddressSanitizer"), std::string::npos) << player.Output();
  // Nothing was written into the source, and the private folders are gone.
  EXPECT_EQ(
      gstest::RunShell("cd '" + project.string() + "' && find . | grep -v burst | sort").output,
      before);
  const std::string out = player.Output();
  const size_t at = out.find("live reload: building into ");
  ASSERT_NE(at, std::string::npos);
  const std::string app = out.substr(at + 27, out.find('\n', at) - at - 27);
  EXPECT_FALSE(fs::exists(app)) << app;
}

// Without a project or --template there is nothing to run the source with: said, exit 1.
TEST(LiveReload, ASourceOutsideAProjectNeedsATemplate) {
  gstest::TempDir tmp;
  gstest::MakeContentSource(tmp.path() / "src");
  gstest::ProcResult r = gstest::RunShell("cd / && '" + std::string(GS_PLAYER_EXE) +
                                          "' --headless --frames 1 --dev '" +
                                          (tmp.path() / "src").string() + "' 2>&1");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("pass --template DIR"), std::string::npos) << r.output;
}
