// Inline tags come from chat players type and from content: any bytes must parse or fail
// with a message, never read out of bounds, and what parses must hold together: tags keyed
// in increasing visible order, each with a layout replacement of its kind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/runtime/Log.h"
#include "shell/ui/richtext/EmojiTag.h"

namespace {
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_emoji_tags: %s\n", what);
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int fs = data[0] % 64;
  const float maxH = data[1] == 255 ? 3.4e38f : float(data[1]);
  std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
  EmojiText::TagDict dict;
  auto out = EmojiText::ParseTags(input, fs, maxH, dict);
  if (!out) {
    Check(!out.error().empty(), "a failure without a message");
    return 0;
  }
  int last = -1;
  for (const auto& tag : dict.ordered()) {
    Check(tag->_startIndex > last, "tags out of visible order");
    Check(tag->Length > 0, "a tag without a place was keyed");
    Check(!tag->PopulateText.empty(), "a keyed tag with no replacement");
    Check(dict.Find(tag->_startIndex) == tag.get(), "a tag not found under its key");
    last = tag->_startIndex;
  }
  Check(EmojiText::VisibleLength(input) >= 0, "negative visible length");
  return 0;
}
