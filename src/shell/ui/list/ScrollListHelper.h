// ScrollListHelper: turns a scroll view's content into a list of script-filled items made
// from templates as the view scrolls. Only a window of consecutive data indices exists as
// items; each frame grows the window by one item at an end that is about to show, or trims
// one item far out of view, or steps toward an item a script asked to see. The content
// carries a horizontal or vertical layout group that stacks the items, and is sized to them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/Handle.h"
#include "engine/runtime/Routine.h"

namespace engine {
class GameObject;
class RectTransform;
class HorizontalOrVerticalLayoutGroup;
}  // namespace engine

class ScrollListHelper : public engine::Component {
  GS_OBJECT(ScrollListHelper, engine::Component)

 public:
  // Names the template for a data index.
  using KeyChooser = std::function<std::string(int32_t)>;
  // The key chooser's shape as a value scripts can make and call; Init takes the function.
  struct GetItemPrefabKey {
    GetItemPrefabKey() = default;
    explicit GetItemPrefabKey(KeyChooser f) : fn(std::move(f)) {}
    std::string Invoke(int32_t index) const { return fn ? fn(index) : std::string(); }
    KeyChooser fn;
  };
  // Fills a newly made item for a data index.
  using SetItem = std::function<void(engine::GameObject*, int32_t)>;

  // The component on go, added when absent.
  static ScrollListHelper* Get(engine::GameObject* go);

  // Takes the content's children as the templates (by name) and sets the list up; without a
  // layout group on the content the component removes itself.
  void Init(SetItem setItem, KeyChooser getItemKey = nullptr, float rectOffset = 200);
  // Changes the number of entries; an empty list that gets some starts from index 0.
  void UpdateCount(int32_t count);
  // Rebuilds up to 1 + maxRefreshCreateCount items from index; movend then shows the last.
  void Refresh(int32_t index = -1, int32_t count = -1, bool movend = true);
  // Destroys every item and puts the content back at its start, empty.
  void Clear();
  // Scrolls, in the following frames, until the item of index lies inside the view.
  void MoveTo(int32_t index) { moveIndex = index; }
  bool IsCreated(int32_t index) const { return beginIndex <= index && index <= endIndex; }
  // Whether the item of index exists and overlaps the view (touching counts).
  bool ItemInsideView(int32_t index);

  KeyChooser getItemKey;
  SetItem setItem;
  std::map<std::string, engine::Handle<engine::GameObject>> itemPool;
  engine::Handle<engine::GameObject> cache;
  int32_t beginIndex = 0, endIndex = 0;
  int32_t listCount = 0;
  float rectOffset = 200;
  bool isHorizontalList = false;
  engine::Handle<engine::HorizontalOrVerticalLayoutGroup> layout;
  engine::Handle<engine::GameObject> moveHerlper;
  int32_t moveIndex = -1;
  float MOVE_SPEED = 2000;
  int32_t maxRefreshCreateCount = 10;
  bool refreshing = false;

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  engine::RectTransform* Content() const;
  engine::RectTransform* Mask() const;
  float MaskLength() const;
  float ContentLength() const;
  // The content's start and far edges, measured along the axis from the mask's start edge.
  float StartEdge() const;
  float FarEdge() const;
  bool IsFoward() const;
  // Anchors the content at its start (forward) or far edge; shift keeps it still on screen.
  void SetPivot(bool forward, bool shift);
  float Pos() const;
  void SetPos(float p);
  engine::GameObject* CreateItem(int32_t dataIndex);
  bool CheckListCreate();
  bool CheckCrerate(bool atEnd);
  bool CheckListRemove();
  bool TrimEnd();
  bool TrimStart();
  // Moves the anchored edge by delta where the content's size is about to change so that
  // nothing moves on screen; a drag in progress goes on from there.
  void ShiftAnchor(float delta);
  void CheckMove();
  void MoveContent(float delta);
  engine::Routine RefreshToEnd();
  float ItemLength(engine::GameObject* item) const;
};
