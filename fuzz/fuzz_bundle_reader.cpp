// Bundle files from outside: any bytes must parse into a bundle whose every payload lies in
// the file, or fail with a reason; every asset of a parsed bundle loads or gives nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFile.h"
#include "engine/object/World.h"
#include "engine/runtime/Log.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_bundle_reader: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = engine::BundleFile::Parse(bytes);
  if (!parsed) {
    Check(!parsed.error().empty(), "a failure without a message");
    return 0;
  }
  const engine::BundleFile& f = parsed.value();
  uint64_t sum = 0;
  for (const auto& e : f.entries()) {
    std::string_view p = f.Payload(e);
    for (char c : p) sum += uint8_t(c);  // touches every byte: out of range reads trip ASan
    (void)engine::DecodeSprite(p);
    (void)engine::DecodeAudio(p);
    (void)engine::DecodeManifest(p);
  }
  (void)sum;
  auto bundle = engine::AssetBundle::LoadFromMemory(bytes);
  Check(bundle.ok(), "parsed once, refused the second time");
  for (const auto& e : f.entries()) {
    engine::Asset* a = bundle.value()->LoadAsset(e.name, e.kind);
    if (a) Check(a->kind() == e.kind && a->GetName() == e.name, "an asset of another kind or name");
  }
  (void)bundle.value()->LoadManifest();
  bundle.value()->Unload(true);
  engine::World::Get().Reset();
  return 0;
}
