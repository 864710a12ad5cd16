// Skeleton files from outside: any bytes must read or fail with a place and a message, and a
// skeleton that reads must pose every animation, played and cross-faded, without reading
// outside its bones and slots (huge scales may pose to infinities; the drawing skips those).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/runtime/Log.h"
#include "engine/skeleton/Skeleton.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_skeleton_files: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine::skeleton;
  engine::Log::SetConsole(false);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadFailure where;
  auto read = SkeletonAsset::Parse(bytes, &where);
  if (!read) {
    Check(!where.message.empty() && where.line >= 1 && where.column >= 1,
          "a failure without a place or a message");
    return 0;
  }
  const SkeletonAsset& d = **read;
  for (size_t i = 0; i < d.bones.size(); ++i)
    Check(d.bones[i].parent < int(i), "a parent after its child");
  for (const auto& skin : d.skins) {
    Skeleton sk(d, skin->name);
    AnimationTracks state(d);
    int track = 0;
    for (const auto& anim : d.animations) {
      state.Play(track % 3, *anim, track % 2 == 0);
      state.Update(0.13f);
      if (++track % 4 == 0) state.PlayEmpty(1, 0.2f);
      state.Apply(sk);
      sk.ComposeWorld();
      Check(sk.bones().size() == d.bones.size(), "bones lost");
      for (int s : sk.drawOrder()) Check(s >= 0 && size_t(s) < d.slots.size(), "a slot outside");
    }
  }
  return 0;
}
