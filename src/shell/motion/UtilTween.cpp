/*
 * Starts the tweens that fade, move, scale, turn, resize and jump widgets and scene objects, and
 * hooks the caller's callback to their end. The fades hand back a TweenRef, or null where no tween
 * was started, while the motions return nothing and report through endcall. DOBackAway and
 * DOBackIn share one piece of state, the map behind tweenCached: the first stores its fade under
 * the canvas group's instance id, the second looks it up there, kills it and removes the entry.
 * Where a step can throw on a bad ease, its place before or after the callback is attached decides
 * whether endcall still runs.
 */
#include "shell/motion/UtilTween.h"

#include <utility>

#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/Handle.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Shortcuts.h"
#include "engine/tween/TweenScript.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace engine::tween;

namespace {

// Attaches nothing for an empty callback, so callers can pass endcall on without testing it. The
// callback is moved into the tween and the caller's copy is used up.
void WhenDone(TweenId id, UtilTween::Done endcall) {
  if (endcall) Tweens::OnComplete(id, std::move(endcall));
}

// Needs a non-null transform, which both callers check first. A group added here stays on the
// object, so the next call finds it and its instance id keeps matching the key in tweenCached.
CanvasGroup* GroupOf(Transform* t) {
  GameObject* go = t->gameObject();
  CanvasGroup* g = go->GetComponent<CanvasGroup>();
  return g ? g : go->AddComponent<CanvasGroup>();
}

// A Graphic takes its colour as a whole, so the current one is read first and red, green and blue
// go back unchanged.
void SetAlpha(Graphic* g, float a) {
  Color c = g->color();
  c.a = a;
  g->SetColor(c);
}

// The start alpha is written before the comparison, so a call with from equal to to still takes
// effect: 1 to 1 leaves the graphic at alpha 1 and returns null, while 0 to 1 sets 0 and starts a
// fade. The comparison is exact, so values that differ by a rounding error do start a tween.
UtilTween::Ref AlphaFrom(Graphic* g, float from, float to, float duration) {
  if (!g) return nullptr;
  SetAlpha(g, from);
  if (from == to) return nullptr;
  return TweenRef::Of(Fade(g, to, duration));
}

}  // namespace

// The map is created on first use and handed out by reference, so both panel helpers change the
// same one. It holds at most one entry per group: a second DOBackAway overwrites the first one's
// id.
std::unordered_map<uint64_t, TweenId>& UtilTween::tweenCached() {
  static std::unordered_map<uint64_t, TweenId> cached;
  return cached;
}

// The counterpart of AlphaFrom for a canvas group, whose alpha is set directly and not through a
// colour. The order is the same: the start value goes in first, then equal ends return null.
UtilTween::Ref UtilTween::DOUIAlpha(CanvasGroup* canvas, float from, float to, float duration) {
  if (!canvas) return nullptr;
  canvas->SetAlpha(from);
  if (from == to) return nullptr;
  return TweenRef::Of(Fade(canvas, to, duration));
}

// A null text stays null when converted to Graphic, so the check in AlphaFrom covers it; the same
// holds for DOImageAlpha.
UtilTween::Ref UtilTween::DOTextAlpha(Text* text, float from, float to, float duration) {
  return AlphaFrom(text, from, to, duration);
}

UtilTween::Ref UtilTween::DOImageAlpha(Image* image, float from, float to, float duration) {
  return AlphaFrom(image, from, to, duration);
}

// There is no start value to compare with, so a fade to the alpha the graphic already has still
// starts a tween and returns a ref, unlike the helpers that take from.
UtilTween::Ref UtilTween::DoGraphicAlpha(Graphic* graphic, float to, float duration) {
  return graphic ? TweenRef::Of(Fade(graphic, to, duration)) : nullptr;
}

UtilTween::Ref UtilTween::DoRawImageAlpha(RawImage* image, float to, float duration) {
  return DoGraphicAlpha(image, to, duration);
}

// Calls Fade on the renderer itself, since the path through DoGraphicAlpha takes a Graphic.
UtilTween::Ref UtilTween::DoSprite2DAlpha(SpriteRenderer* graphic, float to, float duration) {
  return graphic ? TweenRef::Of(Fade(graphic, to, duration)) : nullptr;
}

// Sets no ease, so the tween keeps the default one. The overload that takes an ease name goes
// through Move and works in world space; switching a caller from one to the other changes the
// meaning of the target for an object with a moved parent.
void UtilTween::DOMove(Transform* transform, Vector3 targetPosition, float duration, Done endcall) {
  WhenDone(LocalMove(transform, targetPosition, duration), std::move(endcall));
}

