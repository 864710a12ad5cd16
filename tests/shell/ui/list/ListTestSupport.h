// A scroll view to put lists in: a clipped viewport on a canvas, its content stacked by a
// layout group and sized to its children, and plain item templates of given sizes.
#pragma once

#include <string>

#include "engine/ui/RectMask2D.h"
#include "engine/ui/UITestSupport.h"
#include "engine/ui/layout/ContentSizeFitter.h"
#include "engine/ui/layout/HorizontalLayoutGroup.h"
#include "engine/ui/layout/VerticalLayoutGroup.h"
#include "engine/ui/widgets/ScrollRect.h"

namespace gstest {

class ListTest : public UITest {
 protected:
  enum class Stack { None, Vertical, Horizontal };

  // A viewport of w × h in the middle of the canvas, with a scroll view over content that
  // is anchored at the viewport's top-left corner.
  void MakeView(float w, float h, Stack stack, bool horizontalScroll = false) {
    canvas_ = MakeCanvas("Canvas");
    engine::GameObject* viewGo =
        engine::RectTransform::CreateUIObject("view", canvas_->transform());
    view_ = RT(viewGo->transform());
    view_->SetSizeDelta({w, h});
    viewGo->AddComponent<engine::RectMask2D>();
    engine::GameObject* contentGo = engine::RectTransform::CreateUIObject("content", view_);
    content_ = RT(contentGo->transform());
    // Vertical: as wide as the view, no height yet; horizontal: as tall, no width yet.
    content_->SetAnchorMin({0, horizontalScroll ? 0.0f : 1.0f});
    content_->SetAnchorMax({horizontalScroll ? 0.0f : 1.0f, 1});
    content_->SetPivot({0, 1});
    content_->SetSizeDelta({0, 0});
    content_->SetAnchoredPosition({0, 0});
    scroll_ = viewGo->AddComponent<engine::ScrollRect>();
    scroll_->SetContent(content_);
    scroll_->horizontal = horizontalScroll;
    scroll_->vertical = !horizontalScroll;
    scroll_->inertia = false;
    scroll_->movementType = engine::ScrollRect::MovementType::Unrestricted;
    if (stack == Stack::None) return;
    engine::HorizontalOrVerticalLayoutGroup* g;
    if (stack == Stack::Vertical)
      g = contentGo->AddComponent<engine::VerticalLayoutGroup>();
    else
      g = contentGo->AddComponent<engine::HorizontalLayoutGroup>();
    g->SetSpacing(10);
    g->SetChildControlWidth(false);
    g->SetChildControlHeight(false);
    g->SetChildForceExpandWidth(false);
    g->SetChildForceExpandHeight(false);
    auto* fit = contentGo->AddComponent<engine::ContentSizeFitter>();
    if (stack == Stack::Vertical)
      fit->SetVerticalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
    else
      fit->SetHorizontalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
  }

  // A plain template of w × h under the content.
  engine::GameObject* Template(const std::string& name, float w, float h) {
    engine::GameObject* go = engine::RectTransform::CreateUIObject(name, content_);
    RT(go->transform())->SetSizeDelta({w, h});
    return go;
  }

  // Moves the content by d along its anchored position (what a drag does).
  void Scroll(engine::Vector2 d) {
    content_->SetAnchoredPosition(content_->anchoredPosition() + d);
  }

  engine::Canvas* canvas_ = nullptr;
  engine::RectTransform* view_ = nullptr;
  engine::RectTransform* content_ = nullptr;
  engine::ScrollRect* scroll_ = nullptr;
};

}  // namespace gstest
