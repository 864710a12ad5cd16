/*
 * Finds or adds the component on a scene object, and silences the particle effects below it by
 * deactivating their objects. Switching off records in particleSystems the id of each object it
 * deactivated; switching on searches the hierarchy again, reactivates the recorded objects and
 * drops the record. An on call without an earlier off call therefore changes nothing.
 */
#include "shell/script/LuaBehaviour.h"

#include <stdexcept>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"

namespace LuaFramework {

namespace {
// Component kinds of the UI and particle facilities, found by name so this works with
// whichever of them the engine has.
std::vector<engine::Component*> ParticleSystemsUnder(engine::GameObject* go) {
  const engine::reflect::TypeInfo* ps =
      engine::reflect::Registry::Instance().Find("ParticleSystem");
  // Switching back on searches for objects that are inactive by then, so this search has to return
  // those too.
  if (!ps || !go) return {};
  return go->GetComponentsInChildren(*ps, true);
}
}  // namespace

LuaBehaviour* LuaBehaviour::AddBehaviour(engine::GameObject* go, bool addCanvasGroup) {
  if (!go) throw std::invalid_argument("AddBehaviour: no scene object given");
  auto* b = go->GetComponent<LuaBehaviour>();
  if (!b) b = go->AddComponent<LuaBehaviour>();
  if (addCanvasGroup) {
    const engine::reflect::TypeInfo* cg = engine::reflect::Registry::Instance().Find("CanvasGroup");
    if (cg && !go->GetComponent(*cg)) b->canvasGroup = go->AddComponent(*cg);
  }
  return b;
}

void LuaBehaviour::SetParticleSystemEnable(bool value) {
  if (!value) {
    std::vector<engine::Component*> list = ParticleSystemsUnder(gameObject());
    if (list.empty()) return;
    particleSystems = std::make_unique<std::map<uint64_t, bool>>();
    for (engine::Component* c : list) {
      engine::GameObject* go = c->gameObject();
      // Effects that were already off stay out of the record, so switching on does not start them:
      // with A and B active and C inactive, only A and B are recorded and come back.
      if (!go->activeSelf()) continue;
      go->SetActive(false);
      (*particleSystems)[go->GetInstanceID()] = true;
    }
    return;
  }
  if (!particleSystems) return;
  for (engine::Component* c : ParticleSystemsUnder(gameObject())) {
    engine::GameObject* go = c->gameObject();
    // Matching by id against a new search, not through kept pointers, means an object destroyed in
    // the meantime is simply not met.
    if (particleSystems->count(go->GetInstanceID())) go->SetActive(true);
  }
  particleSystems.reset();
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<LuaBehaviour>("LuaBehaviour")
      .Module("LuaFramework")
      .Doc("An interface object's optional canvas group and a switch for its particle effects")
      .Method("AddBehaviour", &LuaBehaviour::AddBehaviour, {"go", {"addCanvasGroup", false}})
      .ReachesScripts()
      .Doc("The object's LuaBehaviour (added when missing), adding a canvas group when asked")
      .Property("canvasGroup", [](LuaBehaviour& b) { return b.canvasGroup.Get(); })
      .Doc("The canvas group this component added, nil when it added none")
      .Property("ParticleSystemEnable", nullptr, &LuaBehaviour::SetParticleSystemEnable)
      .ReachesScripts()
      .Doc("false switches the particle effects under the object off, true back on");
}

}  // namespace LuaFramework
