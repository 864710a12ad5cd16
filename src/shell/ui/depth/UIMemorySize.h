// UIMemorySize: a read-out of the process's memory, the Lua machine's and the frame rate on
// four text lines, logging the figures whenever the heap in use reaches a new high.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/Handle.h"

namespace engine {
class Text;
}
namespace LuaFramework {
class LuaManager;
}

// The process's memory as the allocator and the kernel see it, in bytes.
struct MemoryFigures {
  int64_t heapSize = 0;      // what the allocator holds from the system
  int64_t heapInUse = 0;     // what of it is handed out
  int64_t reserved = 0;      // the process's virtual size
  int64_t reservedFree = 0;  // virtual but not resident
  int64_t allocated = 0;     // resident
  static MemoryFigures Read();
};

class UIMemorySize : public engine::Component {
  GS_OBJECT(UIMemorySize, engine::Component)

 public:
  std::vector<engine::Handle<engine::Text>> _text;  // heap, process, Lua, frame rate
  int64_t _totalMemorySize = 0;                     // highest heap in use seen, MB
  static constexpr uint32_t toMB = 1048576;
  int m_fpsCount = 0;
  float m_fpsDeltaTime = 0;
  int fps = 0;

  void UpdateFps(float frameSeconds);

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Handle<LuaFramework::LuaManager> m_LuaMgr;
  bool warnedFewLines_ = false;
};
