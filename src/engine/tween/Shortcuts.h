// Tweens of engine objects and of a caller's getter and setter. Every shortcut targets the
// object it moves (so Tweens::KillTarget(obj) stops it), reads its start value when it
// starts, and gives back an empty id, starting nothing, for a null object. End values that
// are NaN or infinite are refused with std::invalid_argument, as are bad durations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/tween/Tweens.h"

namespace engine {
class Transform;
class RectTransform;
class Graphic;
class CanvasGroup;
class SpriteRenderer;
class Text;
struct RectOffset;
}  // namespace engine

namespace engine::tween {

enum class RotateMode {
  Literal,   // the angles as given, every degree of the way: 720 turns twice
  Shortest,  // the shortest turn to the orientation the angles name
};

// Transforms. Axis: 0 x, 1 y, 2 z. Snapping rounds every written component to a whole number.
TweenId LocalMove(Transform* t, Vector3 to, float duration, bool snap = false);
TweenId Move(Transform* t, Vector3 to, float duration, bool snap = false);
TweenId LocalMoveAxis(Transform* t, int axis, float to, float duration, bool snap = false);
TweenId MoveAxis(Transform* t, int axis, float to, float duration, bool snap = false);
TweenId Scale(Transform* t, Vector3 to, float duration);
TweenId LocalRotate(Transform* t, Vector3 eulerDegrees, float duration,
                    RotateMode mode = RotateMode::Literal);
TweenId Rotate(Transform* t, Vector3 eulerDegrees, float duration,
               RotateMode mode = RotateMode::Literal);

// Rect transforms.
TweenId SizeDelta(RectTransform* t, Vector2 to, float duration, bool snap = false);
TweenId AnchoredPosition(RectTransform* t, Vector2 to, float duration, bool snap = false);

// Colours and alphas (an alpha tween leaves red, green and blue to whoever else writes them).
TweenId ColorTo(Graphic* g, Color to, float duration);
TweenId Fade(Graphic* g, float alpha, float duration);
TweenId ColorTo(SpriteRenderer* r, Color to, float duration);
TweenId Fade(SpriteRenderer* r, float alpha, float duration);
TweenId Fade(CanvasGroup* g, float alpha, float duration);
TweenId FontSize(Text* text, int to, float duration);

// `hops` arcs of `height` above the straight way to `to` (world or local position).
TweenId Jump(Transform* t, Vector3 to, float height, int hops, float duration, bool snap = false,
             bool local = false);

struct PathOptions {
  bool linear = false;  // straight segments; otherwise a Catmull-Rom curve through the points
  int resolution = 10;  // samples per segment of a curve (at least 1)
  bool lookAt = false;  // faces the point one hundredth of the path ahead
  bool local = false;   // the local position instead of the world one
  // Called with a point's index each time it is reached: 0 is where the object was when the
  // path started, k the k-th point given (1-based among the given ones).
  std::function<void(int)> onPoint;
};
// Moves along the points (at least one) at an even speed over the duration.
TweenId PathMove(Transform* t, std::vector<Vector3> points, float duration,
                 PathOptions options = {});

// Any value through a getter and a setter; the caller's functions guard their own target, so
// these tweens always run to the end. T is float, double, int, int64_t, Vector2, Vector3,
// Vector4, Quaternion (the shortest turn), Color, Rect or RectOffset.
template <class T>
TweenId To(std::function<T()> get, std::function<void(T)> set, T to, float duration);
// Text: the end text's characters replace the current ones from the front, one code point at
// a time.
TweenId ToText(std::function<std::string()> get, std::function<void(std::string)> set,
               std::string to, float duration);

}  // namespace engine::tween
