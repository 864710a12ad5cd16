// The scripts' skeleton helpers. SpineAnimation sits on a skeleton's object: it remembers an idle
// animation that takes over whenever another one completes, drops a request to restart the
// animation already playing within a given interval, changes skins and fades the skeleton
// through its renderer's "_Alpha". SpineUtil's static helpers act on the skeleton of any object;
// its SetAnimation subscribes a fall-back to "idle" that stays for the life of the skeleton's
// state, one more with each call.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/render/MaskInteraction.h"
#include "engine/skeleton/SkeletonPlayer.h"

namespace engine::tween {
class TweenRef;
}

class SpineAnimation final : public engine::Component {
  GS_OBJECT(SpineAnimation, engine::Component)

 public:
  using Ref = std::shared_ptr<engine::tween::TweenRef>;
  using Done = std::function<void()>;

  ~SpineAnimation() override;

  // None for a missing object; else the one on it, added when absent.
  static SpineAnimation* Get(engine::GameObject* go);

  // The skeleton player on the same object, found on first use and kept.
  engine::skeleton::SkeletonPlayer* SkelAnim();
  engine::render::SpriteMaskInteraction maskInteraction();
  void SetMaskInteraction(engine::render::SpriteMaskInteraction v);

  void SetDefaultAnim(const std::string& animationName) { IdleName = animationName; }
  void SetAnimation(const std::string& animationName, int trackIndex, bool loop, float playSpeed,
                    float interval);
  void SetEmptyAnimation(int trackIndex, float mixDuration);
  void ChangeSkin(const std::string& skinName);
  void ClearState();
  void ClearTrack(int trackIndex);
  void SetAlpha(float alpha);
  Ref DOAlpha(float from, float to, float duration, Done endcall);

  std::string IdleName = "idle";
  float animTime = 0;
  float playSpeed = 1;

 protected:
  void Start() override;

 private:
  void OnComplete(const engine::skeleton::TrackPlay& entry);
  float CurrentAlpha() const;

  engine::Handle<engine::skeleton::SkeletonPlayer> skelAnim_;
  engine::Handle<engine::skeleton::SkeletonMeshRenderer> meshRenderer_;
  std::unique_ptr<engine::skeleton::ShaderValues> mpb_;
  int completeHandler_ = 0;
  engine::Handle<engine::skeleton::SkeletonPlayer> subscribedTo_;
};

class SpineUtil {
 public:
  static void SetAnimation(engine::GameObject* go, const std::string& animationName, int trackIndex,
                           bool loop);
  static void SetEmptyAnimation(engine::GameObject* go, int trackIndex, float mixDuration);
  static void ClearState(engine::GameObject* go);
  static void ClearTrack(engine::GameObject* go, int trackIndex);
};
