/*
 * Builds ready-made tweens for transforms, graphics, sprites, text and plain getter/setter pairs.
 * Each starting function checks its arguments, wraps the target in a small accessor, puts that in
 * a track and hands the track to Tweens::Start. The track reads its start value in Begin, and each
 * Apply blends from there to the end value and writes the result. Tracks on engine objects reach
 * them through a raw handle, so Alive must have returned true in the same step before Begin or
 * Apply runs. Bad arguments throw std::invalid_argument, before any track is started.
 */
#include "engine/tween/Shortcuts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/assets/SpriteRenderer.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/layout/LayoutGroup.h"

namespace engine::tween {
namespace {

// --- blending: from + (to - from) * s, per component -----------------------------------

double Blend(double a, double b, double s) { return a + (b - a) * s; }
// Taking the difference in double keeps it from overflowing float and rounds only once, at the
// end.
float Blend(float a, float b, double s) { return static_cast<float>(a + (double(b) - a) * s); }
// Rounds to the nearest whole number, halves away from zero: from 0 to 5 at s = 0.5 gives 3. The
// difference is taken in double because b - a could overflow int.
int Blend(int a, int b, double s) { return static_cast<int>(std::lround(a + (double(b) - a) * s)); }
// Goes through double, which holds whole numbers exactly up to 2^53.
int64_t Blend(int64_t a, int64_t b, double s) {
  return static_cast<int64_t>(std::llround(double(a) + (double(b) - double(a)) * s));
}
Vector2 Blend(Vector2 a, Vector2 b, double s) { return {Blend(a.x, b.x, s), Blend(a.y, b.y, s)}; }
Vector3 Blend(Vector3 a, Vector3 b, double s) {
  return {Blend(a.x, b.x, s), Blend(a.y, b.y, s), Blend(a.z, b.z, s)};
}
Vector4 Blend(Vector4 a, Vector4 b, double s) {
  return {Blend(a.x, b.x, s), Blend(a.y, b.y, s), Blend(a.z, b.z, s), Blend(a.w, b.w, s)};
}
Color Blend(Color a, Color b, double s) {
  return {Blend(a.r, b.r, s), Blend(a.g, b.g, s), Blend(a.b, b.b, s), Blend(a.a, b.a, s)};
}
Rect Blend(Rect a, Rect b, double s) {
  return {Blend(a.x, b.x, s), Blend(a.y, b.y, s), Blend(a.width, b.width, s),
          Blend(a.height, b.height, s)};
}
RectOffset Blend(RectOffset a, RectOffset b, double s) {
  return {Blend(a.left, b.left, s), Blend(a.right, b.right, s), Blend(a.top, b.top, s),
          Blend(a.bottom, b.bottom, s)};
}
// Spherical, the short way round; s past 1 (overshooting eases) goes on turning.
Quaternion Blend(Quaternion a, Quaternion b, double s) {
  double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
  // q and -q are the same rotation. A negative dot means b lies on the far side, so flipping it
  // selects the shorter turn.
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  double wa, wb;
  // For nearly equal rotations sin(angle) is close to 0 and dividing by it would magnify rounding
  // errors. Linear weights are close enough here, and the normalisation below restores the unit
  // length.
  if (dot > 0.9995) {
    wa = 1 - s;
    wb = s;
  } else {
    const double angle = std::acos(std::min(dot, 1.0));
    const double sin = std::sin(angle);
    wa = std::sin((1 - s) * angle) / sin;
    wb = std::sin(s * angle) / sin;
  }
  double x = wa * a.x + wb * b.x, y = wa * a.y + wb * b.y, z = wa * a.z + wb * b.z,
         w = wa * a.w + wb * b.w;
  const double len = std::sqrt(x * x + y * y + z * z + w * w);
  if (len > 0) x /= len, y /= len, z /= len, w /= len;
  return {float(x), float(y), float(z), float(w)};
}

// Types without a specialisation pass through unchanged, so snapping affects only float, Vector2
// and Vector3; a double is not rounded.
template <class T>
T Snapped(T v) {
  return v;
}
template <>
float Snapped(float v) {
  return std::round(v);
}
template <>
Vector2 Snapped(Vector2 v) {
  return {std::round(v.x), std::round(v.y)};
}
template <>
Vector3 Snapped(Vector3 v) {
  return {std::round(v.x), std::round(v.y), std::round(v.z)};
}

// Float components land here too: float to double is a promotion, which overload resolution
// prefers to a conversion to an integer type.
bool Finite(double v) { return std::isfinite(v); }
bool Finite(int64_t) { return true; }
bool Finite(int) { return true; }
bool Finite(Vector2 v) { return Finite(v.x) && Finite(v.y); }
bool Finite(Vector3 v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
bool Finite(Vector4 v) { return Finite(v.x) && Finite(v.y) && Finite(v.z) && Finite(v.w); }
bool Finite(Color c) { return Finite(c.r) && Finite(c.g) && Finite(c.b) && Finite(c.a); }
bool Finite(Rect r) { return Finite(r.x) && Finite(r.y) && Finite(r.width) && Finite(r.height); }
bool Finite(Quaternion q) { return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w); }
bool Finite(const RectOffset&) { return true; }

// Called before a track is made. A NaN or infinite end would turn into NaN or infinity in the
// blended values and be written to the target.
template <class T>
void CheckEnd(const T& v) {
  if (!Finite(v)) throw std::invalid_argument("a tween's end value must be a finite number");
}

// --- tracks ---------------------------------------------------------------------------

// A value read and written through Access (Alive, Get, Set); incremental cycles add the
// whole change once per cycle.
template <class T, class Access>
class ValueTrack final : public Track {
 public:
  ValueTrack(Access access, T to, bool snap) : access_(std::move(access)), to_(to), snap_(snap) {}
  bool Alive() const override { return access_.Alive(); }
  // The start value is read when the tween begins, not when it is created, so changes made to the
  // target in between are respected.
  void Begin() override { from_ = access_.Get(); }
  void Apply(double e, int64_t cycle) override {
    // From 0 to 10, cycle 2 at e = 0.5 blends at 2.5 and gives 25, so each cycle continues where
    // the one before ended. With cycle 0 this is the plain blend.
    T v = Blend(from_, to_, e + double(cycle));
    // Only the written value is rounded. from_ and to_ stay exact, so rounding errors do not build
    // up from step to step.
    access_.Set(snap_ ? Snapped(v) : v);
  }

