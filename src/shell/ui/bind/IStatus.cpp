/*
 * Switches a UI object between looks picked by an integer. SetStatus drops repeats and passes the
 * rest to UpdateStatus, which checks the number against the list for uitype, changes the object,
 * tells onStatusChanged and then stores _status. Shader and gray looks walk down the transform
 * tree, leave out ignored branches and take their materials from one cache by shader name. Graying
 * also notes the colours it replaces in colorDic, so that a later restore can put them back.
 */
#include "shell/ui/bind/IStatus.h"

#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Material.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"

using engine::Color;
using engine::GameObject;
using engine::Handle;
using engine::Transform;

namespace {

constexpr Color kWhite{1, 1, 1, 1};

// Null handles stay in the result as null pointers, because a position in the list is a status
// number.
template <class T>
std::vector<T*> Raw(const std::vector<Handle<T>>& hs) {
  std::vector<T*> out;
  out.reserve(hs.size());
  for (const auto& h : hs) out.push_back(h.Get());
  return out;
}

template <class T>
std::vector<Handle<T>> Held(const std::vector<T*>& ps) {
  return std::vector<Handle<T>>(ps.begin(), ps.end());
}

template <class T>
T* GetOrAdd(GameObject* go) {
  T* c = go->GetComponent<T>();
  return c ? c : go->AddComponent<T>();
}

}  // namespace

// UpdateStatus is called directly because SetStatus would see an unchanged number and return. For
// the same reason onStatusChanged stays quiet here.
void IStatus::Awake() {
  // A status preset in the layout shows from the start.
  if (_status != -1) UpdateStatus(_status);
}

void IStatus::SetStatus(int v) {
  // This also keeps a repeated gray status from saving the gray colours as the originals. A number
  // that UpdateStatus refuses leaves _status as it was.
  if (v == _status) return;
  UpdateStatus(v);
}

int IStatus::Length() const {
  switch (uitype) {
    case UIType::Text: return int(contents.size());
    case UIType::Image:
    case UIType::Sprite2D: return int(sprites.size());
    case UIType::RawImage: return int(textures.size());
    case UIType::Shader: return int(shaders.size());
    case UIType::Color: return int(colors.size());
    // Status 0 is the normal look and 1 the gray one.
    case UIType::GrayImage: return 2;
    default: return int(sceneObjects.size());
  }
}

// Returns false when v does not fit the current kind. Each check comes before a component is added
// or changed, so a refused number leaves the object alone. An empty list refuses every number.
bool IStatus::UpdateStatus(int v) {
  auto valid = [v](size_t n) { return v >= 0 && size_t(v) < n; };
  GameObject* go = gameObject();
  switch (uitype) {
    case UIType::SceneObject: {
      if (!valid(sceneObjects.size())) return false;
      // The others go off before the chosen one goes on. With the list A, B, A and v = 0, the
      // third entry switches A off and the last step switches it on again, so A ends up active.
      for (size_t i = 0; i < sceneObjects.size(); ++i)
        if (GameObject* o = sceneObjects[i].Get(); int(i) != v && o && o->activeSelf())
          o->SetActive(false);
      if (GameObject* o = sceneObjects[size_t(v)].Get()) o->SetActive(true);
      break;
    }
    case UIType::Text: {
      if (!valid(contents.size())) return false;
      auto* text = GetOrAdd<engine::Text>(go);
      // setText is static, so one hook replaces the plain SetText for all objects of this class.
      if (setText)
        setText(text, contents[size_t(v)]);
      else
        text->SetText(contents[size_t(v)]);
      break;
    }
    case UIType::Image: {
      if (!valid(sprites.size())) return false;
      auto* image = GetOrAdd<engine::Image>(go);
      engine::Sprite* s = sprites[size_t(v)].Get();
      image->SetSprite(s);
      // A null sprite still counts as a valid status and hides the widget. The next status with a
      // sprite shows it again.
      image->SetEnabled(s != nullptr);
      if (nativeSize) image->SetNativeSize();
      break;
    }
    case UIType::RawImage: {
      if (!valid(textures.size())) return false;
      auto* raw = GetOrAdd<engine::RawImage>(go);
      engine::Texture2D* t = textures[size_t(v)].Get();
      raw->SetTexture(t);
      // As with Image, an empty slot disables the widget.
      raw->SetEnabled(t != nullptr);
      if (nativeSize) raw->SetNativeSize();
      break;
    }
    case UIType::Sprite2D: {
      if (!valid(sprites.size())) return false;
      auto* renderer = GetOrAdd<engine::SpriteRenderer>(go);
      engine::Sprite* s = sprites[size_t(v)].Get();
      renderer->SetSprite(s);
      renderer->SetEnabled(s != nullptr);
      break;
    }
    case UIType::Shader:
      if (!valid(shaders.size())) return false;
      SetMaskableGraphicMaterial(transform(), shaders[size_t(v)]);
      break;
    case UIType::Color:
      if (!valid(colors.size())) return false;
      // No graphic is added here, unlike the text and picture kinds. Without one nothing is
      // coloured, but the status still counts as applied.
      if (auto* g = go->GetComponent<engine::Graphic>()) g->SetColor(colors[size_t(v)]);
      break;
    case UIType::GrayImage:
      if (v != 0 && v != 1) return false;
      SetGrayImage(transform(), v == 1);
      break;
    default: return false;
  }
  // Applying the current status again refreshes the look without a callback.
  if (v == _status) return true;
  if (onStatusChanged) {
    // A copy: the callback may replace itself.
    StatusChangedFn fn = onStatusChanged;
    // _status still holds the old number while the callback runs.
    fn(go, _status, v);
  }
  _status = v;
  return true;
}

