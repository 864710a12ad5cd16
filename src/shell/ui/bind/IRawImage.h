// IRawImage: the raw image widget the UI layouts carry: a resource path and a native-size
// wish for the scripts, and a placement per display language applied when it is created.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/RawImage.h"
#include "shell/settings/AppConst.h"

class IRawImage : public engine::RawImage {
  GS_OBJECT(IRawImage, engine::RawImage)

 public:
  // Where the widget sits (anchored position x, y) and how big it is for one language.
  struct RawSize {
    LuaFramework::Language lang = LuaFramework::Language::none;
    engine::Rect rect;
  };

  std::string textPath;
  bool isNativeSize = false;
  std::vector<std::shared_ptr<RawSize>> rawSize;

 protected:
  void Awake() override;
};
