// Small builders for interface tests: a screen-sized canvas and images placed in it.
#pragma once

#include <string>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace gstest {

class UITest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Screen::SetSize(800, 600);
    engine::UISystem::ResetStats();
  }

  static engine::Canvas* MakeCanvas(const std::string& name, engine::Transform* parent = nullptr) {
    engine::GameObject* go = engine::RectTransform::CreateUIObject(name, parent);
    auto* c = go->AddComponent<engine::Canvas>();
    go->AddComponent<engine::GraphicRaycaster>();
    return c;
  }

  // An image whose rect spans [x, x+w] × [y, y+h] in its parent's rect when the parent's
  // lower-left corner is the anchor (canvas units, y up).
  static engine::Image* MakeImage(engine::Transform* parent, const std::string& name, float x,
                                  float y, float w, float h) {
    engine::GameObject* go = engine::RectTransform::CreateUIObject(name, parent);
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta({w, h});
    rt->SetAnchoredPosition({x, y});
    return go->AddComponent<engine::Image>();
  }

  static engine::RectTransform* RT(engine::Component* c) {
    return static_cast<engine::RectTransform*>(c->transform());
  }
};

}  // namespace gstest
