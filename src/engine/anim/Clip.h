// Keyframe clips: curves of keys over time, each curve bound to one thing of an object found by
// a path below the animated object (a transform axis, a colour channel, being active, the
// sprite shown, or any registered float field of a component), and events at times that call
// a method by name with a string. Clips are assets ("clip" kind), read from JSON (the format is
// in docs/animation.md).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/runtime/Result.h"

namespace engine::anim {

// How a key's value runs to the next key's.
enum class Interp : uint8_t {
  Linear,
  Constant,  // holds until the next key
  Bezier,    // along a cubic Bézier from (0,0) to (1,1) through the key's two control points
};

struct Key {
  float time = 0;
  float value = 0;
  Interp interp = Interp::Linear;
  float bezier[4] = {0, 0, 1, 1};  // x1, y1, x2, y2; x1 and x2 within [0, 1]
};

// What a curve writes.
enum class Channel : uint8_t {
  PositionX,
  PositionY,
  PositionZ,
  RotationX,  // local Euler angles, degrees
  RotationY,
  RotationZ,
  ScaleX,
  ScaleY,
  ScaleZ,
  ColorR,  // of the object's graphic, else its sprite renderer
  ColorG,
  ColorB,
  ColorA,
  Active,  // the object is active while the value is 0.5 or more
  Sprite,  // the key's value indexes the curve's sprite names
  Field,   // a registered float field or property of a component, by type and name
};

struct Curve {
  std::string path;  // "" for the animated object itself, else "child/grandchild"
  Channel channel = Channel::PositionX;
  std::string component;             // Field: the component's registered type name
  std::string field;                 // Field: the field's name
  std::vector<std::string> sprites;  // Sprite: names in the clip's bundle
  std::vector<Key> keys;             // by time

  // The value at time t (clamped to the first and last keys). No keys: 0.
  float Evaluate(float t) const;
};

struct ClipEvent {
  float time = 0;
  std::string method;
  std::string argument;
};

class AnimationClip final : public Asset {
  GS_OBJECT(AnimationClip, Asset)

 public:
  AssetKind kind() const override { return AssetKind::Clip; }

  // Reads a clip; fails with the line and column of a syntax error, or the place in the
  // document of a value that does not fit (a NaN or infinite number included).
  static Result<std::unique_ptr<AnimationClip>> Parse(std::string_view json);

  // Building in code. Each throws std::invalid_argument for a NaN or infinite number, and
  // AddKey for a time before the curve's last key.
  Curve& AddCurve(std::string path, Channel channel);
  static void AddKey(Curve& curve, float time, float value, Interp interp = Interp::Linear);
  void AddEvent(float time, std::string method, std::string argument = {});
  // Seconds one cycle lasts (at least the last key's and event's time unless set longer).
  void SetLength(float seconds);

  float length() const { return length_; }
  bool loop = true;
  const std::vector<Curve>& curves() const { return curves_; }
  const std::vector<ClipEvent>& events() const { return events_; }  // by time

 private:
  void Grow(float time) {
    if (time > length_) length_ = time;
  }
  float length_ = 0;
  std::vector<Curve> curves_;
  std::vector<ClipEvent> events_;
};

// The progress along a cubic Bézier from (0,0) to (1,1) with control points (x1,y1), (x2,y2)
// at horizontal position x in [0, 1].
float BezierAt(const float (&c)[4], float x);

// "line L, column C" of a byte offset into text.
std::string PlaceOf(std::string_view text, size_t offset);

}  // namespace engine::anim
