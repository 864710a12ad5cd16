// The overlay objects of rich text (icons, emojis, buttons, link click areas, styled texts)
// are made from templates in asset bundles, which is slow and asynchronous; so every rich
// text widget shares them. An entry wraps one such object: taken by a widget, returned
// before the widget places its tags again, and parked under a fixed container when nobody
// took it back.
#pragma once

#include <string>
#include <string_view>

#include "engine/math/Math.h"
#include "engine/object/Handle.h"
#include "engine/ui/Image.h"

namespace engine {
class Button;
class GameObject;
class RectTransform;
class Text;
class Transform;
}  // namespace engine

namespace EmojiText {

// An image that draws nothing but still catches the pointer: the graphic of invisible click
// areas.
class DummyImage : public engine::Image {
  GS_OBJECT(DummyImage, engine::Image)

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;
};

class CacheItem {
 public:
  static inline const engine::Vector3 HIDE_POSITION{0, 0, 0};
  virtual ~CacheItem() = default;

  bool Used = false;
  engine::Handle<engine::GameObject> Go;
  engine::Handle<engine::RectTransform> RectTrans;

  // Takes the object under parent, placed from the parent's lower-left corner.
  virtual void Init(engine::GameObject* obj, engine::Transform* parent);
  virtual std::string GetPoolPath() const { return ""; }
  // false parks the object under its container, at HIDE_POSITION.
  virtual void SetActive(bool active);
  // Takes a parked object back under parent, reset as Init resets it.
  virtual void InitFromPool(engine::Transform* parent);

  // The container this kind parks under, found (or made) on first use and again when it is
  // gone.
  engine::Transform* poolTransform();
  // The object at a "/" path, made segment by segment where missing.
  static engine::GameObject* GetObj(std::string_view path);

 protected:
  void Reset(engine::Transform* parent);

 private:
  engine::Handle<engine::Transform> _poolTransform;
};

class CacheImage : public CacheItem {
 public:
  engine::Handle<engine::Image> Image;
  void Init(engine::GameObject* obj, engine::Transform* parent) override;
  std::string GetPoolPath() const override { return "EmojiTextPool/Image"; }
};

class CacheButton : public CacheItem {
 public:
  engine::Handle<engine::Image> Image;
  engine::Handle<engine::Button> Button;
  void Init(engine::GameObject* obj, engine::Transform* parent) override;
  std::string GetPoolPath() const override { return "EmojiTextPool/Button"; }
};

class CacheDummyImage : public CacheItem {
 public:
  engine::Handle<engine::Button> Button;
  engine::Handle<engine::Image> Line;  // the underline: the first child's image
  void Init(engine::GameObject* obj, engine::Transform* parent) override;
  std::string GetPoolPath() const override { return "EmojiTextPool/DummyImage"; }
};

class CacheEmoji : public CacheItem {
 public:
  std::string Key;  // the emoji's name: emojis are reused only for the same name
  std::string GetPoolPath() const override { return "EmojiTextPool/Emoji"; }
  void SetActive(bool active) override;
  void InitFromPool(engine::Transform* parent) override;
};

}  // namespace EmojiText

class CacheText : public EmojiText::CacheItem {
 public:
  engine::Handle<engine::Text> text;
  void Init(engine::GameObject* obj, engine::Transform* parent) override;
  std::string GetPoolPath() const override { return "EmojiTextPool/Text"; }
};
