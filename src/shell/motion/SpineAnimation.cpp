/*
 * Drives a skeleton player in two ways: SpineAnimation is a component that remembers speed, timing
 * and alpha for its own object, while SpineUtil acts on whatever object it is given. The component
 * subscribes to track completions in Start, and OnComplete then falls back to the idle animation
 * at the speed SetAnimation last stored. Alpha goes through one set of shader values, which
 * SetAlpha writes and DOAlpha reads back while tweening. Calls that need a skeleton filter the
 * player through Posing first and do nothing without a valid one.
 */
#include "shell/motion/SpineAnimation.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/tween/Shortcuts.h"
#include "engine/tween/TweenScript.h"

using namespace engine;
using engine::skeleton::SkeletonMeshRenderer;
using engine::skeleton::SkeletonPlayer;
using engine::skeleton::TrackPlay;

namespace {

// The player of an object, when it has a skeleton to act on.
SkeletonPlayer* Posing(SkeletonPlayer* p) { return p && p->valid() ? p : nullptr; }

// Null covers three cases: no object, no player on it, or a player whose skeleton is not valid.
// The callers need only one check.
SkeletonPlayer* PlayerOf(GameObject* go) {
  return go ? Posing(go->GetComponent<SkeletonPlayer>()) : nullptr;
}

}  // namespace

SpineAnimation::~SpineAnimation() {
  // The handler is taken off the player it was added to, and only if that player still exists; the
  // handle gives null otherwise.
  if (SkeletonPlayer* p = subscribedTo_.Get()) p->tracks()->RemoveHandler(completeHandler_);
}

SpineAnimation* SpineAnimation::Get(GameObject* go) {
  if (!go) return nullptr;
  if (auto* s = go->GetComponent<SpineAnimation>()) return s;
  return go->AddComponent<SpineAnimation>();
}

SkeletonPlayer* SpineAnimation::SkelAnim() {
  // A failed search is not remembered, so a player added later is found on the next call. The
  // result may have no valid skeleton, which is why callers that pose it add Posing.
  if (!skelAnim_) skelAnim_ = gameObject()->GetComponent<SkeletonPlayer>();
  return skelAnim_.Get();
}

render::SpriteMaskInteraction SpineAnimation::maskInteraction() {
  auto* r = gameObject()->GetComponent<SkeletonMeshRenderer>();
  return r ? r->maskInteraction : render::SpriteMaskInteraction::None;
}

void SpineAnimation::SetMaskInteraction(render::SpriteMaskInteraction v) {
  if (auto* r = gameObject()->GetComponent<SkeletonMeshRenderer>()) r->maskInteraction = v;
}

void SpineAnimation::Start() {
  SkeletonPlayer* p = SkelAnim();
  // Without a player at this point no handler is added, and completions do not lead back to idle
  // even if a player appears later.
  if (!p) return;
  // The callback holds a handle rather than this, so a completion that arrives after the component
  // is gone does nothing.
  Handle<SpineAnimation> self(this);
  completeHandler_ = p->tracks()->AddCompleteHandler([self](const TrackPlay& e) {
    if (SpineAnimation* s = self.Get()) s->OnComplete(e);
  });
  // Kept apart from skelAnim_, which SkelAnim may look up again, so the destructor still knows
  // which player holds the handler.
  subscribedTo_ = p;
}

void SpineAnimation::OnComplete(const TrackPlay& entry) {
  // Idle's own completion is ignored; otherwise it would be started afresh each time it completed.
  if (entry.animation->name == IdleName) return;
  SkeletonPlayer* p = Posing(SkelAnim());
  const skeleton::Animation* idle = p ? p->FindAnimation(IdleName) : nullptr;
  if (!idle) return;
  // Idle loops on the track that finished, leaving the others alone, and runs at the speed of the
  // last accepted SetAnimation.
  p->tracks()->Play(entry.track, *idle, true)->SetTimeScale(playSpeed);
}