void UtilTween::DOScale(Transform* transform, Vector3 targetScale, float duration, Done endcall) {
  WhenDone(Scale(transform, targetScale, duration), std::move(endcall));
}

// Slide and fade are two separate tweens. The slide belongs to the transform and starts at once,
// the fade belongs to the canvas group and may start later, and the fade's id is what DOBackIn
// needs to call it off.
void UtilTween::DOBackAway(Transform* transform, float endValue, float duration, bool isX,
                           float alphaDelay) {
  if (!transform) return;
  CanvasGroup* group = GroupOf(transform);
  // Has to come before the slide is created: it ends a slide still running on this transform,
  // which would otherwise write the same position, and placed later it would stop the new slide
  // too.
  Tweens::KillTarget(transform, false);
  TweenId slide = LocalMoveAxis(transform, isX ? 0 : 1, endValue, duration);
  Tweens::SetEase(slide, EaseCurve::InBack);
  // Starting from the group's present alpha avoids a visible jump. A group already at 0 has equal
  // ends, so no fade is started and the ref is null.
  Ref fade = DOUIAlpha(group, group->alpha(), 0, duration);
  TweenId fadeId = fade ? fade->id() : TweenId{};
  // The delay moves the fade alone. With duration 0.3 and alphaDelay 0.1 the slide ends at 0.3 and
  // the fade runs from 0.1 to 0.4. Zero and negative delays are ignored.
  if (fadeId && alphaDelay > 0) Tweens::SetDelay(fadeId, alphaDelay);
  // Stored even when the id is empty, so an id left by an earlier call on this group does not
  // linger in the map.
  tweenCached()[group->GetInstanceID()] = fadeId;
}

// Undoes DOBackAway at whatever point it has reached: the fade out is ended first, then the fade
// in and the slide back start from the present alpha and position.
void UtilTween::DOBackIn(Transform* transform, float endValue, float duration, bool isX) {
  if (!transform) return;
  CanvasGroup* group = GroupOf(transform);
  auto& cached = tweenCached();
  // The fade out must be gone before the fade in starts, or both would write the group's alpha and
  // pull it in opposite directions. This also covers a fade still waiting for its delay. The entry
  // is erased because its id has served its purpose.
  if (auto it = cached.find(group->GetInstanceID()); it != cached.end()) {
    Tweens::Kill(it->second, false);
    cached.erase(it);
  }
  // If the fade out was stopped at alpha 0.4, this one runs from 0.4 to 1 over the full duration.
  // A group already at 1 gets no tween.
  DOUIAlpha(group, group->alpha(), 1, duration);
  // Ends the slide out before the slide back is created, for the same reason as in DOBackAway.
  Tweens::KillTarget(transform, false);
  TweenId slide = LocalMoveAxis(transform, isX ? 0 : 1, endValue, duration);
  Tweens::SetEase(slide, EaseCurve::OutBack);
}

// One call makes one swing and its completion makes the next with the bounds exchanged. With 20
// and 30 the first call sets 20 and grows to 30, the next is called with 30 and 20, sets 30 and
// shrinks to 20, and so on. The null check at the top is what ends the chain when the handle comes
// back empty.
void UtilTween::DoLoopTextFontSize(Text* text, int min, int max, float duration) {
  if (!text) return;
  text->SetFontSize(min);
  Handle<Text> held(text);
  // The lambdas hold a handle and not the raw pointer, because the tween can outlast the widget.
  // With the widget gone the getter answers the end value and the setter does nothing.
  TweenId id = To<int>([held, max] { return held ? held->fontSize() : max; },
                       [held](int v) {
                         if (Text* t = held.Get()) t->SetFontSize(v);
                       },
                       max, duration);
  // A tween built from a getter and a setter does not know which object it moves; naming the text
  // as its target lets a kill by target find it.
  Tweens::SetTarget(id, Handle<Object>(text));
  // The next swing starts only while the widget is there, so the loop ends with it.
  Tweens::OnComplete(
      id, [held, min, max, duration] { DoLoopTextFontSize(held.Get(), max, min, duration); });
}

