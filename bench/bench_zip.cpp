// Extraction of a content package: 150 MB in 2,000 files (half text, half incompressible),
// archived by ZipUtility.Zip; through ZipUtility.UnzipFile from the bytes in memory and from
// the file, and through ZipHelper with the frame loop running; beside `unzip -q -o` and
// `bsdtar -xf` of the same archive into the same disk, and `bsdtar -xf` followed by `sync -f`
// (the extraction too waits for the disk). Figures are bytes of files written per second.
//
//   bench_zip --make-package=FILE    writes the package and exits (bench/run-zip-extract)
//   bench_zip --extract=FILE --into=DIR   one UnzipFile of FILE into DIR, as a whole process
//   GS_ZIP_BENCH_ARCHIVE=FILE        uses that package instead of making one
//   GS_ZIP_BENCH_DIR=DIR             extracts under DIR (default: the temp folder)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "engine/object/World.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "shell/util/Util.h"
#include "shell/zip/Stream.h"
#include "shell/zip/ZipHelper.h"
#include "shell/zip/ZipUtility.h"

namespace fs = std::filesystem;
using LuaFramework::MemoryStream;
using LuaFramework::ZipHelper;
using LuaFramework::ZipUtility;

namespace {

constexpr int kFiles = 2000;
constexpr size_t kFileSize = 75 * 1000;  // 2,000 x 75 KB = 150 MB

// "d3", "f17.txt"...; built by appending, which g++ 12 does not misreport as -Wrestrict.
std::string Name(const char* prefix, int i, const char* suffix = "") {
  std::string n = prefix;
  n += std::to_string(i);
  n += suffix;
  return n;
}

// Text that deflates about 3:1 (words drawn at random), and bytes that do not compress.
void MakeTree(const fs::path& dir) {
  static const char* const kWords[] = {"update", "bundle", "sprite", "login",   "server", "version",
                                       "the",    "of",     "and",    "package", "player", "texture",
                                       "sound",  "scene",  "lua",    "config"};
  uint64_t x = 88172645463325252ull;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  std::string data;
  for (int i = 0; i < kFiles; ++i) {
    fs::path folder = dir / Name("d", i % 20);
    fs::create_directories(folder);
    data.clear();
    if (i % 2 == 0) {
      while (data.size() < kFileSize) {
        data += kWords[next() % 16];
        data += (next() % 12 == 0) ? '\n' : ' ';
      }
      data.resize(kFileSize);
    } else {
      data.resize(kFileSize);
      for (size_t k = 0; k + 8 <= kFileSize; k += 8) {
        uint64_t v = next();
        std::memcpy(&data[k], &v, 8);
      }
    }
    std::ofstream(folder / Name("f", i, i % 2 ? ".bin" : ".txt"), std::ios::binary) << data;
  }
}

bool MakePackage(const fs::path& archive) {
  fs::path tree = archive.parent_path() / "package-tree";
  fs::remove_all(tree);
  MakeTree(tree);
  std::vector<std::string> top;
  for (int d = 0; d < 20; ++d) top.push_back((tree / Name("d", d)).string());
  bool ok = ZipUtility::Zip(top, archive.string());
  fs::remove_all(tree);
  return ok;
}

struct Env {
  fs::path root;
  fs::path archive;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  int64_t contentBytes = int64_t{kFiles} * kFileSize;

