// Culling after moves is done for what moved and, in a subtree that keeps an index, only for
// what is or was in view. Random sequences of scrolls, moves, resizes, reparents, activations,
// rotations, new and destroyed objects and masks appearing inside the content must leave every
// graphic exactly as culling everything from scratch leaves it, and the pointer hitting the
// same graphics.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectMask2D.h"

using namespace engine;

namespace {

class MovedCullingTest : public gstest::UITest {
 protected:
  struct Seen {
    bool cull = false;
    bool clipValid = false;
    Rect clip;
    Rect world;
    bool operator==(const Seen&) const = default;
  };

  // Every graphic's culling, its clip and its world rect, and what a grid of pointer positions
  // hits, as the frames left them.
  struct Snapshot {
    std::vector<Seen> graphics;
    std::vector<std::vector<const GameObject*>> hits;
  };

  Snapshot Take() {
    Snapshot s;
    for (Component* c :
         canvas_->gameObject()->GetComponentsInChildren(reflect::TypeOf<Graphic>(), true)) {
      auto* g = static_cast<Graphic*>(c);
      s.graphics.push_back({g->canvasRenderer().cull, g->clipRectValid(),
                            g->clipRectValid() ? g->clipRect() : Rect{}, RT(g)->WorldRect()});
    }
    for (float x = 90; x <= 420; x += 80)
      for (float y = 90; y <= 420; y += 80) {
        std::vector<const GameObject*> hit;
        for (const RaycastResult& r : GraphicRaycaster::RaycastAll({x, y}))
          hit.push_back(r.gameObject.Get());
        s.hits.push_back(std::move(hit));
      }
    return s;
  }

  // Culling from scratch: every mask recomputes its clip and culls all of its graphics.
  static void CullEverything() {
    for (RectMask2D* m : RectMask2D::Active()) m->MarkClipChanged();
    UISystem::Update();
  }

  // What a mask's culling means, checked directly: culled exactly when the world rect misses
  // the clip of the mask the graphic is registered with.
  void CheckAgainstTheirMasks() {
    for (Component* c :
         canvas_->gameObject()->GetComponentsInChildren(reflect::TypeOf<Graphic>(), false)) {
      auto* g = static_cast<Graphic*>(c);
      RectMask2D* m = RectMask2D::ClipperOf(g);
      if (!m) continue;
      bool valid = false;
      const Rect clip = m->canvasRect(&valid);
      const Rect r = RT(g)->WorldRect();
      const bool cull = !valid || !(r.xMax() > clip.xMin() && r.xMin() < clip.xMax() &&
                                    r.yMax() > clip.yMin() && r.yMin() < clip.yMax());
      EXPECT_EQ(g->canvasRenderer().cull, cull) << g->gameObject()->GetName();
    }
  }

  void Build() {
    canvas_ = MakeCanvas("Canvas");
    view_ = MakeImage(canvas_->transform(), "view", 100, 100, 300, 300);
    viewMask_ = view_->gameObject()->AddComponent<RectMask2D>();
    content_ = RT(MakeImage(view_->transform(), "content", 0, 0, 300, 3000));
    content_->SetPivot({0.5f, 1});
    for (int i = 0; i < 24; ++i) {
      Image* group = MakeImage(content_, "group" + std::to_string(i), float(i % 2) * 150,
                               float(i) * 120, 140, 110);
      nodes_.push_back(RT(group));
      for (int j = 0; j < 4; ++j) {
        Image* item = MakeImage(RT(group), "item" + std::to_string(i) + "." + std::to_string(j),
                                float(j) * 35, 10, 30, 30);
        if (j == 3) {  // stretched across its group: follows the group's size
          RT(item)->SetAnchorMax({1, 1});
          RT(item)->SetSizeDelta({-10, -80});
        }
        nodes_.push_back(RT(item));
        if (j == 0) nodes_.push_back(RT(MakeImage(RT(item), "leaf", 5, 5, 10, 10)));
      }
    }
    outside_ = MakeImage(canvas_->transform(), "outside", 500, 100, 100, 100);
  }

  RectTransform* Pick(std::mt19937& rng) {
    for (int tries = 0; tries < 16; ++tries) {
      RectTransform* rt = nodes_[rng() % nodes_.size()].Get();
      if (rt) return rt;
    }
    return content_;
  }