// The size is set to from before the tween is built, so the getter finds that value as its start.
// The handle plays the same part as in DoLoopTextFontSize.
void UtilTween::DoRectTransformSize(RectTransform* transform, Vector2 from, Vector2 to,
                                    float duration, SizeDone endcall, int parms1, int parms2,
                                    bool isOK, int parms3) {
  if (!transform) return;
  transform->SetSizeDelta(from);
  Handle<RectTransform> held(transform);
  TweenId id = To<Vector2>([held, to] { return held ? held->sizeDelta() : to; },
                           [held](Vector2 v) {
                             if (RectTransform* t = held.Get()) t->SetSizeDelta(v);
                           },
                           to, duration);
  Tweens::SetTarget(id, Handle<Object>(transform));
  EaseShape shape;
  shape.overshoot = 0;
  Tweens::SetEase(id, EaseCurve::Unset, shape);
  // The wrapper is made only for a callback that is set, since calling an empty std::function
  // throws. The four values are copied into it and so outlive this call.
  if (endcall)
    Tweens::OnComplete(id, [endcall = std::move(endcall), parms1, parms2, isOK, parms3] {
      endcall(parms1, parms2, isOK, parms3);
    });
}

// For a missing transform endcall runs inside this call, before it returns, so a script waiting
// for the move carries on. Callers must be ready for the callback to arrive that early.
void UtilTween::DOLocalMove(Transform* transform, Vector3 target, float time,
                            const std::string& ease, Done endcall) {
  if (!transform) {
    if (endcall) endcall();
    return;
  }
  TweenId id = LocalMove(transform, target, time);
  Tweens::SetEase(id, OrThrow(ParseEase(ease)));
  WhenDone(id, std::move(endcall));
}

void UtilTween::DOMove(Transform* transform, Vector3 target, float time, const std::string& ease,
                       Done endcall) {
  if (!transform) {
    if (endcall) endcall();
    return;
  }
  TweenId id = Move(transform, target, time);
  Tweens::SetEase(id, OrThrow(ParseEase(ease)));
  WhenDone(id, std::move(endcall));
}

// Literal mode keeps the angles as given and does not look for the shortest turn: from 0, a target
// of 270 goes three quarters of the way round and not 90 degrees back.
void UtilTween::DOLocalRotate(Transform* transform, Vector3 target, float time,
                              const std::string& ease, Done endcall) {
  if (!transform) {
    if (endcall) endcall();
    return;
  }
  TweenId id = LocalRotate(transform, target, time, RotateMode::Literal);
  Tweens::SetEase(id, OrThrow(ParseEase(ease)));
  WhenDone(id, std::move(endcall));
}

// The order of the arguments differs between the two calls: here movetime follows power directly,
// while Jump takes the hop count between them.
void UtilTween::DOJump(Transform* transform, Vector3 endPos, float power, float movetime,
                       Done endcall, const std::string& ease, int count, bool snapping) {
  TweenId id = Jump(transform, endPos, power, count, movetime, snapping, false);
  // The completion is in place before the ease is read: a bad name still completes.
  WhenDone(id, std::move(endcall));
  Tweens::SetEase(id, OrThrow(ParseEase(ease)));
}

// Builds one chain from four single-axis tweens, so x, y and z can have their own eases. jumpPower
// is the y value the rise ends at, not a height above the start: from y 2 with jumpPower 3 the
// object rises by 1.
void UtilTween::JumpBounce(Transform* target, Vector3 endValue, float jumpPower, float duration,
                           Done endcall, bool snapping, bool local) {
  if (!target) return;
  // Makes the tween for one axis (0 is x, 1 is y, 2 is z) and gives it its ease before it joins
  // the chain. The captures are references, which is fine because the lambda is used only within
  // this call.
  auto axis = [&](int a, float to, float seconds, EaseCurve ease) {
    TweenId id = local ? LocalMoveAxis(target, a, to, seconds, snapping)
                       : MoveAxis(target, a, to, seconds, snapping);
    Tweens::SetEase(id, ease);
    return id;
  };
  TweenId chain = Tweens::Chain(Handle<Object>(target));
  // The chain is empty here, so the appended x tween begins at time 0, and the two joined ones, z
  // and the rise in y, begin together with it.
  Tweens::Append(chain, axis(0, endValue.x, duration, EaseCurve::Linear));
  Tweens::Join(chain, axis(2, endValue.z, duration, EaseCurve::Linear));
  Tweens::Join(chain, axis(1, jumpPower, duration * 0.25f, EaseCurve::OutQuad));
  // The fall goes in at a fixed time, when the rise ends. For a duration of 2 the rise takes 0 to
  // 0.5 and the fall 0.5 to 2, so y lands together with x and z. Both fractions must change
  // together to keep that.
  Tweens::Insert(chain, duration * 0.25f,
                 axis(1, endValue.y, duration * 3 * 0.25f, EaseCurve::OutBounce));
  // The chain's own time runs straight, so the quarter marks and the linear x and z hold in
  // real time.
  Tweens::SetEase(chain, EaseCurve::Linear);
  // The callback hangs on the chain and not on one of its pieces, so it runs once, after the whole
  // hop.
  WhenDone(chain, std::move(endcall));
}