void SpineAnimation::SetAnimation(const std::string& animationName, int trackIndex, bool loop,
                                  float speed, float interval) {
  SkeletonPlayer* p = Posing(SkelAnim());
  if (!p) return;
  const double now = Time::realtimeSinceStartup();
  // With an interval of 0.5 and a request accepted at 10.0 s, the same name at 10.3 is dropped and
  // at 10.6 is played. A dropped request leaves animTime alone, so the wait counts from the last
  // accepted one. A different name is not held back.
  if (animationName == p->PlayingAnimation() && now - animTime < interval) return;
  const skeleton::Animation* anim = p->FindAnimation(animationName);
  if (!anim) return;
  // Checked before any state changes, so a rejected speed leaves the current animation running.
  // Zero is accepted, while NaN and infinity are not. A dropped request or an unknown name returns
  // earlier, without this check.
  if (!std::isfinite(speed) || speed < 0)
    throw std::invalid_argument("SetAnimation: playSpeed must be a finite number not below 0");
  animTime = float(now);
  playSpeed = speed;
  // Clearing comes first so that animations left on other tracks do not go on playing beside the
  // new one.
  p->tracks()->ClearAll();
  p->tracks()->Play(trackIndex, *anim, loop)->SetTimeScale(playSpeed);
}

void SpineAnimation::SetEmptyAnimation(int trackIndex, float mixDuration) {
  if (SkeletonPlayer* p = Posing(SkelAnim())) p->tracks()->PlayEmpty(trackIndex, mixDuration);
}

void SpineAnimation::ChangeSkin(const std::string& skinName) {
  SkeletonPlayer* p = Posing(SkelAnim());
  if (skinName.empty() || !p) return;
  // The name has to be stored before Rebuild, which builds the skeleton with it.
  p->skinName = skinName;
  p->Rebuild();
}

void SpineAnimation::ClearState() {
  if (SkeletonPlayer* p = Posing(SkelAnim())) p->tracks()->ClearAll();
}

void SpineAnimation::ClearTrack(int trackIndex) {
  SkeletonPlayer* p = Posing(SkelAnim());
  if (!p) return;
  // -1 stands for all tracks and must be caught here, before it is used as a track index.
  if (trackIndex == -1)
    p->tracks()->ClearAll();
  else
    p->tracks()->Clear(trackIndex);
}

void SpineAnimation::SetAlpha(float alpha) {
  if (!meshRenderer_) meshRenderer_ = gameObject()->GetComponent<SkeletonMeshRenderer>();
  SkeletonMeshRenderer* r = meshRenderer_.Get();
  if (!r) return;
  // Created only once a renderer is found, so CurrentAlpha reports 1 until an alpha has really
  // been applied. The same values are then reused for later calls.
  if (!mpb_) mpb_ = std::make_unique<skeleton::ShaderValues>();
  mpb_->SetFloat("_Alpha", alpha);
  // The renderer is handed the values again after each change.
  r->SetShaderValues(*mpb_);
}

float SpineAnimation::CurrentAlpha() const { return mpb_ ? mpb_->GetFloat("_Alpha", 1) : 1; }

SpineAnimation::Ref SpineAnimation::DOAlpha(float from, float to, float duration, Done endcall) {
  // This call also looks up the renderer, so the meshRenderer_ test on the next line depends on it
  // having run.
  SetAlpha(from);
  // In both cases no tween is made and endcall is not called. When from equals to, the alpha has
  // already been set above.
  if (from == to || !meshRenderer_) return nullptr;
  Handle<SpineAnimation> self(this);
  // The tween reads its current value through the component. If that has gone, the getter answers
  // with the end value and the setter does nothing.
  tween::TweenId id = tween::To<float>([self, to] { return self ? self->CurrentAlpha() : to; },
                                       [self](float v) {
                                         if (SpineAnimation* s = self.Get()) s->SetAlpha(v);
                                       },
                                       to, duration);
  tween::Tweens::SetTarget(id, Handle<Object>(this));
  if (endcall) tween::Tweens::OnComplete(id, std::move(endcall));
  return tween::TweenRef::Of(id);
}

void SpineUtil::SetAnimation(GameObject* go, const std::string& animationName, int trackIndex,
                             bool loop) {
  SkeletonPlayer* p = PlayerOf(go);
  if (!p) return;
  const skeleton::Animation* anim = p->FindAnimation(animationName);
  // Unlike SpineAnimation::SetAnimation, which ignores an unknown name, this one throws. It also
  // leaves the other tracks playing, since it does not clear them.
  if (!anim)
    throw std::invalid_argument("SetAnimation: the skeleton has no animation \"" + animationName +
                                "\"");
  p->tracks()->Play(trackIndex, *anim, loop);
  if (trackIndex != 0 || animationName == "idle") return;
  Handle<SkeletonPlayer> held(p);
  p->tracks()->AddCompleteHandler([held, animationName](const TrackPlay&) {
    Log::Error("SetAnimation animationName:" + animationName + " Complete to idle");
    SkeletonPlayer* player = Posing(held.Get());
    if (!player) return;
    const skeleton::Animation* idle = player->FindAnimation("idle");
    if (!idle) throw std::invalid_argument("SetAnimation: the skeleton has no animation \"idle\"");
    player->tracks()->Play(0, *idle, true);
  });
}

