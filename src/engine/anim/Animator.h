// Animator: plays a controller's states on its object. Every enabled animator steps once a
// frame in the motion (Tween) phase, after LateUpdate and beside the tweens, so what scripts
// set in Update (triggers, bools, speed) shows in the same frame, and layouts see the poses.
// Per layer: the state's time advances by the frame's time times the animator's and the
// state's speed, the clip's events passed over fire (once each, also across a loop's wrap),
// the pose is written, then the first transition whose conditions hold switches state (one a
// frame; the triggers it waited for are used up).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Controller.h"
#include "engine/object/Component.h"
#include "engine/runtime/SteppedList.h"

namespace engine::anim {

class Animator final : public Component {
  GS_OBJECT(Animator, Component)

 public:
  Animator();
  ~Animator() override;

  AnimatorController* controller() const { return controller_.Get(); }
  // Starts every layer in its default state (null: the animator stops; nothing moves).
  void SetController(AnimatorController* c);

  float speed() const { return speed_; }
  // Throws std::invalid_argument for a NaN, infinite or negative speed.
  void SetSpeed(float s);

  // Switches a layer to the state of that name at a normalized time; false when there is none.
  bool Play(const std::string& state, int layer = 0, float normalizedTime = 0);
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;

  int layerCount() const { return int(layers_.size()); }
  // Cycles played of the layer's state (1.5: half way through the second); 0 without one.
  float NormalizedTime(int layer = 0) const;
  // The layer's state's name; "" without one.
  std::string StateName(int layer = 0) const;

  // Steps every enabled animator by this frame's time (the frame system calls it).
  static void StepAll();
  static size_t Count();

  // One step of this animator by dt seconds of game time.
  void Step(float dt);

 protected:
  void OnEnable() override;

 private:
  struct Binding;
  struct Layer;
  struct Param {
    std::string name;
    bool value = false;
    bool trigger = false;
  };
  void Enter(size_t layer, int state, double time);
  void Bind(Layer& l);
  void Sample(Layer& l);
  void FireEvents(Layer& l, double from, double to, bool inclusive);
  bool TryTransition(size_t layer);
  Param* FindParam(const std::string& name, bool trigger);
  bool DeliverPending();

  Handle<AnimatorController> controller_;
  float speed_ = 1;
  std::vector<std::unique_ptr<Layer>> layers_;
  std::vector<Param> params_;
  std::vector<std::pair<std::string, std::string>> pending_;  // events to deliver this step
  SteppedList<Animator>::Member stepped_;
};

}  // namespace engine::anim