void UtilTween::DOJumpBounce(Transform* target, Vector3 endValue, float jumpPower, float duration,
                             Done endcall, bool snapping) {
  JumpBounce(target, endValue, jumpPower, duration, std::move(endcall), snapping, false);
}

void UtilTween::DOJumpBounceLocal(Transform* target, Vector3 endValue, float jumpPower,
                                  float duration, Done endcall, bool snapping) {
  JumpBounce(target, endValue, jumpPower, duration, std::move(endcall), snapping, true);
}

// For a missing transform endcall runs at once and pointChange is not called at all. The points
// and both callbacks are taken by value and moved on.
void UtilTween::DOPathMove(Transform* transform, std::vector<Vector3> poslist, float movetime,
                           Done endcall, int ease, bool lookAt, PointReached pointChange,
                           bool isLinear, int resolution) {
  if (!transform) {
    if (endcall) endcall();
    return;
  }
  PathOptions options;
  options.linear = isLinear;
  options.resolution = resolution;
  options.lookAt = lookAt;
  options.onPoint = std::move(pointChange);
  TweenId id = PathMove(transform, std::move(poslist), movetime, std::move(options));
  // Attached before the ease number is checked, as in DOJump: a number that raises leaves a path
  // tween that still calls endcall.
  WhenDone(id, std::move(endcall));
  Tweens::SetEase(id, OrThrow(EaseFromNumber(ease)));
}

// The name is read first, so an unknown one raises before the transform is even looked at, and
// endcall is not called, not even for a missing transform. The curve then travels as its number,
// which DOPathMove turns back into a curve.
void UtilTween::DOLuaPathStringEaseMove(Transform* transform, std::vector<Vector3> posTab,
                                        float movetime, Done endcall, const std::string& ease,
                                        bool lookAt, PointReached pointChange, bool isLinear,
                                        int resolution) {
  const EaseCurve curve = OrThrow(ParseEase(ease));
  DOPathMove(transform, std::move(posTab), movetime, std::move(endcall), static_cast<int>(curve),
             lookAt, std::move(pointChange), isLinear, resolution);
}

