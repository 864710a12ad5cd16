// The scene side of skeletons: SkeletonPlayer poses a skeleton from its data with an animation
// state, and SkeletonMeshRenderer draws the posed skeleton's attachments for every camera whose
// culling mask has the object's layer (after the sprites, by sorting order), with an opacity
// read from its shader values' "_Alpha".
//
// Players step in the motion (Tween) phase, beside tweens and animators: the state advances by
// the frame's time times the player's time scale, the completion and event handlers run, then
// the pose is applied and the world transforms composed. Handlers may run script code.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/SortedRenderer.h"
#include "engine/render/MaskInteraction.h"
#include "engine/runtime/SteppedList.h"
#include "engine/skeleton/Skeleton.h"

namespace engine::skeleton {

class SkeletonPlayer final : public Component {
  GS_OBJECT(SkeletonPlayer, Component)

 public:
  SkeletonPlayer();
  ~SkeletonPlayer() override;

  SkeletonAsset* skeletonAsset() const { return data_.Get(); }
  // The skeleton is built afresh from the data at its next use (null: none).
  void SetSkeletonAsset(SkeletonAsset* d);

  // The skin the skeleton starts with ("" the default); an unknown name logs a warning and
  // shows the default skin.
  std::string skinName;
  // Played looping (or once) on track 0 whenever the skeleton is built; "" none.
  std::string startAnimation;
  bool startLooping = true;
  float timeScale() const { return timeScale_; }
  // Throws std::invalid_argument for a NaN, infinite or negative scale.
  void SetTimeScale(float s);

  // Rebuilds the skeleton with skinName and clears every track (the handlers stay).
  void Rebuild();
  // These build the skeleton first when it is due.
  bool valid();
  Skeleton* skeleton();
  // Always there, also before the data is set: handlers may subscribe early.
  AnimationTracks* tracks() { return tracks_.get(); }
  const Animation* FindAnimation(std::string_view name);
  // The animation playing on track 0 ("" for none).
  std::string PlayingAnimation();

  // Plays the named animation on a track; false when the skeleton lacks it.
  bool Play(const std::string& name, int trackIndex, bool loopIt);

  // One step by dt seconds of game time (the frame system calls it for every enabled player).
  void Step(float dt);
  static void StepAll();

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  void EnsureBuilt();
  Handle<SkeletonAsset> data_;
  std::unique_ptr<Skeleton> skeleton_;
  std::unique_ptr<AnimationTracks> tracks_;
  float timeScale_ = 1;
  SteppedList<SkeletonPlayer>::Member stepped_;
};

// Named floats a renderer reads when it draws, set per renderer.
class ShaderValues {
 public:
  void SetFloat(std::string_view name, float v);
  // fallback when the block has no such value.
  float GetFloat(std::string_view name, float fallback = 0) const;
  bool Has(std::string_view name) const;
  void Clear() { floats_.clear(); }

 private:
  std::vector<std::pair<std::string, float>> floats_;
};

class SkeletonMeshRenderer final : public SortedRenderer {
  GS_OBJECT(SkeletonMeshRenderer, SortedRenderer)

 public:
  render::SpriteMaskInteraction maskInteraction = render::SpriteMaskInteraction::None;

  // Copies the block in: "_Alpha" multiplies the opacity of every vertex drawn.
  void SetShaderValues(const ShaderValues& block) { block_ = block; }
  void GetShaderValues(ShaderValues& out) const { out = block_; }
  float alpha() const { return block_.GetFloat("_Alpha", 1); }

  // The posed skeleton of its object's player, in the scene's draw order.
  void Draw(const Camera& cam, render::DrawList& list) const override;
  // Poses change every frame a skeleton plays and are not tracked: a drawn skeleton makes the
  // scene new every frame.
  bool drawsSomething() const override;
  render::SpriteMaskInteraction MaskInteraction() const override { return maskInteraction; }

 private:
  ShaderValues block_;
};

}  // namespace engine::skeleton