 private:
  Access access_;
  T from_{};
  T to_;
  bool snap_;
};

// Base of the object accessors. In them, `**this` takes the accessor itself and then, through this
// operator, the object. The handle stays empty until StartOn or Jump fills it.
template <class O>
struct Held {
  Handle<O> h;
  bool Alive() const { return h.Get() != nullptr; }
  O& operator*() const { return *h.Raw(); }  // only after Alive said yes this step
};

// There is no object to watch, so this reports alive at all times. Whatever the two functions
// capture must therefore stay valid for as long as the tween can run.
template <class T>
struct FunctionAccess {
  std::function<T()> get;
  std::function<void(T)> set;
  bool Alive() const { return true; }
  T Get() const { return get(); }
  void Set(T v) const { set(v); }
};

struct LocalPositionAccess : Held<Transform> {
  Vector3 Get() const { return (**this).localPosition; }
  void Set(Vector3 v) const { (**this).localPosition = v; }
};
struct PositionAccess : Held<Transform> {
  Vector3 Get() const { return (**this).position(); }
  void Set(Vector3 v) const { (**this).SetPosition(v); }
};
// Returns a reference, so the same helper reads and writes. Every axis other than 0 and 1 means z,
// so the starting functions call CheckAxis first.
float& Component(Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
struct LocalAxisAccess : Held<Transform> {
  int axis;
  float Get() const { return Component((**this).localPosition, axis); }
  // Writes a single component and leaves the other two alone, so tweens on different axes of one
  // transform can run side by side.
  void Set(float v) const { Component((**this).localPosition, axis) = v; }
};
struct AxisAccess : Held<Transform> {
  int axis;
  float Get() const {
    Vector3 p = (**this).position();
    return Component(p, axis);
  }
  // The world position is read afresh at each step, so the other two axes keep what has been
  // written to them since the last one.
  void Set(float v) const {
    Vector3 p = (**this).position();
    Component(p, axis) = v;
    (**this).SetPosition(p);
  }
};
struct ScaleAccess : Held<Transform> {
  Vector3 Get() const { return (**this).localScale; }
  void Set(Vector3 v) const { (**this).localScale = v; }
};
// Blends three separate angles instead of a rotation, so a change of more than half a turn is
// carried out in full.
struct LocalEulerAccess : Held<Transform> {
  Vector3 Get() const { return (**this).localEulerAngles(); }
  void Set(Vector3 v) const { (**this).SetLocalEulerAngles(v); }
};
struct LocalRotationAccess : Held<Transform> {
  Quaternion Get() const { return (**this).localRotation; }
  void Set(Quaternion q) const { (**this).localRotation = q; }
};
struct EulerAccess : Held<Transform> {
  Vector3 Get() const { return (**this).rotation().EulerAngles(); }
  void Set(Vector3 v) const { (**this).SetRotation(Quaternion::Euler(v)); }
};
struct RotationAccess : Held<Transform> {
  Quaternion Get() const { return (**this).rotation(); }
  void Set(Quaternion q) const { (**this).SetRotation(q); }
};
struct SizeAccess : Held<RectTransform> {
  Vector2 Get() const { return (**this).sizeDelta(); }
  void Set(Vector2 v) const { (**this).SetSizeDelta(v); }
};
struct AnchoredAccess : Held<RectTransform> {
  Vector2 Get() const { return (**this).anchoredPosition(); }
  void Set(Vector2 v) const { (**this).SetAnchoredPosition(v); }
};
struct GraphicColorAccess : Held<Graphic> {
  Color Get() const { return (**this).color(); }
  void Set(Color c) const { (**this).SetColor(c); }
};
struct GraphicAlphaAccess : Held<Graphic> {
  float Get() const { return (**this).color().a; }
  // Takes the current colour again at each step and replaces only its alpha, so a change of red,
  // green or blue made meanwhile is kept.
  void Set(float a) const {
    Color c = (**this).color();
    c.a = a;
    (**this).SetColor(c);
  }
};
struct SpriteColorAccess : Held<SpriteRenderer> {
  Color Get() const { return (**this).color; }
  void Set(Color c) const { (**this).color = c; }
};
struct SpriteAlphaAccess : Held<SpriteRenderer> {
  float Get() const { return (**this).color.a; }
  void Set(float a) const { (**this).color.a = a; }
};
struct GroupAlphaAccess : Held<CanvasGroup> {
  float Get() const { return (**this).alpha(); }
  void Set(float a) const { (**this).SetAlpha(a); }
};
struct FontSizeAccess : Held<Text> {
  int Get() const { return (**this).fontSize(); }
  void Set(int v) const { (**this).SetFontSize(v); }
};

// T is deduced from `to`, so the caller must pass the very type that Access reads and writes. A
// null object gives an empty id before the end value is looked at. The handle is stored in the
// accessor for Alive and also passed to Tweens::Start.
template <class T, class Access, class O>
TweenId StartOn(O* obj, Access access, T to, float duration, bool snap = false) {
  if (!obj) return {};
  CheckEnd(to);
  access.h = Handle<O>(obj);
  return Tweens::Start(std::make_unique<ValueTrack<T, Access>>(std::move(access), to, snap),
                       duration, Handle<Object>(obj));
}

void CheckAxis(int axis) {
  if (axis < 0 || axis > 2) throw std::invalid_argument("an axis is 0 (x), 1 (y) or 2 (z)");
}

// Hops above the straight way; each hop a parabola that starts and lands on the way.
template <class Access>
class JumpTrack final : public Track {
 public:
  JumpTrack(Access a, Vector3 to, float height, int hops, bool snap)
      : access_(std::move(a)), to_(to), height_(height), hops_(hops), snap_(snap) {}
  bool Alive() const override { return access_.Alive(); }
  void Begin() override { from_ = access_.Get(); }
  void Apply(double e, int64_t cycle) override {
    Vector3 v = Blend(from_, to_, e + double(cycle));
    // Clamped, so an overshooting ease moves the straight part past the end but adds no further
    // hop.
    const double phase = std::clamp(e, 0.0, 1.0) * hops_;
    // f is the place within the current hop, and 4f(1 - f) is 0 at its ends and 1 in its middle.
    // With two hops, e = 0.25 gives phase 0.5 and f = 0.5, the full height; e = 1 gives f = 0, a
    // landing.
    const double f = phase - std::floor(phase);
    v.y += static_cast<float>(height_ * 4 * f * (1 - f));
    access_.Set(snap_ ? Snapped(v) : v);
  }

 private:
  Access access_;
  Vector3 from_, to_;
  double height_;
  int hops_;
  bool snap_;
};

Vector3 Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The rotation that turns +z towards dir with +y kept up as far as it can be.
Quaternion LookRotation(Vector3 dir) {
  // The direction must not have zero length, since it is divided by its magnitude; PathTrack
  // checks this before calling.
  Vector3 f = dir / dir.Magnitude();
  // Up × forward gives the side axis: for +z it is (1, 0, 0). Swapping the operands would mirror
  // the axes.
  Vector3 r = Cross({0, 1, 0}, f);
  if (r.Magnitude() < 1e-6f) r = {1, 0, 0};  // looking straight up or down
  r = r / r.Magnitude();
  Vector3 u = Cross(f, r);
  // The matrix has the side, up and forward axes as its columns.
  const double m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z,
               m21 = u.z, m22 = f.z;
  // Each branch takes the root for a component that is well away from 0 and divides by it to get
  // the others. Facing -z, the trace is -1 and m11 is largest, so s = 4, y = 1 and w = 0: half a
  // turn about y.
  const double trace = m00 + m11 + m22;
  double x, y, z, w;
  if (trace > 0) {
    const double s = 0.5 / std::sqrt(trace + 1);
    w = 0.25 / s, x = (m21 - m12) * s, y = (m02 - m20) * s, z = (m10 - m01) * s;
  } else if (m00 > m11 && m00 > m22) {
    const double s = 2 * std::sqrt(1 + m00 - m11 - m22);
    w = (m21 - m12) / s, x = 0.25 * s, y = (m01 + m10) / s, z = (m02 + m20) / s;
  } else if (m11 > m22) {
    const double s = 2 * std::sqrt(1 + m11 - m00 - m22);
    w = (m02 - m20) / s, x = (m01 + m10) / s, y = 0.25 * s, z = (m12 + m21) / s;
  } else {
    const double s = 2 * std::sqrt(1 + m22 - m00 - m11);
    w = (m10 - m01) / s, x = (m02 + m20) / s, y = (m12 + m21) / s, z = 0.25 * s;
  }
  return {float(x), float(y), float(z), float(w)};
}

// A path sampled into a polyline when it starts, travelled at an even speed.
class PathTrack final : public Track {
 public:
  PathTrack(Handle<Transform> t, std::vector<Vector3> points, PathOptions o)
      : t_(t), points_(std::move(points)), o_(std::move(o)) {}
  bool Alive() const override { return t_.Get() != nullptr; }
  void Begin() override {
    std::vector<Vector3> p;
    p.reserve(points_.size() + 1);
    // The current position becomes path point 0, so the caller's first point is number 1 in
    // onPoint.
    p.push_back(Read());
    p.insert(p.end(), points_.begin(), points_.end());
    // Straight segments need only their start as a sample; curved ones get 1 to 1000.
    const int res = o_.linear ? 1 : std::clamp(o_.resolution, 1, 1000);
    samples_.clear();
    pointAt_.clear();
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      pointAt_.push_back(samples_.size());
      // The curve needs a neighbour on both sides of the segment. At the two ends of the path, the
      // end point stands in for the neighbour that does not exist.
      const Vector3 p0 = p[i ? i - 1 : 0], p1 = p[i], p2 = p[i + 1],
                    p3 = p[std::min(i + 2, p.size() - 1)];
      for (int j = 0; j < res; ++j) {
        // u stops short of 1, because the next segment's first sample is that same point; the last
        // path point is added after the loop.
        const float u = float(j) / float(res);
        if (o_.linear) {
          samples_.push_back(p1);
          continue;
        }
        const float u2 = u * u, u3 = u2 * u;
        // A Catmull-Rom segment: u = 0 gives p1 and u = 1 would give p2, so the curve passes
        // through the path points themselves.
        samples_.push_back((p1 * 2 + (p2 - p0) * u + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * u2 +
                            (p1 * 3 - p0 - p2 * 3 + p3) * u3) *
                           0.5f);
      }
    }
    pointAt_.push_back(samples_.size());
    samples_.push_back(p.back());
    // Distance along the polyline up to each sample. It starts at 0 and never falls, which the
    // binary search in PointAt needs.
    lengths_.assign(samples_.size(), 0);
    for (size_t i = 1; i < samples_.size(); ++i)
      lengths_[i] = lengths_[i - 1] + (samples_[i] - samples_[i - 1]).Magnitude();
    reached_ = -1;
  }
  // The cycle is ignored, so every cycle travels the same path, and overshooting eases stop at its
  // ends.
  void Apply(double e, int64_t) override {
    const double u = std::clamp(e, 0.0, 1.0);
    const Vector3 at = PointAt(u);
    Write(at);
    if (o_.lookAt) {
      // Looks ahead by a hundredth of the path's length. At the end there is nothing ahead, so the
      // last segment's direction is used; if that is too short as well, the rotation is left as it
      // is.
      Vector3 dir = PointAt(std::min(u + 0.01, 1.0)) - at;
      if (dir.Magnitude() < 1e-6f && samples_.size() > 1)
        dir = samples_.back() - samples_[samples_.size() - 2];
      if (dir.Magnitude() > 1e-6f) {
        if (o_.local)
          t_.Raw()->localRotation = LookRotation(dir);
        else
          t_.Raw()->SetRotation(LookRotation(dir));
      }
    }
    // Comes last because a callback may destroy the target, and nothing after it touches the
    // transform.
    if (o_.onPoint) Report(u * lengths_.back());
  }

 private:
  Vector3 Read() const { return o_.local ? t_.Raw()->localPosition : t_.Raw()->position(); }
  void Write(Vector3 v) const {
    if (o_.local)
      t_.Raw()->localPosition = v;
    else
      t_.Raw()->SetPosition(v);
  }
  Vector3 PointAt(double u) const {
    const double d = u * lengths_.back();
    // Finds the first sample strictly beyond d, which also steps over samples at equal distances,
    // such as repeated points. With lengths 0, 2, 6 and d = 3, i is 2 and f = 1/4. At the full
    // length there is none, so the last sample is returned.
    auto it = std::upper_bound(lengths_.begin(), lengths_.end(), d);
    if (it == lengths_.end()) return samples_.back();
    const size_t i = static_cast<size_t>(it - lengths_.begin());  // lengths_[i] > d, i >= 1
    const double span = lengths_[i] - lengths_[i - 1];
    const double f = span > 0 ? (d - lengths_[i - 1]) / span : 1;
    return Blend(samples_[i - 1], samples_[i], f);
  }
  // Reports the points passed since the last step (the one reached last, going back).
  void Report(double d) {
    // Ends up as the last path point at or before d. The small tolerance lets a point count as
    // reached despite rounding.
    int point = 0;
    for (size_t k = 0; k < pointAt_.size(); ++k)
      if (lengths_[pointAt_[k]] <= d + 1e-6) point = static_cast<int>(k);
    if (point == reached_) return;
    // A long step forward from point 1 to point 3 reports 2 and 3; a step back to point 1 reports
    // only 1. The initial -1 makes the first step report the start, point 0.
    const int from = point > reached_ ? reached_ + 1 : point;
    // Stored before the callbacks run, so points are not reported again if one of them ends the
    // loop early.
    reached_ = point;
    for (int k = from; k <= point; ++k) {
      // An exception is logged and goes no further, so the remaining points are still reported.
      try {
        o_.onPoint(k);
      } catch (...) {
        Log::CaughtError("Tween.OnPoint");
      }
      if (!Alive()) return;
    }
  }

  Handle<Transform> t_;
  std::vector<Vector3> points_;
  PathOptions o_;
  std::vector<Vector3> samples_;
  std::vector<double> lengths_;
  std::vector<size_t> pointAt_;  // the sample each path point sits on
  int reached_ = -1;
};

// Code point boundaries of s: offsets of every code point's first byte, then s.size().
std::vector<size_t> Boundaries(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a character and are skipped. "aé" is 61 C3 A9 and gives 0,
  // 1, 3.
  std::vector<size_t> b;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) b.push_back(i);
  b.push_back(s.size());
  return b;
}

// Replaces the old text by the new from the left, a whole code point at a time, so no step cuts
// through a multi-byte character. The cycle has no effect.
class TextTrack final : public Track {
 public:
  TextTrack(FunctionAccess<std::string> a, std::string to) : a_(std::move(a)), to_(std::move(to)) {
    // Must read the member: the parameter has already been moved from.
    toAt_ = Boundaries(to_);
  }
  void Begin() override {
    from_ = a_.Get();
    fromAt_ = Boundaries(from_);
    // Matches no count, so the first Apply after Begin writes the text even when it shows 0
    // characters.
    shown_ = -1;
  }
  void Apply(double e, int64_t) override {
    // The boundary list has one extra entry for the end of the text, hence the - 1. With 5
    // characters, e = 0.5 gives 2.5, rounded to 3.
    const size_t count = toAt_.size() - 1;
    const auto n = static_cast<size_t>(std::lround(std::clamp(e, 0.0, 1.0) * double(count)));
    if (static_cast<long>(n) == shown_) return;  // unchanged: no new text
    shown_ = static_cast<long>(n);
    std::string v = to_.substr(0, toAt_[n]);
    if (n + 1 < fromAt_.size()) v.append(from_, fromAt_[n], std::string::npos);
    a_.Set(std::move(v));
  }

