/*
 * Places the widget for the current display language, once, when it awakes. A later change of
 * language does not move it, since nothing else here reads rawSize. With no entry for the
 * language, the position and size from the layout stay.
 */
#include "shell/ui/bind/IRawImage.h"

#include "engine/reflect/Bind.h"
#include "engine/ui/RectTransform.h"

void IRawImage::Awake() {
  // The base class sets itself up before the placement is applied.
  engine::RawImage::Awake();
  engine::RectTransform* rt = rectTransform();
  if (!rt) return;
  // Later entries for the same language win.
  for (const auto& e : rawSize) {
    // Null entries are skipped. With two entries for the current language both are applied in list
    // order, and the second overwrites position, width and height.
    if (!e || e->lang != LuaFramework::AppConst::language) continue;
    rt->SetAnchoredPosition({e->rect.x, e->rect.y});
    rt->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, e->rect.width);
    rt->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, e->rect.height);
  }
}

GS_REGISTRATION {
  using RawSize = IRawImage::RawSize;
  engine::reflect::ClassBuilder<RawSize>("RawSize")
      .Outer<IRawImage>()
      .Doc("Where a raw image sits and how big it is for one display language")
      .Constructor<>()
      .Doc("A placement for no particular language")
      .Field("lang", &RawSize::lang)
      .Doc("The display language the placement is for")
      .Field("rect", &RawSize::rect)
      .Doc("Anchored position (x, y) and size (width, height)");
  engine::reflect::ClassBuilder<IRawImage>("IRawImage")
      .Doc("The layouts' raw image widget: a resource path and a placement per language")
      .Field("textPath", &IRawImage::textPath)
      .Doc("The resource path the scripts load the texture from")
      .Field("isNativeSize", &IRawImage::isNativeSize)
      .Doc("A native-size wish the scripts read; the widget itself does not act on it")
      .Field("rawSize", &IRawImage::rawSize)
      .Doc("Placements per display language; the current language's is applied at creation");
}