void SpineUtil::SetEmptyAnimation(GameObject* go, int trackIndex, float mixDuration) {
  if (SkeletonPlayer* p = PlayerOf(go)) p->tracks()->PlayEmpty(trackIndex, mixDuration);
}

void SpineUtil::ClearState(GameObject* go) {
  if (SkeletonPlayer* p = PlayerOf(go)) p->tracks()->ClearAll();
}

void SpineUtil::ClearTrack(GameObject* go, int trackIndex) {
  SkeletonPlayer* p = PlayerOf(go);
  if (!p) return;
  if (trackIndex == -1)
    p->tracks()->ClearAll();
  else
    p->tracks()->Clear(trackIndex);
}

GS_REGISTRATION {
  const reflect::Param endcall{"endcall", nullptr};
  reflect::ClassBuilder<SpineAnimation>("SpineAnimation")
      .Doc("Plays a skeleton's animations with an idle fall-back, changes skins and fades it")
      .Method("Get", &SpineAnimation::Get, {"go"})
      .ReachesScripts()
      .Doc("The SpineAnimation on go, added when absent; nil for a missing object")
      .Property("SkelAnim", &SpineAnimation::SkelAnim)
      .Doc("The skeleton player on the same object (found on first use, then kept)")
      .Property("maskInteraction", &SpineAnimation::maskInteraction,
                &SpineAnimation::SetMaskInteraction)
      .Doc("How the skeleton's pixels relate to sprite masks (None without a renderer)")
      .Field("IdleName", &SpineAnimation::IdleName)
      .NotScripted()
      .Doc("The animation that takes over when another one completes")
      .Method("SetDefaultAnim", &SpineAnimation::SetDefaultAnim, {"animationName"})
      .Doc("Sets the animation that takes over when another one completes")
      .Method("SetAnimation", &SpineAnimation::SetAnimation,
              {"animationName", "trackIndex", "loop", "playSpeed", "interval"})
      .ReachesScripts()
      .Doc(
          "Clears every track and plays the animation on trackIndex at playSpeed; a request for "
          "the animation playing within interval seconds of the last one is dropped, an unknown "
          "name does nothing")
      .Method("SetEmptyAnimation", &SpineAnimation::SetEmptyAnimation,
              {"trackIndex", "mixDuration"})
      .Doc("Fades the track out to the setup pose over mixDuration seconds")
      .Method("ChangeSkin", &SpineAnimation::ChangeSkin, {"skinName"})
      .ReachesScripts()
      .Doc("Rebuilds the skeleton with the named skin (an empty name does nothing)")
      .Method("ClearState", &SpineAnimation::ClearState)
      .Doc("Clears every track of the skeleton's animation state")
      .Method("ClearTrack", &SpineAnimation::ClearTrack, {"trackIndex"})
      .Doc("Clears the track; -1 clears every track")
      .Method("SetAlpha", &SpineAnimation::SetAlpha, {"alpha"})
      .Doc("Sets the renderer's \"_Alpha\", the opacity the skeleton is drawn with")
      .Method("DOAlpha", &SpineAnimation::DOAlpha, {"from", "to", "duration", endcall})
      .Doc(
          "Sets the alpha to from, then fades it to to over duration seconds and calls endcall; "
          "nil when from equals to or there is no renderer");
  reflect::ClassBuilder<SpineUtil>("SpineUtil")
      .Doc("Plays, fades out and clears the animations of any object's skeleton")
      .Method("SetAnimation", &SpineUtil::SetAnimation,
              {"go", "animationName", "trackIndex", "loop"})
      .ReachesScripts()
      .Doc(
          "Plays the named animation on the track (an unknown name raises); on track 0 with a name "
          "other than idle, every later completion of the skeleton logs an error and plays idle")
      .Method("SetEmptyAnimation", &SpineUtil::SetEmptyAnimation,
              {"go", "trackIndex", "mixDuration"})
      .Doc("Fades the track out to the setup pose over mixDuration seconds")
      .Method("ClearState", &SpineUtil::ClearState, {"go"})
      .Doc("Clears every track of the skeleton's animation state")
      .Method("ClearTrack", &SpineUtil::ClearTrack, {"go", "trackIndex"})
      .Doc("Clears the track; -1 clears every track");
}
