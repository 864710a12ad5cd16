// The whole rich text path headless: any source set on a widget, laid out in a small
// rectangle and placed on the next frames, must raise at most a script error for a malformed
// tag; links, placeholders and cut-off lines must never crash or loop.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "shell/ui/richtext/EmojiText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  engine::Screen::SetSize(320, 240);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 8192) return 0;
  engine::World::Get().Reset();
  engine::FrameLoop::Reset();
  engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
  engine::GameObject* canvas = engine::RectTransform::CreateUIObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* go = engine::RectTransform::CreateUIObject("rich", canvas->transform());
  auto* rt = static_cast<engine::RectTransform*>(go->transform());
  rt->SetSizeDelta({float(20 + data[0]), float(10 + data[1])});
  auto* w = go->AddComponent<EmojiText::EmojiText>();
  w->SetFontSize(8 + data[2] % 40);
  try {
    w->SetText(std::string(reinterpret_cast<const char*>(data + 3), size - 3));
  } catch (const std::runtime_error&) {
  }
  for (int i = 0; i < 3; ++i) engine::FrameLoop::Step();
  w->SetFontSize(8 + (data[2] / 40) % 40);  // parsed again at another size
  for (int i = 0; i < 2; ++i) engine::FrameLoop::Step();
  EmojiText::EmojiText::ClearStaticCache();
  engine::World::Get().Reset();
  return 0;
}