  // One random change; returns what it did, for the failure message.
  std::string Change(std::mt19937& rng) {
    auto real = [&rng](float lo, float hi) {
      return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    RectTransform* rt = Pick(rng);
    switch (rng() % 16) {
      case 0: content_->SetAnchoredPosition({0, real(-500, 3200)}); return "the content jumps";
      case 1:
      case 2:
        content_->SetAnchoredPosition(content_->anchoredPosition() + Vector2{0, real(-60, 60)});
        return "the content scrolls a little";
      case 3:
        rt->SetAnchoredPosition(rt->anchoredPosition() + Vector2{real(-80, 80), real(-150, 150)});
        return "a node moves: " + rt->gameObject()->GetName();
      case 4:
        rt->SetSizeDelta({real(5, 200), real(5, 200)});
        return "a node resizes: " + rt->gameObject()->GetName();
      case 5: {
        RectTransform* to = Pick(rng);
        if (to == rt || to->IsChildOf(rt)) to = content_;
        if (rt != content_) rt->SetParent(to, rng() % 2 == 0);
        return "a node is reparented: " + rt->gameObject()->GetName();
      }
      case 6:
        rt->gameObject()->SetActive(!rt->gameObject()->activeSelf());
        return "a node is (de)activated: " + rt->gameObject()->GetName();
      case 7:
        if (auto* g = rt->gameObject()->GetComponent<Image>()) g->SetEnabled(!g->enabled());
        return "a graphic is enabled or disabled: " + rt->gameObject()->GetName();
      case 8:
        nodes_.push_back(RT(MakeImage(rt, "new", real(-50, 150), real(-50, 150), 30, 30)));
        return "a graphic is made under " + rt->gameObject()->GetName();
      case 9:
        if (rt != content_) Object::Destroy(rt->gameObject());
        return "a node is destroyed: " + rt->gameObject()->GetName();
      case 10:
        rt->SetLocalEulerAngles({0, 0, rng() % 3 == 0 ? real(-40, 40) : 0.0f});
        return "a node turns (or turns back): " + rt->gameObject()->GetName();
      case 11:
        rt->SetLocalScale({real(0.5f, 2), real(0.5f, 2), 1});
        return "a node is scaled: " + rt->gameObject()->GetName();
      case 12:
        rt->SetSiblingIndex(int(rng() % 4));
        return "a node changes place among its siblings: " + rt->gameObject()->GetName();
      case 13:
        if (auto* m = rt->gameObject()->GetComponent<RectMask2D>())
          m->SetEnabled(!m->enabled());
        else
          rt->gameObject()->AddComponent<RectMask2D>();
        return "a mask inside the content comes or goes: " + rt->gameObject()->GetName();
      case 14:
        content_->SetSizeDelta({real(200, 400), real(1000, 3000)});
        return "the content resizes";
      default:
        if (auto* g = rt->gameObject()->GetComponent<Image>()) g->SetMaskable(!g->maskable());
        viewMask_->SetPadding({0, real(0, 20), 0, real(0, 20)});
        return "maskable flips and the padding changes: " + rt->gameObject()->GetName();
    }
  }

  Canvas* canvas_ = nullptr;
  Image *view_ = nullptr, *outside_ = nullptr;
  RectMask2D* viewMask_ = nullptr;
  RectTransform* content_ = nullptr;
  std::vector<Handle<RectTransform>> nodes_;
};

TEST_F(MovedCullingTest, RandomChangesCullAsCullingEverythingFromScratch) {
  for (unsigned seed : {1u, 7u, 2024u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Build();
    Frames(2);
    std::mt19937 rng(seed);
    for (int step = 0; step < 200 && !HasFailure(); ++step) {
      std::string what;
      const int changes = 1 + int(rng() % 3);
      for (int i = 0; i < changes; ++i) what += Change(rng) + "; ";
      Frames(1);
      SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
      const Snapshot framed = Take();
      CheckAgainstTheirMasks();
      CullEverything();
      const Snapshot scratch = Take();
      EXPECT_EQ(framed.graphics, scratch.graphics);
      EXPECT_EQ(framed.hits, scratch.hits);
    }
    Object::Destroy(canvas_->gameObject());
    nodes_.clear();
    Frames(1);
  }
}

// A long list scrolled in small steps and jumps: the culled flags follow the view exactly, and
// the subtree's index goes with its objects (a restart of the game drops them all).
TEST_F(MovedCullingTest, ScrolledListCullsExactlyAndItsIndexGoesWithIt) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* view = MakeImage(canvas->transform(), "view", 0, 0, 200, 200);
  view->gameObject()->AddComponent<RectMask2D>();
  RectTransform* content = RT(MakeImage(view->transform(), "content", 0, 0, 200, 20000));
  std::vector<Image*> rows;
  for (int i = 0; i < 500; ++i)
    rows.push_back(MakeImage(content, "row" + std::to_string(i), 0, float(i) * 40, 200, 30));
  Frames(1);
  const float ys[] = {0, -35, -40, -41, -9990, -9991.5f, -19800, -19830, -3, 0};
  for (float y : ys) {
    content->SetAnchoredPosition({0, y});
    Frames(1);
    for (int i = 0; i < 500; ++i) {
      // Row i spans [i*40 + y, i*40 + 30 + y] on the screen; the view is [0, 200].
      const float lo = float(i) * 40 + y, hi = lo + 30;
      ASSERT_EQ(rows[size_t(i)]->canvasRenderer().cull, !(hi > 0 && lo < 200))
          << "row " << i << " at " << y;
    }
  }
  EXPECT_EQ(UISystem::IndexedSubtreeCount(), 1u);
  World::Get().Reset();  // what a restart does to the objects
  EXPECT_EQ(UISystem::IndexedSubtreeCount(), 0u);
}

}  // namespace
