// Layouts as the content tool reads them when it builds bundles: any text must give its
// dependencies or fail with a reason, however deep it nests.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/runtime/Log.h"
#include "shell/content/BundleCommands.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto deps = LayoutDependencies(text, "fuzz.prefab.json");
  if (!deps && deps.error().empty()) std::abort();
  if (deps)
    for (const std::string& name : *deps)
      if (name.size() < 3 || name.compare(name.size() - 3, 3, ".ab") != 0) std::abort();
  return 0;
}
