// Layouts: JSON documents of object trees whose components are keyed by registered field
// names. Scenes and templates are layouts.
//
//   {"objects": [{"name": "GameManager", "active": true, "layer": 0,
//                 "components": [{"type": "Main"}],
//                 "children": [...]}]}
//
// A document may also be a single object (a template). Field values: numbers, strings,
// booleans; vectors as {"x":..,"y":..} or [x, y]; colours as {"r":..} or [r, g, b, a] or
// "#RRGGBB[AA]"; enums by name or number; lists as arrays; object fields as a path of names
// inside the same layout ("Canvas/Panel/Button", first name a top object of the layout).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Result.h"

namespace engine {

class GameObject;
class Transform;

class Layout {
 public:
  // Builds the layout's objects under `parent` (null: roots of the active scene) and runs
  // their lifecycle once every field is set. `file` names the document in errors.
  // Parse errors fail with "file:line:column: message"; unknown component types and fields
  // are logged and skipped.
  static Result<std::vector<GameObject*>> Load(std::string_view json, const std::string& file,
                                               Transform* parent = nullptr);
  // As Load, but leaves the lifecycle held back (the caller runs ActivateDeferred).
  static Result<std::vector<GameObject*>> Build(std::string_view json, const std::string& file,
                                                Transform* parent = nullptr);

  // An asset of a bundle as a layout names it: {"bundle": ..., "asset": ...} anywhere inside.
  struct AssetRef {
    std::string bundle, asset;
  };
  // The asset references of a layout, read as Build reads it (the same parser, nothing
  // followed past the depths Build follows) without building anything. Fails as Build does
  // on a document that is not JSON.
  static Result<std::vector<AssetRef>> AssetRefs(std::string_view json, const std::string& file);

  // Asset fields (a field whose type is an asset class) are handed to this hook with the
  // field's type and the JSON value turned into a plain value; it returns the asset value
  // or nothing. Without a hook asset fields are left unset.
  using AssetResolver =
      std::function<std::optional<reflect::Value>(const reflect::TypeRef&, const reflect::Value&)>;
  static void SetAssetResolver(AssetResolver resolver);
  static const AssetResolver& assetResolver();

  // Turns a plain value (from JSON) into a value of the given type; nothing when it cannot.
  static std::optional<reflect::Value> Coerce(const reflect::TypeRef& type,
                                              const reflect::Value& v);
};

}  // namespace engine
