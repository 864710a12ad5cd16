// Bundle and asset loading through the resource manager, driven by the frame loop:
// 1,000 small bundles with 3 dependencies each beside plain read() of the same files; the
// per-frame main-thread time with 200 texture loads in flight (max and p99); and the
// per-frame release checks with 10,000 loaded bundles and 10,000 cached assets.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "engine/assets/AssetWorker.h"
#include "engine/assets/BundleFile.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "shell/resources/ResourceManager.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/Util.h"

using engine::AssetKind;
using LuaFramework::Util;
namespace fs = std::filesystem;

namespace {

// Main-thread work of a frame: CPU time of this thread, so worker threads sharing its cores
// (the benchmarks run pinned) do not count against the frame.
double ThreadMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Env {
  fs::path root;
  Env() {
    engine::Log::SetConsole(false);
    root = fs::temp_directory_path() / ("gameshell-bench-assets-" + std::to_string(getpid()));
    fs::create_directories(root);
    engine::Application::SetPersistentDataPath(root.string());
    LuaFramework::AppConst::MD5FileNameKey = "BenchKey011";
    LuaFramework::AppConst::VersionInfo = std::make_shared<VersionSpace::VersionConfig>();
    engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
  }
  ~Env() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Env& E() {
  static Env e;
  return e;
}

// "t0", "t1"...; built by appending, which g++ 12 does not misreport as -Wrestrict.
std::string TextureName(int i) {
  std::string n = "t";
  n += std::to_string(i);
  return n;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Bundle(const std::string& name, size_t payload) {
  engine::BundleWriter w(name);
  std::string bytes(payload, 'x');
  std::mt19937 rng(uint32_t(std::hash<std::string>{}(name)));
  for (char& c : bytes) c = char('a' + rng() % 26);
  w.Add(AssetKind::Text, "data", bytes);
  return w.Finish();
}

void WriteManifest(const std::vector<engine::ManifestEntry>& m) {
  engine::BundleWriter w("android");
  w.Add(AssetKind::Manifest, "AssetBundleManifest", engine::EncodeManifest(m));
  WriteFile(Util::DataPath() + "Android", w.Finish());
}

ResourceManager* FreshManager() {
  engine::World::Get().Reset();
  engine::GameObject* host = engine::GameObject::Create("GameManager");
  auto* rm = host->AddComponent<ResourceManager>();
  rm->Initialize(nullptr);
  return rm;
}

// 30 shared leaves; 970 bundles that each depend on 3 of them.
std::vector<engine::ManifestEntry> ThousandBundles() {
  static std::vector<engine::ManifestEntry> m = [] {
    std::vector<engine::ManifestEntry> out;
    for (int i = 0; i < 30; ++i) out.push_back({"shared/s" + std::to_string(i) + ".ab", {}});
    for (int i = 0; i < 970; ++i)
      out.push_back({"ui/p" + std::to_string(i) + ".ab",
                     {out[i % 30].name, out[(i + 7) % 30].name, out[(i + 13) % 30].name}});
    for (const auto& b : out)
      WriteFile(Util::DataPath() + Util::md5FileName(b.name), Bundle(b.name, 4000));
    WriteManifest(out);
    return out;
  }();
  return m;
}

constexpr const char* kSection = "Bundles and assets (`ResourceManager`, `bench_assets`)";

// Reads choose between the data folder's copy and the packaged one on the worker, so the main
// thread makes no file-system call per bundle. On a single core this misses its target: the
// workers' file reads, the thread hand-offs and the main thread share the one core, while the
// baseline is one serial loop.
void BM_LoadBundle1000(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "`LoadBundle` of 970 bundles (4 KB, 3 dependencies each, 30 "
                                "shared) until every callback ran; frames back to back, a yield "
                                "in place of the pacing wait",
                       .baseline = "BM_ReadBaseline1000",
                       .target = "ratio<=2",
                       .unit = "ms"});
  E();
  auto m = ThousandBundles();
  size_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResourceManager* rm = FreshManager();
    state.ResumeTiming();
    size_t done = 0, failed = 0;
    for (size_t i = 30; i < m.size(); ++i)
      rm->LoadBundle(m[i].name, [&](bool ok) {
        ++done;
        failed += !ok;
      });
    // Frames back to back; the yield stands in for the pacing sleep of a real frame loop,
    // which leaves the core to the workers (a bare spin on one core measures the scheduler).
    while (done < m.size() - 30) {
      engine::FrameLoop::Step();
      std::this_thread::yield();
      ++frames;
    }
    if (failed) {
      state.SkipWithError("a bundle did not load");
      return;
    }
  }
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}

void BM_ReadBaseline1000(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "baseline: plain `open`/`read`/`close` of the same 1,000 files",
                       .unit = "ms"});
  E();
  auto m = ThousandBundles();
  std::vector<std::string> paths;
  for (const auto& b : m) paths.push_back(Util::DataPath() + Util::md5FileName(b.name));
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& p : paths) {
      int fd = open(p.c_str(), O_RDONLY);
      ssize_t n;
      while ((n = read(fd, buf.data(), buf.size())) > 0) total += size_t(n);
      close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
}