 private:
  FunctionAccess<std::string> a_;
  std::string to_, from_;
  std::vector<size_t> toAt_, fromAt_;
  long shown_ = -1;
};

}  // namespace

TweenId LocalMove(Transform* t, Vector3 to, float d, bool snap) {
  return StartOn(t, LocalPositionAccess{}, to, d, snap);
}
TweenId Move(Transform* t, Vector3 to, float d, bool snap) {
  return StartOn(t, PositionAccess{}, to, d, snap);
}
TweenId LocalMoveAxis(Transform* t, int axis, float to, float d, bool snap) {
  CheckAxis(axis);
  LocalAxisAccess a;
  a.axis = axis;
  return StartOn(t, a, to, d, snap);
}
TweenId MoveAxis(Transform* t, int axis, float to, float d, bool snap) {
  CheckAxis(axis);
  AxisAccess a;
  a.axis = axis;
  return StartOn(t, a, to, d, snap);
}
TweenId Scale(Transform* t, Vector3 to, float d) { return StartOn(t, ScaleAccess{}, to, d); }
// Literal blends the angles as numbers, any other mode turns the short way. From 0 to 270 about y,
// Literal turns 270 degrees forwards, while the quaternion blend turns 90 degrees backwards.
TweenId LocalRotate(Transform* t, Vector3 euler, float d, RotateMode mode) {
  if (mode == RotateMode::Literal) return StartOn(t, LocalEulerAccess{}, euler, d);
  CheckEnd(euler);
  return StartOn(t, LocalRotationAccess{}, Quaternion::Euler(euler), d);
}
TweenId Rotate(Transform* t, Vector3 euler, float d, RotateMode mode) {
  if (mode == RotateMode::Literal) return StartOn(t, EulerAccess{}, euler, d);
  CheckEnd(euler);
  return StartOn(t, RotationAccess{}, Quaternion::Euler(euler), d);
}
TweenId SizeDelta(RectTransform* t, Vector2 to, float d, bool snap) {
  return StartOn(t, SizeAccess{}, to, d, snap);
}
TweenId AnchoredPosition(RectTransform* t, Vector2 to, float d, bool snap) {
  return StartOn(t, AnchoredAccess{}, to, d, snap);
}
TweenId ColorTo(Graphic* g, Color to, float d) { return StartOn(g, GraphicColorAccess{}, to, d); }
TweenId Fade(Graphic* g, float a, float d) { return StartOn(g, GraphicAlphaAccess{}, a, d); }
TweenId ColorTo(SpriteRenderer* r, Color to, float d) {
  return StartOn(r, SpriteColorAccess{}, to, d);
}
TweenId Fade(SpriteRenderer* r, float a, float d) { return StartOn(r, SpriteAlphaAccess{}, a, d); }
TweenId Fade(CanvasGroup* g, float a, float d) { return StartOn(g, GroupAlphaAccess{}, a, d); }
TweenId FontSize(Text* text, int to, float d) { return StartOn(text, FontSizeAccess{}, to, d); }

