// IStatus: gives a UI object several looks, one per integer status: which of several objects
// is shown, a string, a sprite, a texture, a colour, a material, or a grayed subtree.
// Scripts (and layout helpers) write `status`; the component applies that status's content
// and tells an optional script callback.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Handle.h"
#include "shell/ui/bind/UIType.h"

namespace engine {
class GameObject;
class Material;
class Text;
class Transform;
}  // namespace engine

class IStatus : public engine::Component {
  GS_OBJECT(IStatus, engine::Component)

 public:
  using SetTextFn = std::function<void(engine::Text*, std::string)>;
  using StatusChangedFn = std::function<void(engine::GameObject*, int, int)>;

  UIType uitype = UIType::SceneObject;
  std::vector<engine::Handle<engine::Sprite>> sprites;
  std::vector<engine::Handle<engine::Texture2D>> textures;
  std::vector<std::string> contents;
  // Shows Text statuses instead of assigning the string (installed by the scripts, shared by
  // every switcher).
  static inline SetTextFn setText;
  std::vector<std::string> shaders;  // an empty name means no material
  std::vector<engine::Handle<engine::GameObject>> sceneObjects;
  int32_t _status = -1;  // -1: nothing applied yet
  bool nativeSize = false;
  bool includeChildren = false;
  std::vector<engine::Handle<engine::GameObject>> ignoreList;
  // Per shader name: the material made for this component, or null when the shader is
  // missing. Created on first use.
  std::optional<std::map<std::string, std::shared_ptr<engine::Material>>> materials;
  std::vector<engine::Color> colors;
  bool customTextColor = false;
  engine::Color textColor{1, 1, 1, 1};
  engine::Color outlineColor{0.27f, 0.27f, 0.27f, 1};
  // Colours of text widgets and shadow/outline effects from before they were grayed, by
  // instance id. Created on first save; entries are overwritten, never removed.
  std::optional<std::map<uint64_t, engine::Color>> colorDic;
  StatusChangedFn onStatusChanged;

  int status() const { return _status; }
  void SetStatus(int v);
  // Applies status v; false (and nothing changed) when v is not a status of this kind.
  bool UpdateStatus(int v);
  int Length() const;

  void AddItem(engine::GameObject* go);
  void AddItem(engine::Sprite* sprite);
  void AddItem(engine::Texture2D* texture);
  void AddItem(engine::Color color);
  void AddItem(const std::string& s);

  // Grays (true) or restores (false) the subtree at t.
  void SetGrayImage(engine::Transform* t, bool enable);

  // The material for a shader name: null for an empty name or a shader that cannot be found
  // (reported once per component and name).
  std::shared_ptr<engine::Material> GetInteractableMaterial(const std::string& name);
  void SetMaskableGraphicMaterial(engine::Transform* t, const std::string& name);
  // The names from the root down to t, joined by "/".
  static std::string GetTransformPath(const engine::Transform* t);

 protected:
  void Awake() override;

 private:
  bool Ignored(const engine::Transform* t) const;
  void SaveColor(const engine::Object* o, engine::Color c);
  // The colour to put back on o: the saved one, else white; nothing without a saved map.
  std::optional<engine::Color> RestoredColor(const engine::Object* o) const;
};