// Arg 0 reports the longest frame, 1 the 99th percentile: one row each.
void BM_FrameTimeWith200TextureLoads(benchmark::State& state) {
  const bool longest = state.range(0) == 0;
  gsbench::Row(state, {.section = kSection,
                       .title = longest ? "200 texture loads in flight (64×32 PNG, decoded on the "
                                          "workers): main-thread CPU of the longest frame, "
                                          "frames back to back"
                                        : "the same, 99th percentile frame",
                       .target = longest ? "value<=4" : "",
                       .figure = longest ? "counter:max_ms" : "counter:p99_ms",
                       .unit = "ms"});
  E();
  // The demo's atlas, found from the source folder (a path from __FILE__ is relative to the
  // build folder under ccache).
  static const std::string png = [] {
    std::ifstream in(fs::path(GS_SOURCE_DIR) / "samples/demo/bundles/common/atlas/atlas.png",
                     std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  if (png.empty()) {
    state.SkipWithError("samples/demo/bundles/common/atlas/atlas.png not found");
    return;
  }
  static bool written = [] {
    engine::BundleWriter w("art/icons.ab");
    for (int i = 0; i < 200; ++i) w.Add(AssetKind::Texture, TextureName(i), png);
    WriteFile(Util::DataPath() + Util::md5FileName("art/icons.ab"), w.Finish());
    WriteManifest({{"art/icons.ab", {}}});
    return true;
  }();
  (void)written;
  std::vector<double> frameMs;
  for (auto _ : state) {
    state.PauseTiming();
    ResourceManager* rm = FreshManager();
    int bundle = -1;  // -1 while loading, then 0 or 1
    rm->LoadBundle("art/icons", [&](bool ok) { bundle = ok; });
    while (bundle < 0) engine::FrameLoop::Step();
    if (bundle == 0) {
      state.SkipWithError("the texture bundle did not load");
      return;
    }
    state.ResumeTiming();
    int done = 0, failed = 0;
    for (int i = 0; i < 200; ++i)
      rm->LoadRawImage("art/icons", TextureName(i), [&](engine::Texture2D* t) {
        ++done;
        failed += t == nullptr;
      });
    while (done < 200) {
      double t0 = ThreadMs();
      engine::FrameLoop::Step();
      frameMs.push_back(ThreadMs() - t0);
    }
    if (failed) {
      state.SkipWithError("a texture did not load");
      return;
    }
  }
  std::sort(frameMs.begin(), frameMs.end());
  state.counters["max_ms"] = frameMs.back();
  state.counters["p99_ms"] =
      frameMs[std::min(frameMs.size() - 1, size_t(double(frameMs.size()) * 0.99))];
  state.counters["frames"] = double(frameMs.size()) / double(state.iterations());
}

// The checks keep a lower bound of the earliest cache time and countdown start (both only
// grow), so a frame where nothing can be due does no walk at all; when something may be due,
// the walk goes in insertion order and recomputes the bound.
void BM_PerFrameChecks10k(benchmark::State& state) {
  const bool worst = state.range(0) == 1;
  gsbench::Row(state, {.section = kSection,
                       .title = worst ? "worst case: a bundle whose time is up with an asset load "
                                        "in progress (the walk cannot stop early)"
                                      : "the per-frame release checks alone, 10,000 loaded "
                                        "bundles + 10,000 cached assets, none due",
                       .target = worst ? "" : "value<50",
                       .unit = "us"});
  E();
  engine::World::Get().Reset();
  engine::GameObject* host = engine::GameObject::Create("GameManager");
  auto* rm = host->AddComponent<ResourceManager>();
  rm->SetBundleCache(5);
  rm->SetAssetCache(10);
  std::vector<std::shared_ptr<engine::AssetBundle>> keep;
  for (int i = 0; i < 10000; ++i) {
    std::string name = "b/" + std::to_string(i) + ".ab";
    auto b = engine::AssetBundle::LoadFromMemory(Bundle(name, 16)).value();
    auto rec = std::make_shared<Framework::BundleAssetLoad>();
    rec->bundleName = name;
    rec->assetBundle = b;
    rm->bundleAssetLoadMap.Put(name, rec);
    rm->CacheAsset(AssetKind::Text, name, "data", b->LoadAsset("data", AssetKind::Text));
  }
  if (state.range(0) == 1) {
    // Worst case: a bundle whose time is up but which has an asset load in progress keeps
    // the bundle check walking the whole map every frame.
    host->SetActive(false);  // its own Update would run the checks during these frames
    for (int i = 0; i < 400; ++i) engine::FrameLoop::Step();
    auto* rec = rm->bundleAssetLoadMap.Find("b/9999.ab");
    (*rec)->unloadCacheTime = 0.5;
    (*rec)->assetTasks =
        std::make_unique<std::map<std::string, std::shared_ptr<Framework::AssetTask>>>();
    (*rec)->assetTasks->emplace("data", std::make_shared<Framework::AssetTask>());
    Framework::BundleAssetLoad::earliestCountdown = 0.5;
  }
  for (auto _ : state) {
    rm->CheckAssetCacheOutTime();
    rm->CheckBundleOutTime();
  }
}

}  // namespace

BENCHMARK(BM_LoadBundle1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBaseline1000)->Unit(benchmark::kMillisecond);
// A fixed count: each iteration's untimed set-up (a fresh manager and its bundle) costs far
// more than the timed loads, so a minimum time would run hundreds of them.
BENCHMARK(BM_FrameTimeWith200TextureLoads)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerFrameChecks10k)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
