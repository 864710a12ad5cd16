// BundleObj: how a scene object holds one reference on the bundle its content came from.
// Its fields are copied with the object, so a copy takes a reference of its own.
#pragma once

#include <string>

#include "engine/object/Component.h"

namespace engine {
class GameObject;
}

class BundleObj : public engine::Component {
  GS_OBJECT(BundleObj, engine::Component)

 public:
  std::string abName;       // as the caller gave it, not resolved
  bool checkClone = false;  // true on every BundleObj that has been awake: copies carry it

  // The object's BundleObj (added when missing), now holding abName.
  static BundleObj* Add(engine::GameObject* obj, const std::string& abName);
  // Moves this object's reference to abName (nothing when it already holds it).
  void SetABName(const std::string& name);

 protected:
  void Awake() override;
  void OnDestroy() override;
};
