// Rich text: a 2,000-character chat message with 50 inline tags (icons, links and styled
// texts) set, laid out and placed the way the player does it (the text set, the frame's
// layout, the next frame's placement from the shared cache), beside the same characters
// without tags through a plain text widget; and a panel of 200 such messages scrolling,
// where nothing is laid out or placed again and no overlay object is made.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/assets/AssetWorker.h"
#include "engine/assets/BundleFile.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Text.h"
#include "engine/text/Utf8.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "shell/resources/ResourceManager.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"
#include "shell/ui/richtext/EmojiText.h"
#include "shell/util/Util.h"

namespace {

using engine::GameObject;
using engine::RectTransform;

// 50 runs of 39 visible characters (30 Chinese, a 9-letter Latin word between spaces), each
// followed by one tag when tags are on: about 2,000 visible characters and 50 tags.
std::string Message(bool tags, int seed) {
  const std::u32string cjk = U"春眠不觉晓处处闻啼鸟夜来风雨声花落知多少床前明月光疑是地上霜";
  const char* latin[] = {"guildwars", "dragonden", "raidnight", "bossfight", "lootchest"};
  std::string out;
  for (int i = 0; i < 50; ++i) {
    for (int k = 0; k < 30; ++k)
      engine::text::AppendUtf8(cjk[size_t(i + k + seed) % cjk.size()], out);
    out += std::string(" ") + latin[size_t(i + seed) % 5] + " ";
    if (!tags) continue;
    switch ((i + seed) % 3) {
      case 0: out += "<t=1|coin|0|0>"; break;
      case 1: out += "<t=4|33aaff|link|id" + std::to_string(i) + "|1|33aaff>"; break;
      default: out += "<t=5|Label|x9|30|20|16>"; break;
    }
  }
  return out;
}

// A world with a canvas and a resource manager over the overlay templates' bundles, the
// asset workers inline.
struct RichWorld {
  std::filesystem::path dir;
  GameObject* canvas = nullptr;

  RichWorld() {
    engine::Log::SetConsole(false);
    engine::World::Get().Reset();
    engine::FrameLoop::Reset();
    engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
    engine::Screen::SetSize(720, 1280);
    dir = std::filesystem::temp_directory_path() / "gameshell-bench-richtext";
    std::filesystem::create_directories(dir);
    engine::Application::SetPersistentDataPath(dir.string());
    engine::AssetWorker::SetInline(true);
    LuaFramework::AppConst::MD5FileNameKey = "benchKey";
    LuaFramework::AppConst::DebugMode = false;
    LuaFramework::AppConst::VersionInfo = std::make_shared<VersionSpace::VersionConfig>();
    const std::pair<const char*, const char*> templates[] = {
        {"EmojiImage",
         R"({"name":"EmojiImage","components":[{"type":"RectTransform"},{"type":"Image"}]})"},
        {"DummyImage", R"({"name":"DummyImage","components":[{"type":"RectTransform"},
          {"type":"EmojiText.DummyImage"},{"type":"Button"}],"children":[{"name":"Line",
          "components":[{"type":"RectTransform"},{"type":"Image"}]}]})"},
        {"Label", R"({"name":"Label","components":[{"type":"RectTransform"},{"type":"Text"}]})"}};
    std::vector<engine::ManifestEntry> manifest;
    std::filesystem::create_directories(LuaFramework::Util::DataPath());
    for (auto [name, layout] : templates) {
      std::string bundle = "emoji/" + engine::AsciiLower(name) + ".ab";
      engine::BundleWriter w(bundle);
      w.Add(engine::AssetKind::Template, name, layout);
      std::ofstream(LuaFramework::Util::DataPath() + LuaFramework::Util::md5FileName(bundle),
                    std::ios::binary)
          << w.Finish();
      manifest.push_back({bundle, {}});
    }
    engine::BundleWriter m("android");
    m.Add(engine::AssetKind::Manifest, "AssetBundleManifest", engine::EncodeManifest(manifest));
    std::ofstream(LuaFramework::Util::DataPath() + "Android", std::ios::binary) << m.Finish();
    GameObject* host = GameObject::Create("GameManager");
    host->AddComponent<ResourceManager>()->Initialize(nullptr);
    canvas = RectTransform::CreateUIObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    // Scripts hand icons their sprites; without a loader every icon logs a warning.
    EmojiText::EmojiText::spriteLoad = [](std::string, engine::Image*) {};
    Frames(2);
  }
  ~RichWorld() {
    EmojiText::EmojiText::ClearStaticCache();
    engine::World::Get().Reset();
    engine::AssetWorker::SetInline(false);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::FrameLoop::Step();
  }
  template <class W>
  W* Make(engine::Transform* parent, float y = 0) {
    GameObject* go = RectTransform::CreateUIObject("msg", parent);
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetSizeDelta({680, 3000});
    rt->SetAnchoredPosition({0, y});
    auto* t = go->AddComponent<W>();
    t->SetFontSize(22);
    return t;
  }
};

constexpr const char* kSection = "Rich text (`EmojiText`)";

