/*
 * Poses a skeleton from animation timelines and runs the tracks that decide which animations apply
 * and how strongly. AnimationTracks::Update moves the entries' clocks, gathers the events and ends
 * they passed and then calls the handlers; Apply turns the entries' times into local bone values,
 * slot states and draw order, starting from the setup pose. World transforms are a separate step:
 * ComposeWorld must run after Apply before they show the new pose. Skeletons, entries and pending
 * events hold plain pointers into the asset, which has to outlive them.
 */
#include "engine/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/runtime/Log.h"

namespace engine::skeleton {

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// At alpha 1 it returns to itself, without the rounding that from + (to - from) could add.
float Lerp(float from, float to, float alpha) {
  return alpha >= 1 ? to : from + (to - from) * alpha;
}

// Turns the shorter way round, so a fade between 170° and -170° passes 180°, not 0°.
float LerpAngle(float from, float to, float alpha) {
  if (alpha >= 1) return to;
  float delta = to - from;
  // Whole turns off by a cast (no library call in the frame's hot loop); values stay within
  // the ±1e9 the reader allows, far inside an int's range of turns.
  if (std::fabs(delta) > 180.0f) {
    const float turns = delta * (1.0f / 360.0f);
    // From 170 to -170 delta is -340 and turns about -0.94; the cast of -1.44 gives -1, so delta
    // becomes 20 and halfway lands on 180.
    delta -= 360.0f * float(int(turns + (turns >= 0 ? 0.5f : -0.5f)));
  }
  return from + delta * alpha;
}

// The timeline's values at t (n of them), blended between the two keys around t. Linear and
// stepped keys, the common ones, are read here in the frame's hot loop; Bézier keys ask the
// timeline for their progress.
template <int n>
void Sample(const Timeline& tl, float t, float* out) {
  // The timeline needs at least one key; ApplyAnimation skips empty ones. k ends as the last key
  // at or before t, or 0 before the first.
  const std::vector<float>& times = tl.times;
  size_t k = 0;
  if (t >= times.back()) {
    k = times.size() - 1;
  } else if (t > times.front()) {
    k = size_t(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
  }
  const float* a = &tl.values[k * n];
  // One key is copied unblended from the last key on, up to a key's exact time, and for stepped
  // curves. Without the test on k + 1, b would point past the end of the values.
  if (k + 1 >= times.size() || !(t > times[k]) || tl.curves[k] == CurveKind::Stepped) {
    for (int i = 0; i < n; ++i) out[i] = a[i];
    return;
  }
  float blend;
  if (tl.curves[k] == CurveKind::Linear) {
    const float span = times[k + 1] - times[k];
    blend = span > 0 ? (t - times[k]) / span : 1;
  } else {
    // t lies strictly between two keys here, so KeyAt finds the same k and only its blend is
    // needed.
    tl.KeyAt(t, &blend);
  }
  const float* b = a + n;
  for (int i = 0; i < n; ++i) out[i] = a[i] + (b[i] - a[i]) * blend;
}

// The key at or before t of a switch timeline; -1 before its first key.
int SwitchKey(const Timeline& tl, float t) {
  // With -1, ApplyAnimation leaves the slot or draw order as the setup pose or an earlier track
  // left it.
  if (tl.times.empty() || t < tl.times.front()) return -1;
  auto it = std::upper_bound(tl.times.begin(), tl.times.end(), t);
  return int(it - tl.times.begin()) - 1;
}

}  // namespace

// The setup attachments are looked up once, here, because ResetToSetup copies these pointers each
// time a pose starts over. They must be filled before the first reset.
Skeleton::Skeleton(const SkeletonAsset& data, std::string_view skin) : data_(&data) {
  skin_ = data.FindSkin(skin.empty() ? std::string_view("default") : skin);
  if (!skin_) throw std::invalid_argument("the skeleton has no skin \"" + std::string(skin) + "\"");
  bones_.resize(data.bones.size());
  slots_.resize(data.slots.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    const std::string& name = data.slots[i].attachment;
    setupAttachments_.push_back(name.empty() ? nullptr : AttachmentFor(int(i), name));
  }
  ResetToSetup();
  ComposeWorld();
}

void Skeleton::ResetToSetup() {
  for (size_t i = 0; i < bones_.size(); ++i) {
    const BoneSetup& bd = data_->bones[i];
    Bone& b = bones_[i];
    b.x = bd.x, b.y = bd.y, b.rotation = bd.rotation;
    b.scaleX = bd.scaleX, b.scaleY = bd.scaleY, b.shearX = bd.shearX, b.shearY = bd.shearY;
  }
  drawOrder_.resize(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    const SlotSetup& sd = data_->slots[i];
    slots_[i].color = sd.color;
    slots_[i].attachment = setupAttachments_[i];
    drawOrder_[i] = int(i);
  }
}

// Relies on parents standing before their children in the asset, since p must already hold its
// world values. A root at the origin with rotation 90 and scaleX 2 gets a = 0 and c = 2, so its
// child at x = 3, y = 0 lands at (0, 6).
void Skeleton::ComposeWorld() {
  for (size_t i = 0; i < bones_.size(); ++i) {
    Bone& b = bones_[i];
    const float rx = (b.rotation + b.shearX) * kDegToRad;
    const float ry = (b.rotation + 90 + b.shearY) * kDegToRad;
    const float la = std::cos(rx) * b.scaleX, lb = std::cos(ry) * b.scaleY;
    const float lc = std::sin(rx) * b.scaleX, ld = std::sin(ry) * b.scaleY;
    const int parent = data_->bones[i].parent;
    if (parent < 0) {
      b.a = la, b.b = lb, b.c = lc, b.d = ld, b.worldX = b.x, b.worldY = b.y;
      continue;
    }
    const Bone& p = bones_[size_t(parent)];
    b.a = p.a * la + p.b * lc;
    b.b = p.a * lb + p.b * ld;
    b.c = p.c * la + p.d * lc;
    b.d = p.c * lb + p.d * ld;
    b.worldX = p.a * b.x + p.b * b.y + p.worldX;
    b.worldY = p.c * b.x + p.d * b.y + p.worldY;
  }
}

// The default skin is skins[0]; the comparison saves a second search when it is the one shown.
// Null means that neither skin has the name.
const Attachment* Skeleton::AttachmentFor(int slot, std::string_view name) const {
  if (const Attachment* a = skin_->Find(slot, name)) return a;
  return skin_ == data_->skins[0].get() ? nullptr : data_->skins[0]->Find(slot, name);
}

// Rotation, translation and shear are added to the setup pose and scale is multiplied into it,
// while a colour replaces the slot's. The result is blended from what the skeleton holds now, so
// successive calls layer over each other. Only local bone values change.
void ApplyAnimation(const Animation& anim, Skeleton& skeleton, float t, float alpha, bool switches,
                    const uint8_t* whole) {
  const SkeletonAsset& data = skeleton.data();
  for (size_t i = 0; i < anim.timelines.size(); ++i) {
    const Timeline& tl = anim.timelines[i];
    if (tl.times.empty()) continue;
    const float w = whole && whole[i] ? 1.0f : alpha;
    float v[4];
    switch (tl.kind) {
      case TimelineKind::Rotate: {
        Bone& b = skeleton.bones()[size_t(tl.target)];
        Sample<1>(tl, t, v);
        b.rotation = LerpAngle(b.rotation, data.bones[size_t(tl.target)].rotation + v[0], w);
        break;
      }
      case TimelineKind::Translate: {
        Bone& b = skeleton.bones()[size_t(tl.target)];
        const BoneSetup& s = data.bones[size_t(tl.target)];
        Sample<2>(tl, t, v);
        b.x = Lerp(b.x, s.x + v[0], w);
        b.y = Lerp(b.y, s.y + v[1], w);
        break;
      }
      case TimelineKind::Scale: {
        Bone& b = skeleton.bones()[size_t(tl.target)];
        const BoneSetup& s = data.bones[size_t(tl.target)];
        Sample<2>(tl, t, v);
        b.scaleX = Lerp(b.scaleX, s.scaleX * v[0], w);
        b.scaleY = Lerp(b.scaleY, s.scaleY * v[1], w);
        break;
      }
      case TimelineKind::Shear: {
        Bone& b = skeleton.bones()[size_t(tl.target)];
        const BoneSetup& s = data.bones[size_t(tl.target)];
        Sample<2>(tl, t, v);
        b.shearX = Lerp(b.shearX, s.shearX + v[0], w);
        b.shearY = Lerp(b.shearY, s.shearY + v[1], w);
        break;
      }
      case TimelineKind::Color: {
        Rgba& c = skeleton.slots()[size_t(tl.target)].color;
        Sample<4>(tl, t, v);
        c = {Lerp(c.r, v[0], w), Lerp(c.g, v[1], w), Lerp(c.b, v[2], w), Lerp(c.a, v[3], w)};
        break;
      }
      case TimelineKind::Attachment: {
        // An attachment cannot be half applied, so an entry in a fade takes its switches only
        // while the caller counts it as the stronger side, or where its weight is 1.
        if (!switches && w < 1) break;
        const int k = SwitchKey(tl, t);
        if (k < 0) break;
        const std::string& name = tl.names[size_t(k)];
        skeleton.slots()[size_t(tl.target)].attachment =
            name.empty() ? nullptr : skeleton.AttachmentFor(tl.target, name);
        break;
      }
      case TimelineKind::DrawOrder: {
        if (!switches && w < 1) break;
        const int k = SwitchKey(tl, t);
        if (k < 0) break;
        const std::vector<int>& order = tl.orders[size_t(k)];
        std::vector<int>& out = skeleton.drawOrder();
        // An empty order stands for the setup order. Any other has one entry per slot, which the
        // reader checks, so the copy fits as long as the animation and the skeleton come from the
        // same asset.
        if (order.empty())
          for (size_t i = 0; i < out.size(); ++i) out[i] = int(i);
        else
          std::copy(order.begin(), order.end(), out.begin());
        break;
      }
    }
  }
}

// Zero is allowed and freezes the entry together with its fade, because Step multiplies the time
// for both by this scale.
void TrackPlay::SetTimeScale(float s) {
  if (!std::isfinite(s) || s < 0)
    throw std::invalid_argument("a track's time scale must be a finite number not below 0");
  timeScale_ = s;
}

// playedTime keeps growing past the end; only this view of it is wrapped or held. With a duration
// of 2 and 5 seconds played, a loop reads 1 and a one-shot 2. A zero duration returns early,
// before fmod could give NaN.
float TrackPlay::AnimationTime() const {
  const double d = animation ? animation->duration : 0;
  if (d <= 0) return 0;
  if (loop) return float(std::fmod(playedTime, d));
  return float(std::min(playedTime, d));
}

// The object's address marks the empty entry, not its name, so EmptyAnimation has to return the
// same object each time.
bool TrackPlay::IsEmpty() const { return animation == &AnimationTracks::EmptyAnimation(); }

const Animation& AnimationTracks::EmptyAnimation() {
  static const Animation empty = [] {
    Animation a;
    a.name = "<empty>";
    return a;
  }();
  return empty;
}

static void CheckTrack(int track) {
  if (track < 0 || track >= AnimationTracks::kMaxTracks)
    throw std::invalid_argument("track " + std::to_string(track) + ": tracks run from 0 to " +
                                std::to_string(AnimationTracks::kMaxTracks - 1));
}

// A fade needs both an old entry and a mix above 0; otherwise the old entry is replaced at once.
// An entry being faded out lives on inside the new one, where Step moves its time but reports none
// of its events or its end.
std::shared_ptr<TrackPlay> AnimationTracks::Start(int track, const Animation& anim, bool loop,
                                                  float mix) {
  CheckTrack(track);
  if (size_t(track) >= tracks_.size()) tracks_.resize(size_t(track) + 1);
  auto e = std::make_shared<TrackPlay>();
  e->animation = &anim;
  e->track = track;
  e->loop = loop;
  e->fadeSeconds = mix;
  if (auto& old = tracks_[size_t(track)]; old && mix > 0) {
    // One cross-fade at a time: an entry still fading in is faded from where it stands.
    old->fadingFrom.reset();
    e->fadingFrom = old;
    // The flags follow the order of the old animation's timelines, because ApplyAnimation reads
    // them by that index.
    e->keyedByBoth.reserve(old->animation->timelines.size());
    for (const Timeline& tl : old->animation->timelines)
      e->keyedByBoth.push_back(anim.Keys(tl.kind, tl.target) ? 1 : 0);
  }
  tracks_[size_t(track)] = e;
  return e;
}

std::shared_ptr<TrackPlay> AnimationTracks::Play(int track, const Animation& anim, bool loop) {
  CheckTrack(track);
  const TrackPlay* cur = Current(track);
  // A track with no entry gives 0, so its first animation starts at full weight.
  const float mix = cur && data_ ? data_->CrossFadeSeconds(cur->animation, &anim) : 0;
  return Start(track, anim, loop, mix);
}

std::shared_ptr<TrackPlay> AnimationTracks::PlayEmpty(int track, float fadeSeconds) {
  if (!std::isfinite(fadeSeconds) || fadeSeconds < 0)
    throw std::invalid_argument("a mix duration must be a finite number not below 0");
  return Start(track, EmptyAnimation(), false, fadeSeconds);
}

void AnimationTracks::Clear(int track) {
  if (track >= 0 && size_t(track) < tracks_.size()) tracks_[size_t(track)].reset();
}

void AnimationTracks::ClearAll() { tracks_.clear(); }

TrackPlay* AnimationTracks::Current(int track) const {
  if (track < 0 || size_t(track) >= tracks_.size()) return nullptr;
  return tracks_[size_t(track)].get();
}

void AnimationTracks::Step(TrackPlay& e, float dt, std::vector<Pending>& out,
                           const std::shared_ptr<TrackPlay>& self) {
  const float delta = dt * e.timeScale_;
  // The old entry runs at its own time scale, but the fade follows the new entry's: at scale 2, a
  // fade of 0.4 seconds is over in 0.2.
  if (e.fadingFrom) {
    e.fadingFrom->playedTime += double(dt) * e.fadingFrom->timeScale_;
    e.fadeTime += delta;
    if (e.fadeTime >= e.fadeSeconds) e.fadingFrom.reset();
  }
  const double before = e.playedTime;
  const bool fresh = !e.started_;
  e.started_ = true;
  e.playedTime += delta;
  const double after = e.playedTime;
  const double d = e.animation->duration;
  if (e.IsEmpty() || d <= 0) {
    // Nothing to play: the entry ends when its fade does (at once for a zero-length one).
    const double end = e.IsEmpty() ? e.fadeSeconds : 0;
    if (!e.completed_ && after >= end) {
      e.completed_ = true;
      out.push_back({self, nullptr});
    }
    return;
  }
  // Reports the events from lo to hi, hi included. lo itself is left out unless inclusive, since
  // the previous step ended there and has already reported it.
  auto fire = [&](double lo, double hi, bool inclusive) {
    for (const EventKey& k : e.animation->events)
      if ((inclusive ? k.time >= lo : k.time > lo) && k.time <= hi)
        out.push_back({self, &data_->events[size_t(k.event)]});
  };
  if (!e.loop) {
    fire(before, std::min(after, d), fresh);
    if (!e.completed_ && after >= d) {
      e.completed_ = true;
      out.push_back({self, nullptr});
    }
    return;
  }
  // With a duration of 1 and time going from 0.9 to 2.2, c runs from 0 to 2. The windows are 0.9
  // to 1, 0 to 1 and 0 to 0.2, with a completion after each of the first two.
  const int64_t c1 = int64_t(std::floor(after / d));
  int64_t c0 = int64_t(std::floor(before / d));
  bool first = true;
  // Older cycles lose both their events and their completions. first turns false because the
  // earliest cycle kept is run from its start, not from before.
  if (c1 - c0 > kMaxCyclesPerStep) {
    c0 = c1 - kMaxCyclesPerStep;
    first = false;
  }
  for (int64_t c = c0; c <= c1; ++c) {
    const double lo = first ? before - double(c) * d : 0;
    const double hi = c == c1 ? after - double(c) * d : d;
    fire(lo, hi, !first || fresh);
    first = false;
    if (c < c1) out.push_back({self, nullptr});
  }
}

void AnimationTracks::Update(float dt) {
  // A bad dt counts as 0, but the step still runs, so a fresh entry fires its events at time 0.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  // The buffer is moved to a local and handed back at the end to keep its capacity. A handler that
  // calls Update therefore works on another list than the one being walked here.
  std::vector<Pending> pending = std::move(pending_);
  pending.clear();
  for (size_t i = 0; i < tracks_.size(); ++i)
    if (std::shared_ptr<TrackPlay> e = tracks_[i]) Step(*e, dt, pending, e);
  // Handlers may set, clear or add anything; what they add during this dispatch waits for the
  // next event.
  const size_t count = handlers_.size();
  std::vector<std::shared_ptr<Handler>> handlers(handlers_.begin(),
                                                 handlers_.begin() + long(count));
  for (const Pending& p : pending)
    for (const auto& h : handlers) {
      if (h->id == 0) continue;  // removed by an earlier handler
      // One failing handler is logged; the others and the state go on.
      try {
        if (!p.event && h->complete) h->complete(*p.entry);
        if (p.event && h->event) h->event(*p.entry, *p.event);
      } catch (...) {
        Log::CaughtError(p.event ? "SkeletonPlayer.event" : "SkeletonPlayer.complete");
      }
    }
  // An empty entry that has faded out leaves its track.
  for (auto& t : tracks_)
    if (t && t->IsEmpty() && t->completed_ && !t->fadingFrom) t.reset();
  pending.clear();
  pending_ = std::move(pending);
}

void AnimationTracks::Apply(Skeleton& skeleton) const {
  skeleton.ResetToSetup();
  for (const auto& e : tracks_) {
    if (!e) continue;
    if (const TrackPlay* from = e->fadingFrom.get()) {
      // Suppose the setup rotation is 0, the old animation gives 10, the new one 30 and m is 0.25.
      // The flag applies the old value whole, and blending the new one over it gives 15. Weighting
      // the old one by 0.75 first would give 7.5 and then 13.125, a sag towards the setup pose.
      const float m = e->fadeSeconds > 0 ? std::min(1.0f, e->fadeTime / e->fadeSeconds) : 1.0f;
      ApplyAnimation(*from->animation, skeleton, from->AnimationTime(), 1 - m, m < 0.5f,
                     e->keyedByBoth.data());
      ApplyAnimation(*e->animation, skeleton, e->AnimationTime(), m, m >= 0.5f);
    } else {
      ApplyAnimation(*e->animation, skeleton, e->AnimationTime(), 1, true);
    }
  }
}

int AnimationTracks::AddCompleteHandler(CompleteHandler h) {
  handlers_.push_back(std::make_shared<Handler>(Handler{nextId_, std::move(h), nullptr}));
  return nextId_++;
}

int AnimationTracks::AddEventHandler(EventHandler h) {
  handlers_.push_back(std::make_shared<Handler>(Handler{nextId_, nullptr, std::move(h)}));
  return nextId_++;
}

void AnimationTracks::RemoveHandler(int id) {
  for (size_t i = 0; i < handlers_.size(); ++i)
    if (handlers_[i]->id == id) {
      // Update walks a copy of the list that shares these records, so erasing alone would not stop
      // a call later in the same dispatch. Real ids start at 1, which leaves 0 free as the mark.
      handlers_[i]->id = 0;
      handlers_.erase(handlers_.begin() + long(i));
      return;
    }
}

}  // namespace engine::skeleton