TweenId Jump(Transform* t, Vector3 to, float height, int hops, float d, bool snap, bool local) {
  if (!t) return {};
  CheckEnd(to);
  CheckEnd(height);
  if (hops < 1) throw std::invalid_argument("a jump makes at least one hop");
  std::unique_ptr<Track> track;
  // The accessor is a template argument, so the two cases build different track types, held
  // through the common base.
  if (local) {
    LocalPositionAccess a;
    a.h = t;
    track = std::make_unique<JumpTrack<LocalPositionAccess>>(a, to, height, hops, snap);
  } else {
    PositionAccess a;
    a.h = t;
    track = std::make_unique<JumpTrack<PositionAccess>>(a, to, height, hops, snap);
  }
  return Tweens::Start(std::move(track), d, Handle<Object>(t));
}

TweenId PathMove(Transform* t, std::vector<Vector3> points, float d, PathOptions options) {
  if (!t) return {};
  if (points.empty()) throw std::invalid_argument("a path needs at least one point");
  // The points are checked before they are moved into the track, since nothing checks them later.
  for (const Vector3& p : points) CheckEnd(p);
  return Tweens::Start(std::make_unique<PathTrack>(t, std::move(points), std::move(options)), d,
                       Handle<Object>(t));
}

template <class T>
TweenId To(std::function<T()> get, std::function<void(T)> set, T to, float d) {
  // Calling an empty std::function throws, so this is refused here, at the caller, and not in the
  // middle of a later step.
  if (!get || !set) throw std::invalid_argument("a tween needs a getter and a setter");
  CheckEnd(to);
  FunctionAccess<T> a{std::move(get), std::move(set)};
  // No object handle is passed, because a getter and setter name no owner.
  return Tweens::Start(std::make_unique<ValueTrack<T, FunctionAccess<T>>>(std::move(a), to, false),
                       d);
}

