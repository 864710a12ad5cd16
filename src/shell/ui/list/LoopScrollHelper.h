// LoopScrollHelper: a long list of equal cells laid out as a grid inside a scroll view, with
// only the cells of the visible lines alive. A cell that scrolls out is hidden and kept as a
// spare; one that scrolls in takes a spare (or a new copy of the template) and is filled by
// the script with its 1-based data index. The component sizes the content and places cells.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Handle.h"
#include "engine/runtime/Routine.h"

namespace engine {
class GameObject;
class RectTransform;
class ScrollRect;
struct RectOffset;
}  // namespace engine

class LoopScrollHelper : public engine::Component {
  GS_OBJECT(LoopScrollHelper, engine::Component)

 public:
  using SetItem = std::function<void(engine::GameObject*, int32_t)>;

  static LoopScrollHelper* Get(engine::GameObject* go);

  // Stores the callback, takes the template (the first time) and works the grid out.
  void Init(SetItem setItem = nullptr);
  // Lays the list out for count entries; a new count brings the first screen in a line a
  // frame from startIndex (1-based).
  void UpdateCount(int32_t count, SetItem setItem = nullptr, int32_t startIndex = 1);
  // Fills every cell in use again.
  void Refresh();
  // Scrolls to the start.
  void ResetPosition();
  // Forgets every cell and spare (the objects stay as they are), the callback and the
  // template.
  void Clear();

  LoopScrollHelper();
  ~LoopScrollHelper() override;

  // left, right, top, bottom
  std::shared_ptr<engine::RectOffset> m_Padding;
  engine::Vector2 m_CellSize{100, 100};
  engine::Vector2 m_Space;
  int32_t m_CacheCount = 1;

  bool isHorizontalList = false;
  int32_t LineCellNum = 1;
  int32_t LineNum = 1;
  engine::Vector2 ItemSize;
  int32_t listCount = 0;
  int32_t beginIndex = 0, endIndex = 0;

  // Where the cell of a 1-based index sits, from the content's top-left corner (y up).
  engine::Vector2 GetCellPos(int32_t index) const;
  // The cells in use, by index (tests and tools look).
  engine::GameObject* CellAt(int32_t index) const;
  size_t spareCount() const { return cacheList_.size(); }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  engine::RectTransform* Content() const;
  engine::RectTransform* Mask() const;
  engine::ScrollRect* Scroll();
  void InitCellPool();
  void InitContent();
  void ResetContentSize(int32_t count);
  void StopLoadCo();
  void StartLoadCo(int32_t offset, int32_t count);
  engine::Routine AsyncUpdateCellCount();
  void PushAll();
  void UpdateScroll();
  int32_t CheckLineNo(float p) const;
  void PopCell(int32_t index);
  void PushCell(int32_t index);
  void Fill(engine::GameObject* cell, int32_t index);
  void OnScrollValueChanged();

  SetItem setItem_;
  engine::Handle<engine::ScrollRect> scroll_;
  int listenerId_ = 0;
  engine::Handle<engine::GameObject> cache_;
  engine::Handle<engine::GameObject> itemPrefab_;
  std::unordered_map<int32_t, engine::Handle<engine::GameObject>> usedMap_;
  std::deque<engine::Handle<engine::GameObject>> cacheList_;
  engine::Vector2 lastPosition_;
  bool dirty_ = false;
  float magnitude_ = 1;
  bool initCellPool_ = false;
  // The count routine's progress, so a disabled list resumes it when enabled again.
  bool loading_ = false;
  int32_t loadNext_ = 0, loadLimit_ = 0, loadCount_ = 0;
  uint64_t lateUpdatedFrame_ = 0;
};