// The overloads drop an item that does not suit the current kind, without a report, so uitype has
// to be set before items are added.
void IStatus::AddItem(GameObject* go) {
  if (uitype == UIType::SceneObject) sceneObjects.emplace_back(go);
}

void IStatus::AddItem(engine::Sprite* sprite) {
  if (uitype == UIType::Image || uitype == UIType::Sprite2D) sprites.emplace_back(sprite);
}

void IStatus::AddItem(engine::Texture2D* texture) {
  if (uitype == UIType::RawImage) textures.emplace_back(texture);
}

void IStatus::AddItem(Color color) {
  if (uitype == UIType::Color) colors.push_back(color);
}

// Both kinds take strings, so uitype decides which list grows.
void IStatus::AddItem(const std::string& s) {
  if (uitype == UIType::Shader)
    shaders.push_back(s);
  else if (uitype == UIType::Text)
    contents.push_back(s);
}

// Walks up to the root and puts each name in front: "Icon", then "Panel/Icon", then
// "Canvas/Panel/Icon". A null t gives an empty string.
std::string IStatus::GetTransformPath(const Transform* t) {
  std::string path;
  for (; t; t = t->parent()) {
    std::string name = t->gameObject() ? t->gameObject()->GetName() : std::string();
    path = path.empty() ? name : name + "/" + path;
  }
  return path;
}

// An empty name means no material. Graphics that ask for the same name get the same Material
// object, so a change to it shows on all of them.
std::shared_ptr<engine::Material> IStatus::GetInteractableMaterial(const std::string& name) {
  if (name.empty()) return nullptr;
  if (!materials) materials.emplace();
  auto it = materials->find(name);
  if (it != materials->end()) return it->second;
  std::shared_ptr<engine::Material> m;
  if (auto shader = engine::Shader::Find(name)) {
    m = std::make_shared<engine::Material>(shader);
    m->name = name;
  } else {
    engine::Log::Info("没有找到shader：" + name + "      " + GetTransformPath(transform()));
  }
  // A failed lookup is stored too, as null, so a missing shader is logged once and not searched
  // for again through this cache.
  materials->emplace(name, m);
  return m;
}

bool IStatus::Ignored(const Transform* t) const {
  for (const auto& h : ignoreList)
    if (GameObject* o = h.Get(); o && o->transform() == t) return true;
  return false;
}