// The template's body is only in this source file, so other files can link against just the types
// listed here. A new type needs a line here as well as Blend and Finite overloads.
template TweenId To<float>(std::function<float()>, std::function<void(float)>, float, float);
template TweenId To<double>(std::function<double()>, std::function<void(double)>, double, float);
template TweenId To<int>(std::function<int()>, std::function<void(int)>, int, float);
template TweenId To<int64_t>(std::function<int64_t()>, std::function<void(int64_t)>, int64_t,
                             float);
template TweenId To<Vector2>(std::function<Vector2()>, std::function<void(Vector2)>, Vector2,
                             float);
template TweenId To<Vector3>(std::function<Vector3()>, std::function<void(Vector3)>, Vector3,
                             float);
template TweenId To<Vector4>(std::function<Vector4()>, std::function<void(Vector4)>, Vector4,
                             float);
template TweenId To<Quaternion>(std::function<Quaternion()>, std::function<void(Quaternion)>,
                                Quaternion, float);
template TweenId To<Color>(std::function<Color()>, std::function<void(Color)>, Color, float);
template TweenId To<Rect>(std::function<Rect()>, std::function<void(Rect)>, Rect, float);
template TweenId To<RectOffset>(std::function<RectOffset()>, std::function<void(RectOffset)>,
                                RectOffset, float);

// Strings have no Blend or Finite, so they get a track of their own instead of going through To.
TweenId ToText(std::function<std::string()> get, std::function<void(std::string)> set,
               std::string to, float d) {
  if (!get || !set) throw std::invalid_argument("a tween needs a getter and a setter");
  FunctionAccess<std::string> a{std::move(get), std::move(set)};
  return Tweens::Start(std::make_unique<TextTrack>(std::move(a), std::move(to)), d);
}

}  // namespace engine::tween
