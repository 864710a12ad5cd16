// Archives from outside: any bytes extract into their folder or fail with a reason; nothing
// ever appears beside the folder, and no link is ever made inside it.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "engine/runtime/Log.h"
#include "shell/zip/ZipUtility.h"

namespace fs = std::filesystem;

namespace {

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_zip_extract: %s\n", what.c_str());
    std::abort();
  }
}

fs::path root;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  std::string tmpl = (fs::temp_directory_path() / "fuzz-zip-XXXXXX").string();
  Check(mkdtemp(tmpl.data()) != nullptr, "no temporary folder");
  root = tmpl;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path out = root / "box" / "out";
  // The password lets encrypted entries of the seeds be read further than their first check.
  LuaFramework::ZipUtility::UnzipFile(std::span<const uint8_t>(data, size), out.string(), "secret");

  for (const auto& e : fs::directory_iterator(root))
    Check(e.path().filename() == "box", "written beside the folder: " + e.path().string());
  std::error_code ec;
  if (!fs::exists(root / "box")) return 0;
  for (const auto& e : fs::directory_iterator(root / "box"))
    Check(e.path().filename() == "out", "written beside the folder: " + e.path().string());
  for (auto it = fs::recursive_directory_iterator(out, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    Check(!it->is_symlink(), "link made: " + it->path().string());
    Check(it->is_regular_file() || it->is_directory(), "odd file: " + it->path().string());
  }
  fs::remove_all(root / "box", ec);
  return 0;
}
