// Animator controllers: layers of states, each playing a clip at a speed, and transitions
// between them on triggers, bools and exit times. Controllers are assets ("controller" kind),
// read from JSON (the format is in docs/animation.md); a state names its clip in the
// controller's bundle, or has it set in code.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/Clip.h"
#include "engine/assets/Asset.h"
#include "engine/runtime/Result.h"

namespace engine::anim {

struct Condition {
  enum class Kind : uint8_t { Trigger, Bool };
  Kind kind = Kind::Trigger;
  std::string parameter;
  bool value = true;  // Bool: the value it waits for
};

struct Transition {
  int from = -1;  // a state's index; -1 from any state but the target itself
  int to = 0;
  std::vector<Condition> conditions;
  float exitTime = -1;  // normalized time the state must reach first; below 0: none
};

struct AnimState {
  std::string name;
  std::string clipName;  // in the controller's bundle
  Handle<AnimationClip> clip;
  float speed = 1;
};

struct AnimLayer {
  std::string name;
  std::vector<AnimState> states;
  int defaultState = 0;
  std::vector<Transition> transitions;
  // The index of the state of that name; -1 when none has it.
  int Find(std::string_view state) const;
};

class AnimatorController final : public Asset {
  GS_OBJECT(AnimatorController, Asset)

 public:
  AssetKind kind() const override { return AssetKind::Controller; }

  // Reads a controller; fails with the line and column of a syntax error, or the place in the
  // document of a value that does not fit (unknown state names included).
  static Result<std::unique_ptr<AnimatorController>> Parse(std::string_view json);

  std::vector<AnimLayer> layers;

  // The clip of a state: the one set in code, else its name loaded from this controller's
  // bundle (null when neither gives one).
  AnimationClip* ClipOf(int layer, int state);
};

}  // namespace engine::anim