// Two frames per iteration: the set text's layout, then its placement.
void BM_RichMessageSetLayoutPlace(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "set + layout + placement of a 2,000-character message with 50 "
                                "tags (two frames of the player)",
                       .baseline = "BM_PlainMessageSetLayout",
                       .target = "ratio<=3",
                       .unit = "us"});
  RichWorld world;
  auto* w = world.Make<EmojiText::EmojiText>(world.canvas->transform());
  const std::string a = Message(true, 0), b = Message(true, 1);
  w->SetText(a);
  RichWorld::Frames(6);  // templates loaded, the cache warm
  bool flip = false;
  const uint64_t builds = w->meshRebuildCount();
  for (auto _ : state) {
    w->SetText(flip ? a : b);
    flip = !flip;
    RichWorld::Frames(2);
  }
  state.counters["mesh_builds_per_set"] =
      double(w->meshRebuildCount() - builds) / double(state.iterations());
  state.counters["overlays"] =
      double(w->shownImages().size() + w->shownLinks().size() + w->shownTexts().size());
}
BENCHMARK(BM_RichMessageSetLayoutPlace)->Unit(benchmark::kMicrosecond);

void BM_PlainMessageSetLayout(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "the same characters without tags through a plain `Text` "
                                "(two frames)",
                       .unit = "us"});
  RichWorld world;
  auto* t = world.Make<engine::Text>(world.canvas->transform());
  const std::string a = Message(false, 0), b = Message(false, 1) + " ";
  t->SetText(a);
  RichWorld::Frames(2);
  bool flip = false;
  for (auto _ : state) {
    t->SetText(flip ? a : b);
    flip = !flip;
    RichWorld::Frames(2);
  }
}
BENCHMARK(BM_PlainMessageSetLayout)->Unit(benchmark::kMicrosecond);

// 200 messages under one content object moved every frame, as a scroll view moves it.
void RichPanelFrames(benchmark::State& state, bool scrolling) {
  RichWorld world;
  GameObject* content = RectTransform::CreateUIObject("Content", world.canvas->transform());
  std::vector<EmojiText::EmojiText*> messages;
  for (int i = 0; i < 200; ++i) {
    messages.push_back(world.Make<EmojiText::EmojiText>(content->transform(), -3000.0f * float(i)));
    messages.back()->SetText(Message(true, i));
  }
  RichWorld::Frames(8);
  // Every overlay object is shown by a widget or waits in the shared cache.
  auto overlays = [&messages] {
    size_t n = EmojiText::EmojiText::PooledCount();
    for (auto* m : messages)
      n += m->shownImages().size() + m->shownLinks().size() + m->shownTexts().size();
    return double(n);
  };
  const double before = overlays();
  auto* rt = static_cast<RectTransform*>(content->transform());
  float y = 0;
  for (auto _ : state) {
    if (scrolling) {
      y += 3;
      rt->SetAnchoredPosition({0, y});
    }
    RichWorld::Frames(1);
  }
  state.counters["overlays"] = before;
  state.counters["new_overlays"] = overlays() - before;
}
void BM_RichPanelScrollFrame(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "one frame of a 200-message chat panel (10,000 overlays) "
                                "scrolling: nothing laid out or placed again",
                       .target = "value<=0.2",
                       .unit = "ms"});
  RichPanelFrames(state, true);
}
BENCHMARK(BM_RichPanelScrollFrame)->Unit(benchmark::kMillisecond);

// The same panel standing still: what the rich text widgets themselves cost a frame.
void BM_RichPanelStillFrame(benchmark::State& state) {
  gsbench::Row(
      state,
      {.section = kSection, .title = "one frame of the same panel standing still", .unit = "ms"});
  RichPanelFrames(state, false);
}
BENCHMARK(BM_RichPanelStillFrame)->Unit(benchmark::kMillisecond);

// The tag parser alone over n characters holding n / 20 tags: ten times the text costs about
// ten times as much.
std::string ManyTags(int n) {
  std::string out;
  for (int i = 0; i < n / 20; ++i) out += "abcdefghijklmnopqrs<t=1|s|0|0>";
  return out;
}

void ParseTagsOf(benchmark::State& state, int n) {
  const std::string src = ManyTags(n);
  EmojiText::TagDict dict;
  for (auto _ : state) {
    auto out = EmojiText::ParseTags(src, 22, 1e30f, dict);
    benchmark::DoNotOptimize(out);
  }
  state.counters["tags"] = double(dict.ordered().size());
}

void BM_ParseTags10k(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "tag parsing alone: 10,000 characters with 500 tags",
                       .unit = "us"});
  ParseTagsOf(state, 10000);
}
BENCHMARK(BM_ParseTags10k)->Unit(benchmark::kMicrosecond);

void BM_ParseTags100k(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "tag parsing alone: 100,000 characters with 5,000 tags (linear: "
                                "about 10 times the row above)",
                       .baseline = "BM_ParseTags10k",
                       .target = "ratio<=12",
                       .unit = "us"});
  ParseTagsOf(state, 100000);
}
BENCHMARK(BM_ParseTags100k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
