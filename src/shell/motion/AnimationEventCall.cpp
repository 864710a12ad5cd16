/*
 * Links an object's animation clips and the scripts in both directions. Clip events arrive at
 * EventCall, which passes their key to the one callback held in eventCall, and StopAnim lets a
 * script trigger the animator while its first cycle is running.
 */
#include "shell/motion/AnimationEventCall.h"

#include <stdexcept>

#include "engine/anim/Animator.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"

using namespace engine;

AnimationEventCall* AnimationEventCall::Get(GameObject* go) {
  if (!go) throw std::invalid_argument("AnimationEventCall.Get needs an object");
  auto* c = go->GetComponent<AnimationEventCall>();
  return c ? c : go->AddComponent<AnimationEventCall>();
}

void AnimationEventCall::EventCall(const std::string& key) {
  // With no callback set, the event is dropped rather than kept for later.
  if (!eventCall) return;
  EventHandler call = eventCall;  // the callback may replace or clear it
  call(key);
}

bool AnimationEventCall::StopAnim() {
  auto* animator = gameObject()->GetComponent<anim::Animator>();
  // The layer count is checked first because the next line reads layer 0.
  if (!animator || animator->layerCount() == 0) return false;
  float t = animator->NormalizedTime(0);
  // A time of 0.4 passes; 0, 1 and 1.3 (a second cycle) do not. Written as a negated range, the
  // test also turns away a NaN.
  if (!(t > 0 && t < 1)) return false;
  animator->SetTrigger("click");
  return true;
}

GS_REGISTRATION {
  reflect::ClassBuilder<AnimationEventCall>("AnimationEventCall")
      .Doc("Passes the events of its object's animation clips to one script callback")
      .Method("Get", &AnimationEventCall::Get, {"go"})
      .ReachesScripts()
      .Doc("The AnimationEventCall on go, added when absent")
      .Method("EventCall", &AnimationEventCall::EventCall, {"key"})
      .NotScripted()
      .Doc("Calls eventCall(key) when it is set; clip events name this method")
      .ReachesScripts()
      .Method("StopAnim", &AnimationEventCall::StopAnim)
      .Doc(
          "Sets the animator's trigger \"click\" and returns true while its first layer plays "
          "its state's first cycle; false otherwise")
      .Field("eventCall", &AnimationEventCall::eventCall)
      .NotSerialized()
      .Doc("Called with the argument of each clip event that names EventCall");
}
