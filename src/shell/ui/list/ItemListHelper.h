// ItemListHelper: fills a laid-out content with script-filled items, one per frame after a
// first batch, and only while the last one made still shows, so a long list grows as the
// user scrolls toward its end. It can start at any data index (0-based) and then fill back
// toward 0 without moving what shows; a refill reuses the items and re-fills them in
// batches. Items are never destroyed: surplus ones are hidden and kept as spares.
//
// VHScrollRect: a scroll view inside another of the other direction; a drag that runs
// mostly along the other axis goes, whole, to the outer one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Handle.h"
#include "engine/ui/widgets/ScrollRect.h"

namespace engine {
class GameObject;
class RectTransform;
}  // namespace engine

class ItemListHelper : public engine::Component {
  GS_OBJECT(ItemListHelper, engine::Component)

 public:
  using SetItem = std::function<void(engine::GameObject*, int32_t)>;
  using ClearItem = std::function<void(engine::GameObject*)>;
  using EndCall = std::function<void()>;
  static constexpr int32_t ReadyFrameCount = 2;

  static ItemListHelper* Get(engine::GameObject* go);

  // Starts from index 0 when nothing shows or the view was scrolled; otherwise refills the
  // items that show for the new count.
  void StartCreate(int32_t count, SetItem setItem = nullptr, EndCall endcall = nullptr,
                   ClearItem clearItem = nullptr);
  // Starts the list at a data index; from above 0 it fills back toward 0 from there.
  void StartCreateByIndex(int32_t index, int32_t count, SetItem setItem = nullptr,
                          EndCall endcall = nullptr, ClearItem clearItem = nullptr);
  // Re-fills the items that show (in batches, over the next frames) and goes on from there.
  void Refresh(int32_t tCount = -1);
  // Hides every item and forgets the callbacks.
  void Clear();
  void SetDataCount(int32_t count) { totalCount = count; }

  engine::Handle<engine::GameObject> item;
  int32_t totalCount = 0;
  SetItem setItem;
  ClearItem clearItem;
  int32_t maxCreateCountOnStart = 5;
  int32_t maxRefreshCountOnFrame = 50;
  bool justCreateInsideViewOnStart = true;
  EndCall endcall;
  bool ready = false;
  int32_t readyCount = -1;
  int32_t createIndex = 0;
  int32_t refreshOrder = -1;
  int32_t reverseCreateIndex = -1;
  int32_t startIndex = -1;
  engine::Vector2 initPivot{0.5f, 0.5f};
  bool isReverseCreateOnThisFrame = false;
  bool needSetScrollRectEnabled = false;
  std::vector<engine::Handle<engine::GameObject>> cacheList;
  engine::Vector2 initContentPos;

  bool ScrollRectEnabled();
  void SetScrollRectEnabled(bool on);
  bool IsMoved();
  // Changes the content's pivot keeping it in place on screen.
  void SetPivot(engine::Vector2 pivot);

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::RectTransform* Content() const;
  engine::RectTransform* ViewMask() const;
  engine::ScrollRect* Scroll() const;
  engine::GameObject* GetCacheObj();
  int GetNextSiblingIndex() const;
  void ClearOnStart();
  void CreateOnStart();
  bool CheckCreateFromLast();
  void CreateFromLast(int32_t a);
  bool LastSetObjInsideView();
  bool ObjInsideView(engine::GameObject* go);
  void StepForward();
  void StepBackward();
  void Finish();
  void Hide(engine::GameObject* go);
  void Fill(engine::GameObject* go, int32_t index);
  int ShownCount() const;
};

class VHScrollRect : public engine::ScrollRect {
  GS_OBJECT(VHScrollRect, engine::ScrollRect)

 public:
  engine::Handle<engine::ScrollRect> parentScroll;
  bool isSelf = true;

  void OnInitializePotentialDrag(engine::PointerEventData& e) override;
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;

 protected:
  void Start() override;

 private:
  engine::ScrollRect* Outer();
};
