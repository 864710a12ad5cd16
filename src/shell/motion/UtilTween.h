// UtilTween: the animation helpers scripts call to fade, move, scale, rotate, resize, jump and
// path-move widgets and scene objects. Each one fixes what moves (local or world position),
// the start values it forces, its eases and its fractions of the duration, so that scripts
// get the same motion every time. The slide-out and slide-in pair cancel each other through
// the fades they keep per canvas group.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/Math.h"
#include "engine/tween/Tweens.h"

namespace engine {
class CanvasGroup;
class Graphic;
class Image;
class RawImage;
class RectTransform;
class SpriteRenderer;
class Text;
class Transform;
namespace tween {
class TweenRef;
}
}  // namespace engine

class UtilTween {
 public:
  using Ref = std::shared_ptr<engine::tween::TweenRef>;
  using Done = std::function<void()>;
  using SizeDone = std::function<void(int, int, bool, int)>;
  using PointReached = std::function<void(int)>;

  // Fades with a start value: the alpha is set to `from` at once; none when the target is
  // missing or from equals to (nothing to wait for then).
  static Ref DOUIAlpha(engine::CanvasGroup* canvas, float from, float to, float duration);
  static Ref DOTextAlpha(engine::Text* text, float from, float to, float duration);
  static Ref DOImageAlpha(engine::Image* image, float from, float to, float duration);
  // Fades from the current alpha; none for a missing target.
  static Ref DoGraphicAlpha(engine::Graphic* graphic, float to, float duration);
  static Ref DoRawImageAlpha(engine::RawImage* image, float to, float duration);
  static Ref DoSprite2DAlpha(engine::SpriteRenderer* graphic, float to, float duration);

  // The local position (despite the name) and the local scale, default ease.
  static void DOMove(engine::Transform* transform, engine::Vector3 targetPosition, float duration,
                     Done endcall);
  static void DOScale(engine::Transform* transform, engine::Vector3 targetScale, float duration,
                      Done endcall);

  // Slides a panel out along one local axis while its canvas group fades to 0, and back in.
  static void DOBackAway(engine::Transform* transform, float endValue, float duration, bool isX,
                         float alphaDelay);
  static void DOBackIn(engine::Transform* transform, float endValue, float duration, bool isX);

  // Swings the font size between min and max, one tween per swing, while the widget lives.
  static void DoLoopTextFontSize(engine::Text* text, int min, int max, float duration);
  // Resizes from `from` to `to`; the four values go back to endcall untouched.
  static void DoRectTransformSize(engine::RectTransform* transform, engine::Vector2 from,
                                  engine::Vector2 to, float duration, SizeDone endcall, int parms1,
                                  int parms2, bool isOK, int parms3);

  // A missing transform calls endcall at once. An unknown ease name raises after the tween
  // has started (it runs on with the default ease and never calls endcall).
  static void DOLocalMove(engine::Transform* transform, engine::Vector3 target, float time,
                          const std::string& ease, Done endcall);
  static void DOMove(engine::Transform* transform, engine::Vector3 target, float time,
                     const std::string& ease, Done endcall);
  // Euler angles taken literally: 720 turns twice.
  static void DOLocalRotate(engine::Transform* transform, engine::Vector3 target, float time,
                            const std::string& ease, Done endcall);

  // count hops of height power on the way to endPos (world space).
  static void DOJump(engine::Transform* transform, engine::Vector3 endPos, float power,
                     float movetime, Done endcall, const std::string& ease, int count,
                     bool snapping);
  // A hop that lands with a bounce: x and z linear all the way, y up to jumpPower in the
  // first quarter and down to endValue.y with a bounce in the rest.
  static void DOJumpBounce(engine::Transform* target, engine::Vector3 endValue, float jumpPower,
                           float duration, Done endcall, bool snapping);
  static void DOJumpBounceLocal(engine::Transform* target, engine::Vector3 endValue,
                                float jumpPower, float duration, Done endcall, bool snapping);

  // Along the points in world space; pointChange gets 0 for the start and k for the k-th
  // point. ease is an ease number.
  static void DOPathMove(engine::Transform* transform, std::vector<engine::Vector3> poslist,
                         float movetime, Done endcall, int ease, bool lookAt,
                         PointReached pointChange, bool isLinear, int resolution);
  static void DOLuaPathStringEaseMove(engine::Transform* transform,
                                      std::vector<engine::Vector3> posTab, float movetime,
                                      Done endcall, const std::string& ease, bool lookAt,
                                      PointReached pointChange, bool isLinear, int resolution);

  // The fade DOBackAway left on a group (by instance id), until DOBackIn takes it; an empty
  // id when that fade had nothing to do.
  static std::unordered_map<uint64_t, engine::tween::TweenId>& tweenCached();

 private:
  static void JumpBounce(engine::Transform* target, engine::Vector3 endValue, float jumpPower,
                         float duration, Done endcall, bool snapping, bool local);
};
