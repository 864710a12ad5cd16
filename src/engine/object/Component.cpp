/*
 * Passes a component's requests on to its GameObject, which knows the name and transform, or to
 * the World, which enables components and runs routines. The component keeps just its own flags,
 * and SetEnabled stores the new flag before the World is asked to act on it.
 */
#include "engine/object/Component.h"

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/object/World.h"
#include "engine/reflect/Bind.h"

namespace engine {

Component::~Component() = default;

const reflect::TypeInfo& Component::GetType() const { return reflect::TypeOf<Component>(); }

const std::string& Component::GetName() const {
  // The result is a reference, so a component not yet attached needs a string that outlives the
  // call.
  static const std::string empty;
  return gameObject_ ? gameObject_->GetName() : empty;
}

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

void Component::SetEnabled(bool on) {
  // A repeated value stops here, so the World gets no second enable or disable.
  if (on == enabled_ || dynamic_cast<Transform*>(this)) return;
  enabled_ = on;
  // The flag is already stored, so an inactive object's component keeps the choice without a
  // lifecycle call now.
  if (!awoken_ || destroyed_ || !gameObject_->activeInHierarchy()) return;
  if (on)
    World::Get().EnableComponent(this);
  else
    World::Get().DisableComponent(this);
}

bool Component::isActiveAndEnabled() const { return enableCalled_; }

bool Component::StartRoutine(Routine routine, std::string name) {
  return World::Get().StartRoutine(this, std::move(routine), std::move(name));
}

void Component::StopRoutine(std::string_view name) {
  std::string n(name);
  // A pointer to a name picks routines by name; StopAllRoutines passes null instead.
  World::Get().StopRoutines(this, &n);
}

void Component::StopAllRoutines() { World::Get().StopRoutines(this, nullptr); }

GS_REGISTRATION {
  reflect::ClassBuilder<Component>("Component")
      .Base<Object>()
      .Doc("Behaviour attached to a GameObject, with the engine lifecycle and its routines")
      .Property("gameObject", [](Component& c) { return c.gameObject(); })
      .Doc("The GameObject this component is attached to")
      .Property("transform", [](Component& c) { return c.transform(); })
      .Doc("The Transform of the component's GameObject")
      .Property("enabled", &Component::enabled, &Component::SetEnabled)
      .ReachesScripts()
      .Serialized()
      .Doc("A disabled component gets no Update and no OnEnable (a Transform stays enabled)")
      .Property("isActiveAndEnabled", &Component::isActiveAndEnabled)
      .Doc("Enabled and on an object active in the hierarchy (its OnEnable has run)");
}

}  // namespace engine