void IStatus::SetMaskableGraphicMaterial(Transform* t, const std::string& name) {
  // Returning before the loop over the children leaves out the whole branch below an ignored
  // object. SetGrayImage does the same.
  if (!t || Ignored(t)) return;
  if (auto* g = t->gameObject()->GetComponent<engine::Graphic>())
    g->SetMaterial(GetInteractableMaterial(name));
  if (!includeChildren) return;
  for (int i = 0; i < t->childCount(); ++i) SetMaskableGraphicMaterial(t->GetChild(i), name);
}

// Keyed by instance id, so the text and each effect on one object have entries of their own. A
// second save replaces the first.
void IStatus::SaveColor(const engine::Object* o, Color c) {
  if (!colorDic) colorDic.emplace();
  (*colorDic)[o->GetInstanceID()] = c;
}

// There are three outcomes: no value when nothing was ever saved, so the caller leaves the colour
// alone; the saved colour; or white when other colours were saved but not this one.
std::optional<Color> IStatus::RestoredColor(const engine::Object* o) const {
  if (!colorDic) return std::nullopt;
  auto it = colorDic->find(o->GetInstanceID());
  return it != colorDic->end() ? it->second : kWhite;
}

// Grays or restores one object, then its children when includeChildren is set.
void IStatus::SetGrayImage(Transform* t, bool enable) {
  if (!t || Ignored(t)) return;
  GameObject* go = t->gameObject();
  auto* text = go->GetComponent<engine::Text>();
  // With customTextColor a text is grayed by its colour alone and its material is not touched.
  // Other graphics, and texts without that option, swap the material, and restoring sets it to
  // null.
  if (!text || !customTextColor) {
    if (auto* g = go->GetComponent<engine::Graphic>())
      g->SetMaterial(enable ? GetInteractableMaterial("Sprites/GrayImage") : nullptr);
  } else if (enable) {
    // The colour has to be saved before it is overwritten, or the restore would find the gray one.
    SaveColor(text, text->color());
    text->SetColor(textColor);
  } else if (auto c = RestoredColor(text)) {
    text->SetColor(*c);
  }
  for (const auto& comp : go->components()) {
    // Effects have a colour of their own, so they are handled apart from the graphic and whatever
    // customTextColor says. The cast also matches classes derived from Shadow.
    auto* fx = dynamic_cast<engine::Shadow*>(comp.get());
    if (!fx) continue;
    if (enable) {
      SaveColor(fx, fx->effectColor());
      fx->SetEffectColor(outlineColor);
    } else if (auto c = RestoredColor(fx)) {
      fx->SetEffectColor(*c);
    }
  }
  if (!includeChildren) return;
  for (int i = 0; i < t->childCount(); ++i) SetGrayImage(t->GetChild(i), enable);
}

