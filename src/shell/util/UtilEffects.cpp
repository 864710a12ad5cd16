/*
 * The calls look up components from the object they are given and do nothing when there are none.
 * Line renderer and speed calls start from a GameObject; play, stop and setup start from a
 * Transform and share SystemOn for the lookup. No state is kept here between calls, as what
 * changes lives in the components. The registration binds the methods to the script class Util
 * rather than to UtilEffects.
 */
#include "shell/util/UtilEffects.h"

#include <stdexcept>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/reflect/Bind.h"
#include "engine/render/LineRenderer.h"
#include "shell/util/Util.h"

namespace LuaFramework {

using engine::particles::ParticleSystem;

namespace {
ParticleSystem* SystemOn(engine::Transform* t) {
  return t ? t->gameObject()->GetComponent<ParticleSystem>() : nullptr;
}
}  // namespace

// The limit is checked once a line renderer is found, so too many points for an object without one
// are ignored, not raised. Exactly kMaxPositions points pass; a longer list throws before
// SetPositions, which leaves the renderer's points as they were.
void UtilEffects::SetLineRenderPositions(engine::GameObject* go,
                                         std::vector<engine::Vector3> points) {
  if (auto* line = go ? go->GetComponent<engine::LineRenderer>() : nullptr) {
    if (points.size() > size_t(engine::LineRenderer::kMaxPositions))
      throw std::out_of_range("SetLineRenderPositions: more than " +
                              std::to_string(engine::LineRenderer::kMaxPositions) + " points");
    line->SetPositions(std::move(points));
  }
}

void UtilEffects::SetLineRenderPosition(engine::GameObject* go, int index, float x, float y,
                                        float z) {
  if (auto* line = go ? go->GetComponent<engine::LineRenderer>() : nullptr)
    line->SetPosition(index, {x, y, z});
}

// Sets an absolute speed, so calling twice with 2 still gives 2. Systems that are disabled or
// inactive at this moment keep their speed, and need another call once they are switched on.
void UtilEffects::SetParticleSystemSpeed(engine::GameObject* go, float speed) {
  if (!go) return;
  for (ParticleSystem* p : go->GetComponentsInChildren<ParticleSystem>())
    if (p->isActiveAndEnabled()) p->SetSimulationSpeed(speed);
}

// Works from the current speed, so repeated calls compound: two calls with 2 turn 1 into 4, and
// 0.5 then gives 2. After a multiple of 0, no later multiple brings the speed back.
void UtilEffects::SetEffectSpeed(engine::GameObject* go, float multiple) {
  if (!go) return;
  for (ParticleSystem* p : go->GetComponentsInChildren<ParticleSystem>())
    if (p->isActiveAndEnabled()) p->SetSimulationSpeed(p->simulationSpeed() * multiple);
  for (engine::anim::Animator* a : go->GetComponentsInChildren<engine::anim::Animator>())
    if (a->isActiveAndEnabled()) a->SetSpeed(a->speed() * multiple);
}

// SystemOn searches the object of t alone. A system found there takes those below it along, but
// when there is none, systems further down are not reached.
void UtilEffects::PlayParticleSystem(engine::Transform* t) {
  if (ParticleSystem* p = SystemOn(t)) p->Play(true);
}

void UtilEffects::StopParticleSystem(engine::Transform* t) {
  if (ParticleSystem* p = SystemOn(t)) p->Stop(true);
}

void UtilEffects::SetParticleSystem(engine::Transform* t, bool loop, int saction) {
  // Checked before the lookup, so a bad saction throws even when t is null or has no system, and
  // the cast below gets only 0 to 3.
  if (saction < 0 || saction > 3)
    throw std::invalid_argument("SetParticleSystem: stop action " + std::to_string(saction) +
                                " is not 0 (none), 1 (disable), 2 (destroy) or 3 (callback)");
  if (ParticleSystem* p = SystemOn(t)) {
    p->SetLoop(loop);
    p->stopAction = engine::particles::StopAction(saction);
  }
}

// Adds to the Util registration of the utilities.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<Util>("Util")
      .Method("SetLineRenderPositions", &UtilEffects::SetLineRenderPositions, {"go", "points"})
      .Doc("Replaces every point of the object's line renderer; nothing without one")
      .Method("SetLineRenderPosition", &UtilEffects::SetLineRenderPosition,
              {"go", "index", "x", "y", "z"})
      .Doc("Moves one point (from 0) of the object's line renderer; nothing without one")
      .Method("SetParticleSystemSpeed", &UtilEffects::SetParticleSystemSpeed, {"go", "speed"})
      .Doc("Sets the simulation speed of every active particle system at or below the object")
      .Method("SetEffectSpeed", &UtilEffects::SetEffectSpeed, {"go", "multiple"})
      .Doc(
          "Multiplies the speed of every active particle system and animator at or below the "
          "object")
      .Method("PlayParticleSystem", &UtilEffects::PlayParticleSystem, {"transform"})
      .Doc("Plays the particle system on the transform's object with the systems below it")
      .Method("StopParticleSystem", &UtilEffects::StopParticleSystem, {"transform"})
      .ReachesScripts()
      .Doc("Stops the particle system on the transform's object with the systems below it")
      .Method("SetParticleSystem", &UtilEffects::SetParticleSystem,
              {"transform", "loop", "saction"})
      .Doc("Sets the system's looping and stop action (0 none, 1 disable, 2 destroy, 3 callback)");
}

}  // namespace LuaFramework