// The defaults scripts rely on live in this table, as the C++ declarations have none. DOMove has
// two overloads, so each entry casts to pick one by its signature. DOPathMove is bound under two
// names whose entries differ in the name of the points parameter, so a change to the function
// reaches both.
GS_REGISTRATION {
  using U = UtilTween;
  const reflect::Param endcall{"endcall", nullptr};
  reflect::ClassBuilder<UtilTween>("UtilTween")
      .Doc("Helpers that fade, move, scale, rotate, resize, jump and path-move objects")
      .Method("DOUIAlpha", &U::DOUIAlpha, {"canvas", "from", "to", "duration"})
      .Doc("Sets the group's alpha to from, then fades it to to; nil when missing or from == to")
      .Method("DOTextAlpha", &U::DOTextAlpha, {"text", "from", "to", "duration"})
      .Doc("Sets the text's alpha to from, then fades it to to; nil when missing or from == to")
      .Method("DOImageAlpha", &U::DOImageAlpha, {"image", "from", "to", "duration"})
      .Doc("Sets the image's alpha to from, then fades it to to; nil when missing or from == to")
      .Method("DoGraphicAlpha", &U::DoGraphicAlpha, {"graphic", "to", "duration"})
      .Doc("Fades the graphic from its alpha to to; nil for a missing graphic")
      .Method("DoRawImageAlpha", &U::DoRawImageAlpha, {"image", "to", "duration"})
      .Doc("Fades the raw image from its alpha to to; nil for a missing image")
      .Method("DoSprite2DAlpha", &U::DoSprite2DAlpha, {"graphic", "to", "duration"})
      .Doc("Fades the sprite renderer from its alpha to to; nil for a missing renderer")
      .Method("DOMove", static_cast<void (*)(Transform*, Vector3, float, U::Done)>(&U::DOMove),
              {"transform", "targetPosition", "duration", endcall})
      .Doc("Moves the local position to targetPosition; endcall on completion")
      .Method("DOMove",
              static_cast<void (*)(Transform*, Vector3, float, const std::string&, U::Done)>(
                  &U::DOMove),
              {"transform", "target", "time", "ease", endcall})
      .Doc(
          "Moves the world position to target with the named ease; endcall on completion, at "
          "once for a missing transform")
      .ReachesScripts()
      .Method("DOScale", &U::DOScale, {"transform", "targetScale", "duration", endcall})
      .Doc("Scales the local scale to targetScale; endcall on completion")
      .Method("DOBackAway", &U::DOBackAway,
              {"transform", "endValue", "duration", "isX", {"alphaDelay", 0}})
      .ReachesScripts()
      .Doc(
          "Slides the panel out along local x or y to endValue (InBack) and fades its canvas "
          "group to 0, after alphaDelay; stops the panel's other tweens")
      .Method("DOBackIn", &U::DOBackIn, {"transform", "endValue", "duration", "isX"})
      .ReachesScripts()
      .Doc(
          "Slides the panel back along local x or y to endValue (OutBack), cancelling the fade "
          "out and fading its canvas group to 1")
      .Method("DoLoopTextFontSize", &U::DoLoopTextFontSize, {"text", "min", "max", "duration"})
      .ReachesScripts()
      .Doc("Swings the font size between min and max, duration each way, while the text lives")
      .Method(
          "DoRectTransformSize", &U::DoRectTransformSize,
          {"transform", "from", "to", "duration", "endcall", "parms1", "parms2", "isOK", "parms3"})
      .Doc(
          "Sets the size to from and resizes it to to; endcall gets parms1, parms2, isOK and "
          "parms3 back on completion")
      .Method("DOLocalMove", &U::DOLocalMove, {"transform", "target", "time", "ease", endcall})
      .Doc(
          "Moves the local position to target with the named ease; endcall on completion, at "
          "once for a missing transform")
      .ReachesScripts()
      .Method("DOLocalRotate", &U::DOLocalRotate, {"transform", "target", "time", "ease", endcall})
      .Doc(
          "Turns the local rotation to the Euler angles target, literally (360 is a full turn), "
          "with the named ease; endcall on completion, at once for a missing transform")
      .ReachesScripts()
      .Method("DOJump", &U::DOJump,
              {"transform",
               "endPos",
               "power",
               "movetime",
               endcall,
               {"ease", "Unset"},
               {"count", 1},
               {"snapping", false}})
      .Doc(
          "Jumps to endPos in world space making count hops of height power, with the named "
          "ease; endcall on completion")
      .Method("DOJumpBounce", &U::DOJumpBounce,
              {"target", "endValue", "jumpPower", "duration", endcall, {"snapping", false}})
      .Doc(
          "Hops in world space: x and z straight to endValue, y up to jumpPower in the first "
          "quarter and down to endValue.y with a bounce; endcall on completion")
      .Method("DOJumpBounceLocal", &U::DOJumpBounceLocal,
              {"target", "endValue", "jumpPower", "duration", endcall, {"snapping", false}})
      .Doc("DOJumpBounce on the local position")
      .Method("DOPathMove", &U::DOPathMove,
              {"transform",
               "poslist",
               "movetime",
               endcall,
               {"ease", 0},
               {"lookAt", false},
               {"pointChange", nullptr},
               {"isLinear", false},
               {"resolution", 10}})
      .Doc(
          "Moves the world position along the points (straight or a smooth curve of resolution "
          "samples a segment) with the ease number; pointChange gets each point's index as it "
          "is reached (0 the start); endcall on completion, at once for a missing transform")
      .ReachesScripts()
      .Method("DOLuaPathMove", &U::DOPathMove,
              {"transform",
               "posTab",
               "movetime",
               endcall,
               {"ease", 0},
               {"lookAt", false},
               {"pointChange", nullptr},
               {"isLinear", false},
               {"resolution", 10}})
      .Doc("DOPathMove with the points as a script table of vectors, indices 1 to n")
      .ReachesScripts()
      .Method("DOLuaPathStringEaseMove", &U::DOLuaPathStringEaseMove,
              {"transform",
               "posTab",
               "movetime",
               endcall,
               {"ease", "Unset"},
               {"lookAt", false},
               {"pointChange", nullptr},
               {"isLinear", false},
               {"resolution", 10}})
      .Doc("DOLuaPathMove with the ease by name; an unknown name raises before anything moves")
      .ReachesScripts();
}
