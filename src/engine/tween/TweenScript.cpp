/*
 * Exposes tweens to scripts as handles that carry a tween id, and registers the functions that
 * start, adjust and chain them. A starting call goes through a shortcut or a getter and setter
 * tween, gets an id back and wraps it with TweenRef::Of, which turns an empty id into nil. Calls
 * on a handle pass its id to Tweens, which does the work, and the setters give the same handle
 * back so that calls can be strung together. Loop mode names, ease names and handles given as
 * arguments are turned into engine values before Tweens is called. A chain is itself a handle, so
 * the base's methods work on it too, and it has to be filled in the frame that makes it.
 */
#include "engine/tween/TweenScript.h"

#include <stdexcept>
#include <string>

#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/tween/Shortcuts.h"
#include "engine/ui/layout/LayoutGroup.h"

namespace engine::tween {
namespace {

using Ref = std::shared_ptr<TweenRef>;

// Matches the whole name and its case: "Yoyo" is found, while "yoyo" or an empty string throws
// with the name quoted in the message. No mode is assumed for an unknown name, so a misspelt one
// cannot quietly run as a restart.
LoopMode LoopModeOf(const std::string& name) {
  if (name == "Restart") return LoopMode::Restart;
  if (name == "Yoyo") return LoopMode::Yoyo;
  if (name == "Incremental") return LoopMode::Incremental;
  throw std::invalid_argument("unknown loop mode \"" + name + "\"");
}

// Used where a script hands one tween to another. A start call on a missing transform gives nil,
// so passing its result straight to a chain ends here with an exception. The handle of a tween
// that has already ended is not null, so its id is passed on as it is.
TweenId IdOf(const Ref& r) {
  if (!r) throw std::invalid_argument("no tween given");
  return r->id();
}

// Adapts To<T>, which returns a bare id, to the handle that scripts receive. Each type registered
// below takes the address of its own instance, such as ToOf<float>, so the value type is fixed by
// the entry's name and not by the argument a script passes.
template <class T>
Ref ToOf(std::function<T()> getter, std::function<void(T)> setter, T endValue, float duration) {
  return TweenRef::Of(To<T>(std::move(getter), std::move(setter), endValue, duration));
}

// Text has its own adapter because it goes through ToText, which swaps characters instead of
// blending values: from "abc" to "xyz" the setter can see "xbc", then "xyc", then "xyz".
Ref TextOf(std::function<std::string()> getter, std::function<void(std::string)> setter,
           std::string endValue, float duration) {
  return TweenRef::Of(ToText(std::move(getter), std::move(setter), std::move(endValue), duration));
}

// Insets cross to scripts as shared objects; the tween itself works on copies.
Ref InsetsOf(std::function<std::shared_ptr<RectOffset>()> getter,
             std::function<void(std::shared_ptr<RectOffset>)> setter,
             std::shared_ptr<RectOffset> endValue, float duration) {
  // Checked here because both functions are about to be wrapped in lambdas, and a lambda is never
  // empty: To could not tell that the function inside it is, and the call would fail only once the
  // tween runs. The end value is dereferenced just below, so it must not be null either.
  if (!getter || !setter || !endValue)
    throw std::invalid_argument("a tween needs a getter, a setter and an end value");
  // The end value is copied out of the shared object now, so a script that changes its object
  // afterwards does not move the goal. The setter gets a newly made object on each write, so one
  // that a script keeps is not altered by later steps.
  return TweenRef::Of(To<RectOffset>(
      [getter = std::move(getter)] {
        std::shared_ptr<RectOffset> r = getter();
        // A getter may return null; the tween then starts from default-constructed insets instead
        // of dereferencing it.
        return r ? *r : RectOffset();
      },
      [setter = std::move(setter)](RectOffset r) { setter(std::make_shared<RectOffset>(r)); },
      *endValue, duration));
}

}  // namespace

// The one place where an id becomes a plain handle. An empty id, as the shortcuts return for a
// null object, gives a null pointer, which scripts see as nil. Handles have to be made as shared
// pointers, since the setters below call shared_from_this, which needs an owning one.
std::shared_ptr<TweenRef> TweenRef::Of(TweenId id) {
  return id ? std::make_shared<TweenRef>(id) : nullptr;
}

// Asks Tweens for a new chain at once and hands its id to the base, so the timeline exists before
// anything has been placed on it.
TweenChain::TweenChain() : TweenRef(Tweens::Chain()) {}

// Each Doc and ReachesScripts applies to the entry before it, so a new entry must not be put
// between a method and its notes. Kill, Complete and KillTarget carry ReachesScripts; they are the
// calls that can complete a tween, and so run a script's completion callback before they return.
// The unary plus turns each lambda into a plain function pointer, which works only while the
// lambda captures nothing.
GS_REGISTRATION {
  reflect::ClassBuilder<TweenRef>("TweenRef")
      .Doc("A running tween or chain; calls through it after it has ended do nothing")
      .InstanceMethod("Kill", +[](TweenRef& t, bool complete) { Tweens::Kill(t.id(), complete); },
                      {{"complete", false}})
      .Doc("Ends it; with complete it first lands on its end value and fires its completion")
      .ReachesScripts()
      .InstanceMethod(
          "Complete", +[](TweenRef& t) { Tweens::Complete(t.id()); })
      .Doc("Lands on the end value and fires the completion")
      .ReachesScripts()
      .InstanceMethod(
          "Pause", +[](TweenRef& t) { Tweens::Pause(t.id()); })
      .Doc("Holds it where it is until Play")
      .InstanceMethod(
          "Play", +[](TweenRef& t) { Tweens::Play(t.id()); })
      .Doc("Lets a paused tween go on")
      .InstanceMethod(
          "IsPlaying", +[](TweenRef& t) { return Tweens::IsPlaying(t.id()); })
      .Doc("True while it runs and is not paused")
      .InstanceMethod(
          "IsActive", +[](TweenRef& t) { return Tweens::IsActive(t.id()); })
      .Doc("True until it completes or is killed")
      .InstanceMethod("SetDelay",
                      +[](TweenRef& t, float seconds) {
                        Tweens::SetDelay(t.id(), seconds);
                        // Returns a second owner of the same handle, not a new tween, so SetDelay,
                        // SetLoops and SetEase can follow one another in one expression.
                        return t.shared_from_this();
                      },
                      {"seconds"})
      .Doc("Waits this many seconds before starting; returns the tween")
      .InstanceMethod("SetLoops",
                      +[](TweenRef& t, int loops, std::string mode) {
                        // The mode is looked up before Tweens is called, so an unknown name throws
                        // and leaves the loops as they were, even when the tween has already ended
                        // and the call would otherwise do nothing.
                        Tweens::SetLoops(t.id(), loops, LoopModeOf(mode));
                        return t.shared_from_this();
                      },
                      {"loops", {"mode", "Restart"}})
      .Doc(
          "Runs loops cycles (-1: for ever), \"Restart\", \"Yoyo\" or \"Incremental\"; returns "
          "the tween")
      .InstanceMethod("SetEase",
                      +[](TweenRef& t, std::string ease) {
                        // Parsing comes first, so a refused name never reaches SetEase and the
                        // tween keeps the ease it had.
                        Tweens::SetEase(t.id(), OrThrow(ParseEase(ease)));
                        return t.shared_from_this();
                      },
                      {"ease"})
      .Doc("The ease curve by name (\"OutBack\") or number (\"27\"); returns the tween")
      .InstanceMethod("SetEaseNumber",
                      +[](TweenRef& t, int ease) {
                        // Takes the number itself, where SetEase takes text: 27 here and "27"
                        // there name the same curve.
                        Tweens::SetEase(t.id(), OrThrow(EaseFromNumber(ease)));
                        return t.shared_from_this();
                      },
                      {"ease"})
      .Doc("The ease curve by number (0 to 35); returns the tween")
      .InstanceMethod("SetUnscaled",
                      +[](TweenRef& t, bool unscaled) {
                        Tweens::SetUnscaledTime(t.id(), unscaled);
                        return t.shared_from_this();
                      },
                      {"unscaled"})
      .Doc("Runs on real time, unaffected by the time scale, when true; returns the tween")
      .InstanceMethod("OnComplete",
                      +[](TweenRef& t, std::function<void()> callback) {
                        Tweens::OnComplete(t.id(), std::move(callback));
                        return t.shared_from_this();
                      },
                      {"callback"})
      .Doc("Called once when it completes (not when killed); returns the tween")
      .Method("LocalMove",
              +[](Transform* transform, Vector3 target, float duration) {
                // Snapping is left at its default of false, so moves started from scripts are not
                // rounded to whole numbers.
                return TweenRef::Of(LocalMove(transform, target, duration));
              },
              {"transform", "target", "duration"})
      .Doc("Moves the local position to target; nil for a missing transform")
      .Method("Move",
              +[](Transform* transform, Vector3 target, float duration) {
                return TweenRef::Of(Move(transform, target, duration));
              },
              {"transform", "target", "duration"})
      .Doc("Moves the world position to target; nil for a missing transform")
      .Method("Scale",
              +[](Transform* transform, Vector3 target, float duration) {
                return TweenRef::Of(Scale(transform, target, duration));
              },
              {"transform", "target", "duration"})
      .Doc("Scales the local scale to target; nil for a missing transform")
      .Method(
          "LocalRotate",
          +[](Transform* transform, Vector3 euler, float duration, bool shortest) {
            // The flag matters whenever the literal turn is longer than it need be. From 0 to 270
            // degrees about one axis, the literal way turns 270 degrees forward and the shortest
            // 90 degrees back; 720 degrees names the starting orientation again, so the shortest
            // way does not turn at all.
            return TweenRef::Of(LocalRotate(transform, euler, duration,
                                            shortest ? RotateMode::Shortest : RotateMode::Literal));
          },
          {"transform", "euler", "duration", {"shortest", false}})
      .Doc(
          "Turns the local rotation to the Euler angles in degrees: literally (720 turns "
          "twice), or the shortest way; nil for a missing transform")
      .Method("KillTarget",
              +[](Object* target, bool complete) { return Tweens::KillTarget(target, complete); },
              {"target", {"complete", false}})
      .Doc("Ends every tween and chain on target (completing them when asked); returns how many")
      .ReachesScripts()
      .Method("ToFloat", &ToOf<float>, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a number read by getter and written by setter to endValue; the functions guard "
          "their own target")
      .Method("ToDouble", &ToOf<double>, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a number in double precision read by getter and written by setter to endValue; "
          "the functions guard their own target")
      .Method("ToInt", &ToOf<int>, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a whole number (rounded on the way) read by getter and written by setter to "
          "endValue; the functions guard their own target")
      .Method("ToLong", &ToOf<int64_t>, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a 64-bit whole number (rounded on the way) read by getter and written by setter "
          "to endValue; the functions guard their own target")
      .Method("ToVector2", &ToOf<Vector2>, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a 2D vector read by getter and written by setter to endValue; the functions "
          "guard their own target")
      .Method("ToVector3", &ToOf<Vector3>, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a 3D vector read by getter and written by setter to endValue; the functions "
          "guard their own target")
      .Method("ToVector4", &ToOf<Vector4>, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a 4D vector read by getter and written by setter to endValue; the functions "
          "guard their own target")
      .Method("ToQuaternion", &ToOf<Quaternion>, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a rotation, the shortest way read by getter and written by setter to endValue; "
          "the functions guard their own target")
      .Method("ToColor", &ToOf<Color>, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a colour read by getter and written by setter to endValue; the functions guard "
          "their own target")
      .Method("ToRect", &ToOf<Rect>, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a rectangle read by getter and written by setter to endValue; the functions "
          "guard their own target")
      .Method("ToRectOffset", &InsetsOf, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens rectangle insets (rounded on the way) read by getter and written by setter to "
          "endValue; the functions guard their own target")
      .Method("ToText", &TextOf, {"getter", "setter", "endValue", "duration"})
      .Doc(
          "Tweens a text read by getter and written by setter: endValue's characters replace the "
          "current ones from the front")
      .Method("SetDefaultEase", +[](std::string ease) { SetDefaultEase(OrThrow(ParseEase(ease))); },
              {"ease"})
      .Doc("The ease of tweens given none, by name or number");

  reflect::ClassBuilder<TweenChain>("TweenChain")
      .Base<TweenRef>()
      .Doc("Tweens on one timeline, run as one tween; fill it in the frame it is made")
      .Constructor<>()
      .Doc("An empty chain, started at once")
      .InstanceMethod("Append",
                      +[](TweenChain& c, Ref tween) {
                        // IdOf runs before the chain is touched, so a nil tween throws and leaves
                        // the timeline unchanged. For example, appending a tween of 2 seconds,
                        // joining one of 1 second and appending a third puts the first two at 0
                        // and the third at 2.
                        Tweens::Append(c.id(), IdOf(tween));
                        return c.shared_from_this();
                      },
                      {"tween"})
      .Doc("Places the tween at the end of the timeline; returns the chain")
      .InstanceMethod("Join",
                      +[](TweenChain& c, Ref tween) {
                        // The start depends on the tween placed just before, so the order of the
                        // calls matters: joining after a second Append lines up with that second
                        // tween, not with the first.
                        Tweens::Join(c.id(), IdOf(tween));
                        return c.shared_from_this();
                      },
                      {"tween"})
      .Doc("Places the tween beside the one placed last, at the same start; returns the chain")
      .InstanceMethod("Insert",
                      +[](TweenChain& c, float at, Ref tween) {
                        // The time counts from the start of the chain, whatever has been placed
                        // before, unlike Append and Join, which go by the existing timeline.
                        Tweens::Insert(c.id(), at, IdOf(tween));
                        return c.shared_from_this();
                      },
                      {"at", "tween"})
      .Doc("Places the tween at a time in seconds from the chain's start; returns the chain")
      .InstanceMethod("AppendInterval",
                      +[](TweenChain& c, float seconds) {
                        // Moves the end that the next Append starts from: after 2 seconds of
                        // tweens, an interval of 0.5 puts the next appended tween at 2.5.
                        Tweens::AppendInterval(c.id(), seconds);
                        return c.shared_from_this();
                      },
                      {"seconds"})
      .Doc("Adds a pause at the end of the timeline; returns the chain");
}

}  // namespace engine::tween
