#include "shell/ui/bind/IRawImage.h"

#include "engine/reflect/Bind.h"
#include "engine/ui/RectTransform.h"

void IRawImage::Awake() {
  engine::RawImage::Awake();
  engine::RectTransform* rt = rectTransform();
  if (!rt) return;
  // Later entries for the same language win.
  for (const auto& e : rawSize) {
    if (!e || e->lang != LuaFramework::AppConst::language) continue;
    rt->SetAnchoredPosition({e->rect.x, e->rect.y});
    rt->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, e->rect.width);
    rt->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, e->rect.height);
  }
}

GS_REGISTRATION {
  using engine::reflect::Access;
  using engine::reflect::kScript;
  using engine::reflect::kSerialized;
  using RawSize = IRawImage::RawSize;
  engine::reflect::ClassBuilder<RawSize>("RawSize")
      .Outer<IRawImage>()
      .Constructor<>()
      .Field("lang", &RawSize::lang)
      .Field("rect", &RawSize::rect);
  engine::reflect::ClassBuilder<IRawImage>("IRawImage")
      .Base<engine::RawImage>()
      .Field("textPath", &IRawImage::textPath, Access::ReadWrite, kScript | kSerialized)
      .Field("isNativeSize", &IRawImage::isNativeSize, Access::ReadWrite, kScript | kSerialized)
      .Field("rawSize", &IRawImage::rawSize, Access::ReadWrite, kScript | kSerialized);
}