  Env() {
    engine::Log::SetConsole(false);
    const char* dir = std::getenv("GS_ZIP_BENCH_DIR");
    root = fs::path(dir ? dir : fs::temp_directory_path().string()) /
           ("gameshell-bench-zip-" + std::to_string(getpid()));
    fs::create_directories(root);
    if (const char* given = std::getenv("GS_ZIP_BENCH_ARCHIVE")) {
      archive = given;
    } else {
      archive = root / "package.zip";
      if (!MakePackage(archive)) std::abort();
    }
    std::ifstream in(archive, std::ios::binary);
    auto v = std::make_shared<std::vector<uint8_t>>(fs::file_size(archive));
    in.read(reinterpret_cast<char*>(v->data()), static_cast<std::streamsize>(v->size()));
    bytes = v;
    engine::Application::SetPersistentDataPath((root / "persistent").string());
    engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
  }
  ~Env() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path Out() const { return root / "out"; }
};

Env& E() {
  static Env e;
  return e;
}

// Each run starts from an empty folder, so every file is created, never overwritten.
template <class F>
void Extract(benchmark::State& state, const fs::path& out, F extract) {
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    if (!extract()) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(state.iterations() * E().contentBytes);
  state.counters["archive_MB"] = double(E().bytes->size()) / 1e6;
}

// The extraction returns only once its files and folder entries are on the disk, so its
// figures include the disk's own write speed; the tools' plain rows stop at the page cache,
// and their "then sync" row is the like-for-like comparison.
constexpr const char* kSection = "Zip extraction (`ZipUtility.UnzipFile`, `ZipHelper`)";
constexpr const char* kLikeForLike = "BM_Baseline_bsdtar_then_sync";

void ExtractionRow(benchmark::State& state, const char* title, const char* baseline = "",
                   const char* target = "") {
  gsbench::Row(state, {.section = kSection,
                       .title = title,
                       .baseline = baseline,
                       .target = target,
                       .figure = "counter:bytes_per_second",
                       .unit = "MB/s",
                       .per = 1e6});
}

void BM_UnzipFile_Bytes(benchmark::State& state) {
  ExtractionRow(state,
                "`UnzipFile` from the bytes in memory, synced: files and folders on the disk",
                kLikeForLike, "ratio>=1");
  const auto& bytes = *E().bytes;
  Extract(state, E().Out(), [&] {
    return ZipUtility::UnzipFile(std::span<const uint8_t>(bytes), E().Out().string());
  });
}

void BM_UnzipFile_File(benchmark::State& state) {
  ExtractionRow(state, "`UnzipFile` from the file, synced", kLikeForLike);
  Extract(state, E().Out(),
          [&] { return ZipUtility::UnzipFile(E().archive.string(), E().Out().string()); });
}

// The way the shell extracts: a worker thread, the main thread stepping frames meanwhile
// (back to back, a yield in place of the pacing wait).
void BM_ZipHelper(benchmark::State& state) {
  ExtractionRow(state, "`ZipHelper` (one worker; main thread stepping frames back to back), synced",
                kLikeForLike, "ratio>=1");
  fs::path out = LuaFramework::Util::DataPath();
  Extract(state, out, [&] {
    bool done = false;
    float result = -1;
    ZipHelper::Unzip(std::make_shared<MemoryStream>(E().bytes),
                     [&](bool finished, std::string, float progress) {
                       if (finished) {
                         done = true;
                         result = progress;
                       }
                     });
    while (!done) {
      engine::FrameLoop::Step();
      std::this_thread::yield();
    }
    return result == 1.0f;
  });
  engine::World::Get().Reset();
}

bool HasTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

void ToolBaseline(benchmark::State& state, const char* tool, const std::string& command) {
  if (!HasTool(tool)) {
    state.SkipWithError((std::string(tool) + " not installed").c_str());
    return;
  }
  Extract(state, E().Out(), [&] { return std::system(command.c_str()) == 0; });
}

// The tools run through system(): a shell start (about a millisecond) in each figure.
void BM_Baseline_unzip(benchmark::State& state) {
  ExtractionRow(state, "baseline: `unzip -q -o` (page cache, not synced)");
  ToolBaseline(state, "unzip",
               "unzip -q -o '" + E().archive.string() + "' -d '" + E().Out().string() + "'");
}

void BM_Baseline_bsdtar(benchmark::State& state) {
  ExtractionRow(state, "baseline: `bsdtar -xf` (page cache, not synced)");
  ToolBaseline(state, "bsdtar",
               "bsdtar -xf '" + E().archive.string() + "' -C '" + E().Out().string() + "'");
}

void BM_Baseline_bsdtar_then_sync(benchmark::State& state) {
  ExtractionRow(state, "baseline: `bsdtar -xf` then `sync -f`, synced");
  ToolBaseline(state, "bsdtar",
               "bsdtar -xf '" + E().archive.string() + "' -C '" + E().Out().string() +
                   "' && sync -f '" + E().Out().string() + "'");
}

}  // namespace

// Two extractions a repetition: each takes a second or more on a shared disk, and emptying the
// folder between them (not timed) as long again.
BENCHMARK(BM_UnzipFile_Bytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_UnzipFile_File)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ZipHelper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Baseline_unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Baseline_bsdtar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Baseline_bsdtar_then_sync)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

int main(int argc, char** argv) {
  std::string extract, into;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--make-package=", 15) == 0) {
      engine::Log::SetConsole(false);
      fs::path archive = fs::absolute(argv[i] + 15);
      fs::create_directories(archive.parent_path());
      return MakePackage(archive) ? 0 : 1;
    }
    if (std::strncmp(argv[i], "--extract=", 10) == 0) extract = argv[i] + 10;
    if (std::strncmp(argv[i], "--into=", 7) == 0) into = argv[i] + 7;
  }
  if (!extract.empty()) return ZipUtility::UnzipFile(extract, into) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
