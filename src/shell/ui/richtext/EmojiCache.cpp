/*
 * Moves the engine objects behind rich text overlays between a widget and the containers they wait
 * in. Init binds an entry to a newly made object and InitFromPool takes a waiting one back; both
 * go through Reset, so the object ends up under its new parent with the same scale, rotation,
 * pivot and anchors either way. SetActive(false) sends it to the container that GetPoolPath names
 * and GetObj finds or builds.
 */
#include "shell/ui/richtext/EmojiCache.h"

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/widgets/Button.h"

namespace EmojiText {

using engine::GameObject;
using engine::Transform;

void DummyImage::OnPopulateMesh(engine::VertexHelper& vh) { vh.Clear(); }

// Pivot and both anchors at zero make an anchored position count from the parent's lower-left
// corner, the origin in which tag positions and link rectangles are given.
void CacheItem::Reset(Transform* parent) {
  engine::RectTransform* rt = RectTrans.Get();
  if (!rt) return;
  rt->SetParent(parent, false);
  rt->SetLocalScale({1, 1, 1});
  rt->SetLocalRotation(engine::Quaternion());
  rt->SetPivot({0, 0});
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
}

void CacheItem::Init(GameObject* obj, Transform* parent) {
  Go = obj;
  RectTrans = engine::RectTransform::Ensure(obj);
  Reset(parent);
}

void CacheItem::InitFromPool(Transform* parent) { Reset(parent); }

// True does nothing here, since Init or InitFromPool has already put the object under its parent.
// Parking only moves the object; its own active flag changes only in the CacheEmoji override.
void CacheItem::SetActive(bool active) {
  if (active) return;
  engine::RectTransform* rt = RectTrans.Get();
  if (!rt) return;
  rt->SetParent(poolTransform(), false);
  rt->SetAnchoredPosition({HIDE_POSITION.x, HIDE_POSITION.y});
}

Transform* CacheItem::poolTransform() {
  if (!_poolTransform.Get()) {
    GameObject* go = GetObj(GetPoolPath());
    _poolTransform = go ? go->transform() : nullptr;
  }
  return _poolTransform.Get();
}

GameObject* CacheItem::GetObj(std::string_view path) {
  if (path.empty()) return nullptr;
  if (GameObject* found = GameObject::Find(path)) return found;
  GameObject* previous = nullptr;
  size_t start = 0;
  // For "EmojiTextPool/Image" the first round finds or makes EmojiTextPool; the second looks up
  // the full path and, when it is missing, makes Image under the object of the round before.
  for (;;) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    std::string_view upTo = path.substr(0, end);
    GameObject* go = GameObject::Find(upTo);
    if (!go) {
      go = GameObject::Create(std::string(path.substr(start, end - start)));
      if (previous) go->transform()->SetParent(previous->transform(), false);
    }
    previous = go;
    if (slash == std::string_view::npos) return previous;
    start = slash + 1;
  }
}

void CacheEmoji::SetActive(bool active) {
  CacheItem::SetActive(active);
  if (GameObject* go = Go.Get()) go->SetActive(active);
}

void CacheEmoji::InitFromPool(Transform* parent) {
  CacheItem::InitFromPool(parent);
  SetActive(true);
}

void CacheImage::Init(GameObject* obj, Transform* parent) {
  CacheItem::Init(obj, parent);
  Image = obj->GetComponent<engine::Image>();
}

void CacheButton::Init(GameObject* obj, Transform* parent) {
  CacheItem::Init(obj, parent);
  Image = obj->GetComponent<engine::Image>();
  Button = obj->GetComponent<engine::Button>();
}

void CacheDummyImage::Init(GameObject* obj, Transform* parent) {
  CacheItem::Init(obj, parent);
  Button = obj->GetComponent<engine::Button>();
  Transform* t = obj->transform();
  // A template without children leaves Line empty, and the link is then shown without an
  // underline.
  Line =
      t->childCount() > 0 ? t->GetChild(0)->gameObject()->GetComponent<engine::Image>() : nullptr;
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<DummyImage>("DummyImage")
      .Module("EmojiText")
      .Hidden()
      .Doc("An image that draws nothing but catches the pointer: invisible click areas");
}

}  // namespace EmojiText

void CacheText::Init(engine::GameObject* obj, engine::Transform* parent) {
  CacheItem::Init(obj, parent);
  text = obj->GetComponent<engine::Text>();
}
