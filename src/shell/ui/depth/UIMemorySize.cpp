/*
 * Samples memory and frame time on every update, formats four lines and writes them to the text
 * widgets by position. The samples come from the allocator, the kernel's process file and the
 * script manager, and each source has a zero fallback or a later retry. The heap peak is kept
 * between updates so that the log grows only with a new high.
 */
#include "shell/ui/depth/UIMemorySize.h"

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/ui/Text.h"
#include "shell/core/Facade.h"
#include "shell/script/LuaManager.h"
#include "shell/settings/ManagerName.h"

// A sanitizer's allocator replaces malloc and leaves glibc's arena figures empty; when one is
// linked in, its own figures are the heap's.
extern "C" size_t __sanitizer_get_heap_size() __attribute__((weak));
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

MemoryFigures MemoryFigures::Read() {
  MemoryFigures m;
  // A weak function that nothing linked defines has a null address, so both are tested before
  // either is called.
  if (__sanitizer_get_heap_size && __sanitizer_get_current_allocated_bytes) {
    m.heapSize = int64_t(__sanitizer_get_heap_size());
    m.heapInUse = int64_t(__sanitizer_get_current_allocated_bytes());
  } else {
    const struct mallinfo2 info = mallinfo2();
    // Blocks mapped directly from the system are counted outside the arena and are wholly in use,
    // so they are added to both figures.
    m.heapSize = int64_t(info.arena + info.hblkhd);
    m.heapInUse = int64_t(info.uordblks + info.hblkhd);
  }
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The first two numbers are the total and resident sizes in pages. A partial read resets both,
    // so the derived figures become zero together.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) pages = resident = 0;
    std::fclose(f);
  }
  const int64_t page = sysconf(_SC_PAGESIZE);
  m.reserved = int64_t(pages) * page;
  m.allocated = int64_t(resident) * page;
  m.reservedFree = m.reserved - m.allocated;
  return m;
}

namespace {

// Whole megabytes, rounded down: 1572864 bytes print as 1.
std::string Mb(int64_t bytes) { return std::to_string(bytes / UIMemorySize::toMB); }

}  // namespace

// A list set in the layout is kept. Otherwise the order in which the widgets are found decides
// which line each one shows.
void UIMemorySize::Start() {
  if (!_text.empty()) return;
  for (engine::Text* t : gameObject()->GetComponentsInChildren<engine::Text>(true))
    _text.emplace_back(t);
}

void UIMemorySize::UpdateFps(float frameSeconds) {
  ++m_fpsCount;
  m_fpsDeltaTime += frameSeconds;
  if (m_fpsCount % 60 != 0) return;
  // Rounded up: 60 frames in 1.7 seconds give 36. When no time has accumulated, the previous value
  // stays, which also avoids a division by zero.
  if (m_fpsDeltaTime > 0) fps = int(std::ceil(60 / m_fpsDeltaTime));
  m_fpsCount = 1;
  m_fpsDeltaTime = 0;
}

void UIMemorySize::Update() {
  if (_text.empty()) return;
  if (_text.size() < 4) {
    // Reported once, as this branch is reached on every update while widgets are missing.
    if (!warnedFewLines_)
      engine::Log::Error("UIMemorySize needs four text widgets, " + gameObject()->GetName() +
                         " has " + std::to_string(_text.size()));
    warnedFewLines_ = true;
    return;
  }
  UpdateFps(engine::Time::unscaledDeltaTime());
  const MemoryFigures m = MemoryFigures::Read();
  // Looked up again on each update until the manager is found; until then the Lua line shows 0 KB.
  if (!m_LuaMgr)
    m_LuaMgr = LuaFramework::AppFacade::Instance()->GetManager<LuaFramework::LuaManager>(
        LuaFramework::ManagerName::Lua);
  const int luaKb = m_LuaMgr ? m_LuaMgr->LuaGCCount() : 0;

  const std::string heap = Mb(m.heapSize) + " MB / " + Mb(m.heapInUse) + " MB";
  const std::string process =
      Mb(m.reserved) + " MB / " + Mb(m.reservedFree) + " MB / " + Mb(m.allocated) + " MB";
  const std::string lua = std::to_string(luaKb) + " KB";
  const std::string lines[4] = {heap, process, lua, "FPS " + std::to_string(fps)};
  for (int i = 0; i < 4; ++i)
    if (engine::Text* t = _text[size_t(i)].Get()) t->SetText(lines[i]);

  const int64_t inUseMb = m.heapInUse / toMB;
  // Compared in whole megabytes, so growth from 40.1 to 40.9 logs nothing and reaching 41 logs
  // once.
  if (inUseMb > _totalMemorySize) {
    _totalMemorySize = inUseMb;
    engine::Log::Warning("[MemorySize] " + heap);
    engine::Log::Warning("[MemorySize] " + process);
    engine::Log::Warning("[MemorySize] " + lua);
  }
}

GS_REGISTRATION {
  using engine::Text;
  engine::reflect::ClassBuilder<UIMemorySize>("UIMemorySize")
      .Hidden()
      .Doc("Shows the process's and the Lua machine's memory and the frame rate on four texts")
      .Property(
          "_text",
          [](UIMemorySize& m) {
            std::vector<Text*> out;
            // An empty handle stays in the list as null, so the lines after it keep their
            // positions.
            for (const auto& h : m._text) out.push_back(h.Get());
            return out;
          },
          [](UIMemorySize& m, std::vector<Text*> v) { m._text.assign(v.begin(), v.end()); })
      .Serialized()
      .NotScripted()
      .Doc("The heap, process, Lua and frame-rate lines; every text below it when empty");
}
