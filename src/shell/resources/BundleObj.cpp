/*
 * Ties one count on a bundle to the life of a scene object: naming a bundle takes it, renaming
 * moves it and destroying the object gives it back. The paths have to balance, because the manager
 * frees a bundle some time after its count reaches 0.
 */
#include "shell/resources/BundleObj.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "shell/resources/ResourceManager.h"

BundleObj* BundleObj::Add(engine::GameObject* obj, const std::string& abName) {
  if (!obj) return nullptr;
  BundleObj* b = obj->GetComponent<BundleObj>();
  if (!b) b = obj->AddComponent<BundleObj>();
  b->SetABName(abName);
  return b;
}

void BundleObj::SetABName(const std::string& name) {
  if (!abName.empty() && abName == name) return;
  ResourceManager* rm = ResourceManager::main.Get();
  // Giving up the old bundle first is harmless, since a release at most starts its countdown.
  if (!abName.empty() && rm) rm->UnloadAsset(abName, false, 1);
  abName = name;
  if (!abName.empty() && rm) rm->AddBundleCount(abName, false);
}

void BundleObj::Awake() {
  // A component made by Add wakes with checkClone false and counts nothing here; SetABName does
  // it. A copy wakes with the flag and the name already set.
  if (checkClone && !abName.empty())
    if (ResourceManager* rm = ResourceManager::main.Get()) rm->AddBundleCount(abName, false);
  checkClone = true;
}

void BundleObj::OnDestroy() {
  if (abName.empty()) return;
  if (ResourceManager* rm = ResourceManager::main.Get()) rm->UnloadAsset(abName, false, 1);
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<BundleObj>("BundleObj")
      .Doc("Holds one reference on the bundle a scene object's content came from")
      .Field("abName", &BundleObj::abName)
      .Doc("The bundle name as the caller gave it, not resolved")
      .Field("checkClone", &BundleObj::checkClone)
      .Doc("True once awake, so a copy of the object takes a reference of its own")
      .Method("Add", &BundleObj::Add, {"obj", "abName"})
      .ReachesScripts()
      .Doc("The object's BundleObj (added when missing), now holding abName")
      .Method("SetABName", &BundleObj::SetABName, {"name"})
      .Doc("Moves this object's reference to the named bundle (nothing when already held)");
}