// The list getters return copies made by Raw, so a changed list takes effect only when it is
// written back through the setter. uitype and Uitype share one getter and setter: the first is
// stored with the layout, the second is for scripts. AddItem is overloaded, so each registration
// needs a cast to name the version meant.
GS_REGISTRATION {
  using engine::Sprite;
  using engine::Texture2D;
  engine::reflect::ClassBuilder<UIType>("UIType")
      .Doc("The kind of look an IStatus switches between")
      .Enum("SceneObject", UIType::SceneObject)
      .Enum("Text", UIType::Text)
      .Enum("Image", UIType::Image)
      .Enum("RawImage", UIType::RawImage)
      .Enum("Sprite2D", UIType::Sprite2D)
      .Enum("Shader", UIType::Shader)
      .Enum("Color", UIType::Color)
      .Enum("GrayImage", UIType::GrayImage);

  auto getSprites = [](IStatus& s) { return Raw(s.sprites); };
  auto setSprites = [](IStatus& s, std::vector<Sprite*> v) { s.sprites = Held(v); };
  auto getObjects = [](IStatus& s) { return Raw(s.sceneObjects); };
  auto setObjects = [](IStatus& s, std::vector<GameObject*> v) { s.sceneObjects = Held(v); };
  auto getIgnore = [](IStatus& s) { return Raw(s.ignoreList); };
  auto setIgnore = [](IStatus& s, std::vector<GameObject*> v) { s.ignoreList = Held(v); };
  auto getTextures = [](IStatus& s) { return Raw(s.textures); };
  auto setTextures = [](IStatus& s, std::vector<Texture2D*> v) { s.textures = Held(v); };
  auto getType = [](IStatus& s) { return s.uitype; };
  auto setType = [](IStatus& s, UIType t) { s.uitype = t; };

  engine::reflect::ClassBuilder<IStatus>("IStatus")
      .Doc("Gives a UI object one look per integer status; writing status applies that look")
      // What layouts set.
      .Property("uitype", getType, setType)
      .Serialized()
      .NotScripted()
      .Doc("The kind of switching")
      .Property("sprites", getSprites, setSprites)
      .Serialized()
      .NotScripted()
      .Doc("Statuses of Image and Sprite2D")
      .Property("textures", getTextures, setTextures)
      .Serialized()
      .NotScripted()
      .Doc("Statuses of RawImage")
      .Field("contents", &IStatus::contents)
      .Doc("Statuses of Text: the strings shown")
      .Field("shaders", &IStatus::shaders)
      .NotScripted()
      .Doc("Statuses of Shader: shader names, an empty one meaning no material")
      .Property("sceneObjects", getObjects, setObjects)
      .Serialized()
      .NotScripted()
      .Doc("Statuses of SceneObject: the one shown is the only active one")
      .Field("_status", &IStatus::_status)
      .NotScripted()
      .Doc("The current status; -1 until one is applied")
      .Field("nativeSize", &IStatus::nativeSize)
      .NotScripted()
      .Doc("Image and RawImage: resize the widget to its picture's native size after a switch")
      .Field("includeChildren", &IStatus::includeChildren)
      .NotScripted()
      .Doc("Shader and GrayImage: apply to every descendant too")
      .Property("ignoreList", getIgnore, setIgnore)
      .Serialized()
      .NotScripted()
      .Doc("Shader and GrayImage: objects left untouched, with everything below them")
      .Field("colors", &IStatus::colors)
      .NotScripted()
      .Doc("Statuses of Color")
      .Field("customTextColor", &IStatus::customTextColor)
      .NotScripted()
      .Doc("GrayImage: gray text widgets by recolouring them with textColor")
      .Field("textColor", &IStatus::textColor)
      .NotScripted()
      .Doc("Colour of grayed text widgets")
      .Field("outlineColor", &IStatus::outlineColor)
      .NotScripted()
      .Doc("Colour of grayed shadow and outline effects")
      // What scripts use.
      .StaticField("setText", &IStatus::setText)
      .Doc("When set, Text statuses are shown by calling it with (text widget, string)")
      .Field("onStatusChanged", &IStatus::onStatusChanged)
      .NotSerialized()
      .Doc("Called with (object, old status, new status) after each applied change")
      .Property("status", &IStatus::status, &IStatus::SetStatus)
      .ReachesScripts()
      .Doc("The current status; writing another valid one applies its look")
      .Property("Uitype", getType, setType)
      .Doc("The kind of switching; changing it applies nothing")
      .Property("Sprites", getSprites, setSprites)
      .Doc("The sprite statuses")
      .Property("Length", &IStatus::Length)
      .Doc("How many statuses the list of the current kind holds")
      .Method("AddItem", static_cast<void (IStatus::*)(GameObject*)>(&IStatus::AddItem), {"go"})
      .Doc("Appends a scene object status (SceneObject only)")
      .Method("AddItem", static_cast<void (IStatus::*)(Sprite*)>(&IStatus::AddItem), {"sprite"})
      .Doc("Appends a sprite status (Image and Sprite2D only)")
      .Method("AddItem", static_cast<void (IStatus::*)(Texture2D*)>(&IStatus::AddItem), {"texture"})
      .Doc("Appends a texture status (RawImage only)")
      .Method("AddItem", static_cast<void (IStatus::*)(Color)>(&IStatus::AddItem), {"color"})
      .Doc("Appends a colour status (Color only)")
      .Method("AddItem", static_cast<void (IStatus::*)(const std::string&)>(&IStatus::AddItem),
              {"s"})
      .Doc("Appends a shader name (Shader) or a string (Text) status")
      .Method("SetGrayImage", &IStatus::SetGrayImage, {"t", "enable"})
      .ReachesScripts()
      .Doc("Grays (true) or restores (false) the subtree at t");
}
