// UIBorder: an authoring aid that builds a vertical strip of copies of its first child to fill
// its height while a layout is being edited. The running application leaves it alone; its
// fields are kept so layouts made with it load unchanged.
#pragma once

#include "engine/object/Component.h"
#include "engine/object/Handle.h"

namespace engine {
class RectTransform;
}

class UIBorder : public engine::Component {
  GS_OBJECT(UIBorder, engine::Component)

 public:
  engine::Handle<engine::RectTransform> m_RectTransform;
  engine::Handle<engine::RectTransform> m_Child;  // the tile template
  float m_Height = 0;
  float m_ChildHeight = 0;
  float m_Spacing = 0;
  float m_DoTime = 0;  // seconds
};
