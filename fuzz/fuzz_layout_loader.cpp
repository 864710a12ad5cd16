// Layouts from outside (templates and scenes in bundles): any text must build what it can,
// skip unknown types and fields with a warning, or fail with the place of the error; what
// builds must copy.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Layout.h"
#include "engine/object/World.h"
#include "engine/runtime/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto r = engine::Layout::Load(text, "fuzz.prefab.json");
  if (!r) {
    if (r.error().empty()) std::abort();
  } else if (!r.value().empty()) {
    engine::Handle<engine::GameObject> first(r.value().front());
    if (first) engine::Instantiate(first.Get());
  }
  engine::World::Get().Reset();
  return 0;
}
