/*
 * Reads a skeleton from JSON into a SkeletonAsset and answers the lookups that posing and playback
 * make on it. Parse builds a rapidjson document and hands it to ReadDoc, whose methods check and
 * copy one section each and stop at the first failure. A failure carries a JSON pointer, which
 * OffsetOf turns into an offset by streaming the text again, and LineColumn turns that into a line
 * and column. Names become indices or are checked while reading, so playback can use them
 * directly. Sprites are attached later, through BindSprite and ResolveSprites.
 */
#include "engine/skeleton/SkeletonAsset.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/AssetBundle.h"

namespace engine::skeleton {

namespace {

using JValue = rapidjson::Value;

// The offset of the value a JSON pointer ("/bones/3/parent") names: for a member, where its key
// starts; for an element, where the reader was when it began. Found by a second, streaming
// read, run only for a failure, so the reading of good files keeps no positions.
struct PointerFinder {
  // One open object or array on the way down. For an array, index is the element being read or
  // next to be read; for an object, key is the last key met. Joined, the frames spell the current
  // pointer.
  struct Frame {
    bool array;
    size_t index;
    std::string key;
  };
  const std::string& target;
  rapidjson::StringStream& stream;
  const char* begin;
  std::vector<Frame> stack;
  size_t found = 0;
  bool done = false;

  // Names are joined as they stand, without the ~ escapes of standard JSON pointers, because
  // ReadDoc builds its paths the same way and the two strings must compare equal. The parent of
  // the third bone gives "/bones/2/parent".
  std::string Path() const {
    std::string p;
    for (const Frame& f : stack) p += "/" + (f.array ? std::to_string(f.index) : f.key);
    return p;
  }
  // Called before a nested container's frame is pushed and before the index moves on, so that
  // Path() names this very element. Members of an object are matched in Key instead, hence the
  // early return when the innermost frame is not an array.
  void Element() {
    if (done || stack.empty() || !stack.back().array) return;
    if (Path() == target) {
      found = stream.Tell();
      done = true;
    }
  }
  // The scalar callbacks below all come through here. Returning true tells the reader to go on,
  // which it does even after the target is found; done keeps the first match.
  bool Value() {
    Element();
    if (!stack.empty() && stack.back().array) ++stack.back().index;
    return true;
  }
  bool Null() { return Value(); }
  bool Bool(bool) { return Value(); }
  bool Int(int) { return Value(); }
  bool Uint(unsigned) { return Value(); }
  bool Int64(int64_t) { return Value(); }
  bool Uint64(uint64_t) { return Value(); }
  bool Double(double) { return Value(); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return Value(); }
  bool String(const char*, rapidjson::SizeType, bool) { return Value(); }
  bool StartObject() {
    Element();
    stack.push_back({false, 0, {}});
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    stack.back().key.assign(s, n);
    if (!done && Path() == target) {
      // The reader hands a key over before its own stream moves past it: this is the quote
      // that opens it.
      found = stream.Tell();
      done = true;
    }
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() {
    Element();
    stack.push_back({true, 0, {}});
    return true;
  }
  bool EndArray(rapidjson::SizeType) { return Close(); }
  // A container that sits in an array was one of its elements, so the parent's index moves on
  // here, as Value() does for a scalar.
  bool Close() {
    stack.pop_back();
    if (!stack.empty() && stack.back().array) ++stack.back().index;
    return true;
  }
};

void LineColumn(std::string_view text, size_t offset, int* line, int* column) {
  *line = 1;
  *column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++*line;
      *column = 1;
    } else {
      ++*column;
    }
  }
}

size_t OffsetOf(std::string_view text, const std::string& pointer) {
  if (pointer.empty()) return 0;
  std::string copy(text);
  rapidjson::StringStream stream(copy.c_str());
  PointerFinder finder{pointer, stream, copy.c_str(), {}, 0, false};
  rapidjson::Reader reader;
  reader.Parse<rapidjson::kParseIterativeFlag>(stream, finder);
  return finder.found;
}

// Reads the document into the data; the first failure stops it with its place and reason.
struct ReadDoc {
  // Filled while the sections are read, so after a failure it holds part of a skeleton, which
  // Parse drops.
  SkeletonAsset& d;
  std::string error;
  std::string at;  // JSON pointer of the failing value
  // Runs over the timeline keys and event keys of all animations, because kMaxKeys limits the file
  // and not one timeline.
  size_t keys = 0;

  // Returns false so that a check can record its failure and leave in one statement, and callers
  // can pass the false straight up.
  bool Fail(std::string where, std::string what) {
    at = std::move(where);
    error = std::move(what);
    return false;
  }

  // An absent member is no failure: *out keeps what the caller put there, so the defaults live in
  // the structs and locals passed in. A member that is present must be a number; null fails. p is
  // the pointer of obj, not of the member.
  bool Num(const JValue& obj, const char* name, float* out, const std::string& p) {
    auto it = obj.FindMember(name);
    if (it == obj.MemberEnd()) return true;
    if (!it->value.IsNumber()) return Fail(p + "/" + name, std::string(name) + ": a number");
    double v = it->value.GetDouble();
    if (!std::isfinite(v) || std::fabs(v) > 1e9)
      return Fail(p + "/" + name, std::string(name) + ": a finite number within ±1e9");
    *out = float(v);
    return true;
  }
  // Unlike in Num, null is accepted for an optional member and leaves the default in place. A
  // missing required member has no place of its own in the text, so that failure points at the
  // object that lacks it.
  bool Str(const JValue& obj, const char* name, std::string* out, const std::string& p,
           bool required) {
    auto it = obj.FindMember(name);
    if (it == obj.MemberEnd()) {
      if (required) return Fail(p, std::string("\"") + name + "\" is missing");
      return true;
    }
    if (it->value.IsNull() && !required) return true;
    if (!it->value.IsString()) return Fail(p + "/" + name, std::string(name) + ": a string");
    out->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
  }
  // The channels pass through a local array, so *out changes only when all four are good. The
  // range test is negated as a whole, which makes a NaN fail as well.
  bool Color(const JValue& obj, const char* name, Rgba* out, const std::string& p) {
    auto it = obj.FindMember(name);
    if (it == obj.MemberEnd()) return true;
    const JValue& v = it->value;
    if (!v.IsArray() || v.Size() != 4)
      return Fail(p + "/" + name, std::string(name) + ": four numbers r, g, b, a in 0..1");
    float c[4];
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
      if (!v[i].IsNumber() || !(v[i].GetDouble() >= 0 && v[i].GetDouble() <= 1))
        return Fail(p + "/" + name + "/" + std::to_string(i), "a colour channel in 0..1");
      c[i] = float(v[i].GetDouble());
    }
    *out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  static bool IsObject(const JValue& doc, const char* name) {
    auto it = doc.FindMember(name);
    return it != doc.MemberEnd() && it->value.IsObject();
  }

  // Reads the bones in file order, turns parent names into file indices, then copies the bones to
  // d.bones so that a parent's index is lower than its children's. Skeleton::ComposeWorld depends
  // on that order, because it works in a single pass.
  bool Bones(const JValue& arr) {
    if (!arr.IsArray()) return Fail("/bones", "bones: a list of bones");
    if (arr.Size() == 0) return Fail("/bones", "bones: a skeleton has at least one bone");
    if (arr.Size() > SkeletonAsset::kMaxBones)
      return Fail("/bones", "bones: " + std::to_string(arr.Size()) + " bones, more than the " +
                                std::to_string(SkeletonAsset::kMaxBones) + " a skeleton may have");
    std::vector<BoneSetup> read;
    std::vector<std::string> parents;
    for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
      const std::string p = "/bones/" + std::to_string(i);
      const JValue& b = arr[i];
      if (!b.IsObject()) return Fail(p, "a bone is an object");
      BoneSetup bone;
      std::string parent;
      if (!Str(b, "name", &bone.name, p, true) || !Str(b, "parent", &parent, p, false) ||
          !Num(b, "length", &bone.length, p) || !Num(b, "x", &bone.x, p) ||
          !Num(b, "y", &bone.y, p) || !Num(b, "rotation", &bone.rotation, p) ||
          !Num(b, "scaleX", &bone.scaleX, p) || !Num(b, "scaleY", &bone.scaleY, p) ||
          !Num(b, "shearX", &bone.shearX, p) || !Num(b, "shearY", &bone.shearY, p))
        return false;
      for (const BoneSetup& o : read)
        if (o.name == bone.name) return Fail(p + "/name", "two bones named \"" + bone.name + "\"");
      read.push_back(std::move(bone));
      parents.push_back(std::move(parent));
    }
    // Parents may come after their children in the file; the data keeps parents first. A
    // bone is placed once its parent is: what is left unplaced hangs in a cycle.
    const size_t n = read.size();
    // parentOf holds file indices, while placedAt maps a file index to an index in d.bones. -1
    // means a root in the first and not placed yet in the second. The two numberings differ as
    // soon as a child stands before its parent.
    std::vector<int> parentOf(n, -1), placedAt(n, -1);
    for (size_t i = 0; i < n; ++i) {
      // An absent, null or empty parent makes the bone a root, and there may be several.
      if (parents[i].empty()) continue;
      auto it = std::find_if(read.begin(), read.end(),
                             [&](const BoneSetup& b) { return b.name == parents[i]; });
      if (it == read.end())
        return Fail("/bones/" + std::to_string(i) + "/parent",
                    "bone \"" + read[i].name + "\": no bone named \"" + parents[i] + "\"");
      parentOf[i] = int(it - read.begin());
    }
    size_t roots = 0;
    for (size_t i = 0; i < n; ++i) roots += parentOf[i] < 0;
    if (roots == 0) {
      return Fail("/bones/0/parent", "bones: every bone has a parent, so they form a cycle");
    }
    // Each pass places the bones whose parent already has a place. If the file lists hand, arm and
    // root, each the child of the next, pass 0 puts root at 0, pass 1 arm at 1 and pass 2 hand at
    // 2. Without a cycle each pass places at least one bone, so n passes are enough; with one, the
    // limit on pass ends the loop.
    for (size_t placed = 0, pass = 0; placed < n && pass <= n; ++pass) {
      for (size_t i = 0; i < n; ++i) {
        if (placedAt[i] >= 0 || (parentOf[i] >= 0 && placedAt[size_t(parentOf[i])] < 0)) continue;
        placedAt[i] = int(d.bones.size());
        BoneSetup b = read[i];
        // The stored parent is an index into d.bones, so the file index is translated through
        // placedAt.
        b.parent = parentOf[i] < 0 ? -1 : placedAt[size_t(parentOf[i])];
        d.bones.push_back(std::move(b));
        ++placed;
      }
    }
    for (size_t i = 0; i < n; ++i)
      if (placedAt[i] < 0)
        return Fail("/bones/" + std::to_string(i) + "/parent",
                    "bone \"" + read[i].name + "\": its parents lead back to it (a cycle)");
    return true;
  }

  // Needs d.bones complete, since the bone's name becomes an index here. The attachment name is
  // only stored: the skins are not read yet, and Skins checks it once they are.
  bool Slots(const JValue& arr) {
    if (!arr.IsArray()) return Fail("/slots", "slots: a list of slots");
    if (arr.Size() > SkeletonAsset::kMaxSlots)
      return Fail("/slots", "slots: " + std::to_string(arr.Size()) + " slots, more than the " +
                                std::to_string(SkeletonAsset::kMaxSlots) + " a skeleton may have");
    for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
      const std::string p = "/slots/" + std::to_string(i);
      const JValue& s = arr[i];
      if (!s.IsObject()) return Fail(p, "a slot is an object");
      SlotSetup slot;
      std::string bone;
      if (!Str(s, "name", &slot.name, p, true) || !Str(s, "bone", &bone, p, true) ||
          !Color(s, "color", &slot.color, p) || !Str(s, "attachment", &slot.attachment, p, false))
        return false;
      slot.bone = d.FindBone(bone);
      if (slot.bone < 0)
        return Fail(p + "/bone", "slot \"" + slot.name + "\": no bone named \"" + bone + "\"");
      if (d.FindSlot(slot.name) >= 0)
        return Fail(p + "/name", "two slots named \"" + slot.name + "\"");
      d.slots.push_back(std::move(slot));
    }
    return true;
  }

  // The caller sets out.name first, because the sprite's name falls back to it. total is shared by
  // all skins, so the limit holds for the whole file. A region's size and placement, or a mesh's
  // lists, are read only for that type.
  bool ReadAttachment(const JValue& a, const std::string& p, Attachment& out, size_t* total) {
    if (!a.IsObject()) return Fail(p, "an attachment is an object");
    if (++*total > SkeletonAsset::kMaxAttachments)
      return Fail(p, "more than " + std::to_string(SkeletonAsset::kMaxAttachments) +
                         " attachments in one file");
    std::string type = "region";
    if (!Str(a, "type", &type, p, false)) return false;
    out.sprite = out.name;
    if (!Str(a, "sprite", &out.sprite, p, false) || !Color(a, "color", &out.color, p)) return false;
    if (type == "region") {
      out.kind = AttachmentKind::Region;
      return Num(a, "x", &out.x, p) && Num(a, "y", &out.y, p) &&
             Num(a, "rotation", &out.rotation, p) && Num(a, "scaleX", &out.scaleX, p) &&
             Num(a, "scaleY", &out.scaleY, p) && Num(a, "width", &out.width, p) &&
             Num(a, "height", &out.height, p);
    }
    if (type != "mesh")
      return Fail(p + "/type", "type: \"region\" or \"mesh\", not \"" + type + "\"");
    out.kind = AttachmentKind::Mesh;
    // Serves both vertices and uvs, which are flat lists of x, y pairs: four vertices take eight
    // numbers, and an odd length fails.
    auto list = [&](const char* name, std::vector<float>& dst) {
      auto it = a.FindMember(name);
      if (it == a.MemberEnd()) return Fail(p, std::string("a mesh needs \"") + name + "\"");
      const JValue& v = it->value;
      if (!v.IsArray() || v.Size() % 2 != 0 || v.Size() > 2 * SkeletonAsset::kMaxMeshVertices)
        return Fail(p + "/" + name, std::string(name) + ": x, y pairs, at most " +
                                        std::to_string(SkeletonAsset::kMaxMeshVertices));
      for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
        if (!v[i].IsNumber() || !std::isfinite(v[i].GetDouble()) ||
            std::fabs(v[i].GetDouble()) > 1e9)
          return Fail(p + "/" + name + "/" + std::to_string(i), "a finite number");
        dst.push_back(float(v[i].GetDouble()));
      }
      return true;
    };
    if (!list("vertices", out.vertices) || !list("uvs", out.uvs)) return false;
    if (out.uvs.size() != out.vertices.size())
      return Fail(p + "/uvs", "uvs: one pair for every vertex");
    auto tri = a.FindMember("triangles");
    if (tri == a.MemberEnd()) return Fail(p, "a mesh needs \"triangles\"");
    const JValue& t = tri->value;
    if (!t.IsArray() || t.Size() % 3 != 0 || t.Size() > 6 * SkeletonAsset::kMaxMeshVertices)
      return Fail(p + "/triangles", "triangles: vertex indices, three per triangle");
    // Two floats make one vertex, so eight floats allow the indices 0 to 3. A mesh with no
    // vertices passes only with an empty triangle list.
    const size_t count = out.vertices.size() / 2;
    for (rapidjson::SizeType i = 0; i < t.Size(); ++i) {
      if (!t[i].IsUint() || t[i].GetUint() >= count)
        return Fail(p + "/triangles/" + std::to_string(i),
                    "an index of one of the mesh's vertices");
      // Each index is below the vertex count, so the cast drops nothing as long as
      // kMaxMeshVertices stays within what 16 bits can index.
      out.triangles.push_back(uint16_t(t[i].GetUint()));
    }
    return true;
  }

  // Expects the empty default skin that Document puts at index 0. A "default" member fills that
  // one wherever it stands in the file, and other skins are appended after it, which keeps
  // skins[0] the fallback that Skeleton::AttachmentFor uses.
  bool Skins(const JValue& obj) {
    if (!obj.IsObject()) return Fail("/skins", "skins: an object of skins by name");
    size_t total = 0;
    for (auto s = obj.MemberBegin(); s != obj.MemberEnd(); ++s) {
      std::string skinName(s->name.GetString(), s->name.GetStringLength());
      const std::string p = "/skins/" + skinName;
      if (!s->value.IsObject()) return Fail(p, "a skin is an object of slots");
      Skin* skin = nullptr;
      if (skinName == "default") {
        skin = d.skins[0].get();
      } else {
        d.skins.push_back(std::make_unique<Skin>());
        skin = d.skins.back().get();
        skin->name = skinName;
      }
      for (auto sl = s->value.MemberBegin(); sl != s->value.MemberEnd(); ++sl) {
        std::string slotName(sl->name.GetString(), sl->name.GetStringLength());
        const std::string sp = p + "/" + slotName;
        int slot = d.FindSlot(slotName);
        if (slot < 0)
          return Fail(sp, "skin \"" + skinName + "\": no slot named \"" + slotName + "\"");
        if (!sl->value.IsObject()) return Fail(sp, "a skin's slot is an object of attachments");
        for (auto at = sl->value.MemberBegin(); at != sl->value.MemberEnd(); ++at) {
          auto a = std::make_unique<Attachment>();
          a->name.assign(at->name.GetString(), at->name.GetStringLength());
          if (!ReadAttachment(at->value, sp + "/" + a->name, *a, &total)) return false;
          skin->entries.push_back({slot, std::move(a)});
        }
      }
    }
    // Every slot's setup attachment is in the default skin, or the setup pose draws nothing.
    for (size_t i = 0; i < d.slots.size(); ++i) {
      const SlotSetup& s = d.slots[i];
      if (!s.attachment.empty() && !d.skins[0]->Find(int(i), s.attachment))
        return Fail(
            "/slots/" + std::to_string(i) + "/attachment",
            "slot \"" + s.name + "\": the default skin has no attachment \"" + s.attachment + "\"");
    }
    return true;
  }

  // Looks through every skin, because a key may name an attachment that only some skins have. If
  // the skin shown and the default both lack it, Skeleton::AttachmentFor gives null during
  // playback and the slot shows nothing.
  bool HasAttachment(int slot, const std::string& name) const {
    for (const auto& skin : d.skins)
      if (skin->Find(slot, name)) return true;
    return false;
  }

  bool Events(const JValue& obj) {
    if (!obj.IsObject()) return Fail("/events", "events: an object of events by name");
    for (auto e = obj.MemberBegin(); e != obj.MemberEnd(); ++e) {
      EventDef ev;
      ev.name.assign(e->name.GetString(), e->name.GetStringLength());
      const std::string p = "/events/" + ev.name;
      if (!e->value.IsObject()) return Fail(p, "an event is an object");
      float i = 0;
      if (!Num(e->value, "int", &i, p) || !Num(e->value, "float", &ev.floatValue, p) ||
          !Str(e->value, "string", &ev.stringValue, p, false))
        return false;
      ev.intValue = int(i);
      d.events.push_back(std::move(ev));
    }
    return true;
  }

  // Keys of one timeline: each {"time": t, ...values, "curve": "linear" | "stepped" | [4]}.
  bool Keys(const JValue& arr, const std::string& p, Timeline& tl, Animation& anim) {
    if (!arr.IsArray()) return Fail(p, "a timeline is a list of keys");
    keys += arr.Size();
    if (keys > SkeletonAsset::kMaxKeys)
      return Fail(p, "more than " + std::to_string(SkeletonAsset::kMaxKeys) + " keys in one file");
    for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
      const std::string kp = p + "/" + std::to_string(i);
      const JValue& k = arr[i];
      if (!k.IsObject()) return Fail(kp, "a key is an object");
      float time = 0;
      if (!Num(k, "time", &time, kp)) return false;
      if (time < 0) return Fail(kp + "/time", "time: not below 0");
      // The searches with upper_bound need this order. Equal times are allowed and make a jump:
      // with keys at 0, 1, 1 and 2, a read at exactly 1 takes the third key, while just before 1
      // the blend still nears the second.
      if (!tl.times.empty() && time < tl.times.back())
        return Fail(kp + "/time", "time: keys run in time order");
      tl.times.push_back(time);
      anim.duration = std::max(anim.duration, time);
      switch (tl.kind) {
        case TimelineKind::Rotate: {
          float v = 0;
          if (!Num(k, "value", &v, kp)) return false;
          tl.values.push_back(v);
          break;
        }
        case TimelineKind::Translate:
        case TimelineKind::Scale:
        case TimelineKind::Shear: {
          // The defaults are the values that leave the setup pose as it is, since ApplyAnimation
          // multiplies a scale but adds a translation or shear. A scale key with only x = 2 is
          // stored as 2, 1.
          float base = tl.kind == TimelineKind::Scale ? 1.0f : 0.0f, x = base, y = base;
          if (!Num(k, "x", &x, kp) || !Num(k, "y", &y, kp)) return false;
          tl.values.push_back(x);
          tl.values.push_back(y);
          break;
        }
        case TimelineKind::Color: {
          Rgba c;
          if (!Color(k, "color", &c, kp)) return false;
          tl.values.insert(tl.values.end(), {c.r, c.g, c.b, c.a});
          break;
        }
        case TimelineKind::Attachment: {
          std::string name;
          if (!Str(k, "name", &name, kp, false)) return false;
          // An empty name is a valid key that takes the slot's attachment away, so it is not
          // looked up.
          if (!name.empty() && !HasAttachment(tl.target, name))
            return Fail(kp + "/name", "slot \"" + d.slots[size_t(tl.target)].name +
                                          "\": no skin has an attachment \"" + name + "\"");
          tl.names.push_back(std::move(name));
          break;
        }
        case TimelineKind::DrawOrder: {
          // Left empty when the key has no order, which ApplyAnimation reads as the setup order. A
          // given list must be as long as the slot list and repeat nothing, so it is a full
          // permutation of the slots.
          std::vector<int> order;
          auto it = k.FindMember("order");
          if (it != k.MemberEnd()) {
            const JValue& o = it->value;
            if (!o.IsArray() || o.Size() != d.slots.size())
              return Fail(kp + "/order", "order: every slot's name once, in drawing order");
            std::vector<bool> seen(d.slots.size(), false);
            for (rapidjson::SizeType j = 0; j < o.Size(); ++j) {
              int s = o[j].IsString() ? d.FindSlot(o[j].GetString()) : -1;
              if (s < 0 || seen[size_t(s)])
                return Fail(kp + "/order/" + std::to_string(j), "a slot's name, each slot once");
              seen[size_t(s)] = true;
              order.push_back(s);
            }
          }
          tl.orders.push_back(std::move(order));
          break;
        }
      }
      // A curve shapes the stretch from its own key to the next. The default control points trace
      // a straight line; they are pushed for linear and stepped keys too, to keep beziers in step
      // with the key index.
      CurveKind curve = CurveKind::Linear;
      std::array<float, 4> bez = {0, 0, 1, 1};
      if (auto c = k.FindMember("curve"); c != k.MemberEnd()) {
        if (c->value.IsString() && std::string_view(c->value.GetString()) == "stepped") {
          curve = CurveKind::Stepped;
        } else if (c->value.IsString() && std::string_view(c->value.GetString()) == "linear") {
        } else if (c->value.IsArray() && c->value.Size() == 4) {
          curve = CurveKind::Bezier;
          for (rapidjson::SizeType j = 0; j < 4; ++j) {
            const JValue& n = c->value[j];
            if (!n.IsNumber() || !std::isfinite(n.GetDouble()) || std::fabs(n.GetDouble()) > 1e3)
              return Fail(kp + "/curve/" + std::to_string(j), "a finite number");
            bez[j] = float(n.GetDouble());
          }
          // The bisection in Timeline::KeyAt needs x to rise along the curve, which holds while x1
          // and x2 lie in this range. y1 and y2 have only the ±1000 limit, so a blend may go below
          // 0 or above 1 and overshoot the keys.
          if (bez[0] < 0 || bez[0] > 1 || bez[2] < 0 || bez[2] > 1)
            return Fail(kp + "/curve", "curve: x1 and x2 lie within 0 and 1");
        } else {
          return Fail(kp + "/curve", "curve: \"linear\", \"stepped\" or [x1, y1, x2, y2]");
        }
      }
      tl.curves.push_back(curve);
      tl.beziers.push_back(bez);
    }
    return true;
  }

  // Each animation is built on its own and joins d.animations once it has passed every check. Its
  // duration grows with the latest timeline or event key first, and only then is compared with the
  // one the file gives.
  bool Animations(const JValue& obj) {
    if (!obj.IsObject()) return Fail("/animations", "animations: an object of animations by name");
    if (obj.MemberCount() > SkeletonAsset::kMaxAnimations)
      return Fail("/animations",
                  "more than " + std::to_string(SkeletonAsset::kMaxAnimations) + " animations");
    for (auto a = obj.MemberBegin(); a != obj.MemberEnd(); ++a) {
      auto anim = std::make_unique<Animation>();
      anim->name.assign(a->name.GetString(), a->name.GetStringLength());
      const std::string p = "/animations/" + anim->name;
      if (!a->value.IsObject()) return Fail(p, "an animation is an object");
      const JValue& av = a->value;
      if (auto bones = av.FindMember("bones"); bones != av.MemberEnd()) {
        if (!bones->value.IsObject()) return Fail(p + "/bones", "bones: timelines by bone name");
        for (auto b = bones->value.MemberBegin(); b != bones->value.MemberEnd(); ++b) {
          std::string name(b->name.GetString(), b->name.GetStringLength());
          const std::string bp = p + "/bones/" + name;
          int bone = d.FindBone(name);
          if (bone < 0)
            return Fail(bp, "animation \"" + anim->name + "\": no bone named \"" + name + "\"");
          if (!b->value.IsObject()) return Fail(bp, "a bone's timelines are an object");
          for (auto t = b->value.MemberBegin(); t != b->value.MemberEnd(); ++t) {
            std::string_view kind(t->name.GetString(), t->name.GetStringLength());
            Timeline tl;
            tl.target = bone;
            if (kind == "rotate")
              tl.kind = TimelineKind::Rotate;
            else if (kind == "translate")
              tl.kind = TimelineKind::Translate;
            else if (kind == "scale")
              tl.kind = TimelineKind::Scale;
            else if (kind == "shear")
              tl.kind = TimelineKind::Shear;
            else
              return Fail(bp + "/" + std::string(kind),
                          "a bone timeline is rotate, translate, scale or shear");
            if (!Keys(t->value, bp + "/" + std::string(kind), tl, *anim)) return false;
            anim->timelines.push_back(std::move(tl));
          }
        }
      }
      if (auto slots = av.FindMember("slots"); slots != av.MemberEnd()) {
        if (!slots->value.IsObject()) return Fail(p + "/slots", "slots: timelines by slot name");
        for (auto s = slots->value.MemberBegin(); s != slots->value.MemberEnd(); ++s) {
          std::string name(s->name.GetString(), s->name.GetStringLength());
          const std::string sp = p + "/slots/" + name;
          int slot = d.FindSlot(name);
          if (slot < 0)
            return Fail(sp, "animation \"" + anim->name + "\": no slot named \"" + name + "\"");
          if (!s->value.IsObject()) return Fail(sp, "a slot's timelines are an object");
          for (auto t = s->value.MemberBegin(); t != s->value.MemberEnd(); ++t) {
            std::string_view kind(t->name.GetString(), t->name.GetStringLength());
            Timeline tl;
            tl.target = slot;
            if (kind == "color")
              tl.kind = TimelineKind::Color;
            else if (kind == "attachment")
              tl.kind = TimelineKind::Attachment;
            else
              return Fail(sp + "/" + std::string(kind), "a slot timeline is color or attachment");
            if (!Keys(t->value, sp + "/" + std::string(kind), tl, *anim)) return false;
            anim->timelines.push_back(std::move(tl));
          }
        }
      }
      if (auto order = av.FindMember("drawOrder"); order != av.MemberEnd()) {
        Timeline tl;
        tl.kind = TimelineKind::DrawOrder;
        if (!Keys(order->value, p + "/drawOrder", tl, *anim)) return false;
        anim->timelines.push_back(std::move(tl));
      }
      if (auto evs = av.FindMember("events"); evs != av.MemberEnd()) {
        if (!evs->value.IsArray()) return Fail(p + "/events", "events: a list of {time, name}");
        keys += evs->value.Size();
        if (keys > SkeletonAsset::kMaxKeys) return Fail(p + "/events", "too many keys in one file");
        for (rapidjson::SizeType i = 0; i < evs->value.Size(); ++i) {
          const std::string ep = p + "/events/" + std::to_string(i);
          const JValue& e = evs->value[i];
          if (!e.IsObject()) return Fail(ep, "an event key is an object");
          EventKey k;
          std::string name;
          if (!Num(e, "time", &k.time, ep) || !Str(e, "name", &name, ep, true)) return false;
          if (k.time < 0) return Fail(ep + "/time", "time: not below 0");
          // An event key keeps an index into d.events, so that list must be complete by now and
          // must keep its order: AnimationTracks::Step uses the index to reach the definition it
          // reports. If a name is defined twice, the first definition is taken.
          auto it = std::find_if(d.events.begin(), d.events.end(),
                                 [&](const EventDef& x) { return x.name == name; });
          if (it == d.events.end()) return Fail(ep + "/name", "no event named \"" + name + "\"");
          k.event = int(it - d.events.begin());
          anim->duration = std::max(anim->duration, k.time);
          anim->events.push_back(k);
        }
        // Unlike timeline keys, event keys may stand in any order in the file. The stable sort
        // keeps the file's order for events at the same time, and handlers then get them in that
        // order.
        std::stable_sort(anim->events.begin(), anim->events.end(),
                         [](const EventKey& x, const EventKey& y) { return x.time < y.time; });
      }
      // The file may lengthen an animation but not cut it. With the last key at 1.2, a duration of
      // 2 holds the final pose for 0.8 seconds before a loop wraps, while a duration of 1 fails.
      // Without the member, the last key's time stands.
      float duration = anim->duration;
      if (!Num(av, "duration", &duration, p)) return false;
      if (duration < anim->duration)
        return Fail(p + "/duration", "duration: not shorter than the last key");
      anim->duration = duration;
      for (const Timeline& tl : anim->timelines)
        anim->keyed.push_back(Animation::KeyOf(tl.kind, tl.target));
      // Animation::Keys runs a binary search on this list, so it must be sorted after the last
      // timeline has been added.
      std::sort(anim->keyed.begin(), anim->keyed.end());
      d.animations.push_back(std::move(anim));
    }
    return true;
  }

  // Both names are checked against the animations already read, so a misspelt pair fails here and
  // does not silently fall back to the default fade.
  bool CrossFades(const JValue& arr) {
    if (!arr.IsArray()) return Fail("/crossFades", "crossFades: a list of {from, to, seconds}");
    for (rapidjson::SizeType i = 0; i < arr.Size() && i < SkeletonAsset::kMaxAnimations; ++i) {
      const std::string p = "/crossFades/" + std::to_string(i);
      if (!arr[i].IsObject()) return Fail(p, "a cross-fade is an object");
      SkeletonAsset::CrossFade m;
      if (!Str(arr[i], "from", &m.from, p, true) || !Str(arr[i], "to", &m.to, p, true) ||
          !Num(arr[i], "seconds", &m.seconds, p))
        return false;
      if (!d.FindAnimation(m.from))
        return Fail(p + "/from", "no animation named \"" + m.from + "\"");
      if (!d.FindAnimation(m.to)) return Fail(p + "/to", "no animation named \"" + m.to + "\"");
      if (m.seconds < 0) return Fail(p + "/seconds", "seconds: not below 0");
      d.crossFades.push_back(std::move(m));
    }
    return true;
  }

  // The order follows what each section looks up: slots need bones, skins need slots, animations
  // need bones, slots, skins and events, and cross-fades need animations. Moving one forward would
  // make good names fail as unknown. Only bones must be present.
  bool Document(const JValue& doc) {
    if (!doc.IsObject()) return Fail("", "a skeleton is a JSON object");
    if (!Num(doc, "pixelsPerUnit", &d.pixelsPerUnit, "") ||
        !Num(doc, "crossFade", &d.defaultCrossFade, ""))
      return false;
    if (!(d.pixelsPerUnit > 0)) return Fail("/pixelsPerUnit", "pixelsPerUnit: above 0");
    if (d.defaultCrossFade < 0) return Fail("/crossFade", "crossFade: not below 0");
    auto bones = doc.FindMember("bones");
    if (bones == doc.MemberEnd()) return Fail("", "\"bones\" is missing");
    if (!Bones(bones->value)) return false;
    if (auto s = doc.FindMember("slots"); s != doc.MemberEnd() && !Slots(s->value)) return false;
    // Made before the skins are read, so that skins[0] exists even in a file without any. Such a
    // file still goes through Skins, with an empty object, because the check of the slots' setup
    // attachments is made there.
    d.skins.push_back(std::make_unique<Skin>());
    d.skins[0]->name = "default";
    if (auto s = doc.FindMember("skins"); s != doc.MemberEnd()) {
      if (!Skins(s->value)) return false;
    } else if (!Skins(JValue(rapidjson::kObjectType))) {
      return false;
    }
    if (auto e = doc.FindMember("events"); e != doc.MemberEnd() && !Events(e->value)) return false;
    if (auto a = doc.FindMember("animations"); a != doc.MemberEnd() && !Animations(a->value))
      return false;
    if (auto m = doc.FindMember("crossFades"); m != doc.MemberEnd() && !CrossFades(m->value))
      return false;
    return true;
  }
};

}  // namespace

namespace {

// Adapts Parse to the form that RegisterDecodedKind takes. The place of a failure needs no
// separate result, since the error text already opens with its line and column.
Result<std::unique_ptr<Asset>> Decode(std::string_view payload) {
  auto d = SkeletonAsset::Parse(payload);
  if (!d) return Result<std::unique_ptr<Asset>>::Fail(d.error());
  return std::unique_ptr<Asset>(std::move(*d));
}

}  // namespace

void PlaceOfPointer(std::string_view json, const std::string& pointer, int* line, int* column) {
  LineColumn(json, OffsetOf(json, pointer), line, column);
}

// How many floats one key has in values. It must agree with what ReadDoc::Keys pushes for the kind
// and with the n that ApplyAnimation gives Sample. Attachment and draw order keys have their data
// in names and orders, hence 0.
int Timeline::stride() const {
  switch (kind) {
    case TimelineKind::Rotate: return 1;
    case TimelineKind::Translate:
    case TimelineKind::Scale:
    case TimelineKind::Shear: return 2;
    case TimelineKind::Color: return 4;
    default: return 0;
  }
}

// Returns the key at or before t and sets how far to blend towards the next one. Up to the first
// key and from the last key on, the blend is 0 and one key counts alone. An empty timeline returns
// 0 too, so callers must check for keys before using the index.
int Timeline::KeyAt(float t, float* blend) const {
  *blend = 0;
  if (times.empty() || !(t > times.front())) return 0;
  if (t >= times.back()) return int(times.size()) - 1;
  auto it = std::upper_bound(times.begin(), times.end(), t);
  // Here times[k] <= t < times[k + 1], and k + 1 exists because t is before the last key.
  const int k = int(it - times.begin()) - 1;
  const float span = times[size_t(k) + 1] - times[size_t(k)];
  float x = span > 0 ? (t - times[size_t(k)]) / span : 1;
  switch (curves[size_t(k)]) {
    case CurveKind::Linear: *blend = x; break;
    case CurveKind::Stepped: *blend = 0; break;
    case CurveKind::Bezier: {
      // x(s) rises monotonically for x1, x2 in [0, 1]: bisection finds s in fixed steps.
      const auto& c = beziers[size_t(k)];
      // One coordinate of a cubic Bézier that runs from 0 to 1 with control values p1 and p2. For
      // the curve 0.5, 0, 1, 1 at s = 0.5, x is 0.1875 + 0.375 + 0.125 = 0.6875 and y is 0 + 0.375
      // + 0.125 = 0.5, so 68.75% of the way in time blends the keys by half.
      auto coord = [](float p1, float p2, float s) {
        float u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
      };
      float lo = 0, hi = 1;
      // Twenty halvings narrow s to about a millionth, and the fixed count makes each read cost
      // the same whatever the curve.
      for (int i = 0; i < 20; ++i) {
        float mid = 0.5f * (lo + hi);
        (coord(c[0], c[2], mid) < x ? lo : hi) = mid;
      }
      *blend = coord(c[1], c[3], 0.5f * (lo + hi));
      break;
    }
  }
  return k;
}

// AnimationTracks::Start asks this for each timeline of the entry it fades from, to find the
// properties that both animations drive.
bool Animation::Keys(TimelineKind kind, int target) const {
  return std::binary_search(keyed.begin(), keyed.end(), KeyOf(kind, target));
}

// Searches this skin alone; the fallback to the default skin is up to Skeleton::AttachmentFor. The
// name compared is the attachment's own, which may differ from its sprite's. If a slot has the
// name twice, the first entry wins.
const Attachment* Skin::Find(int slot, std::string_view attachmentName) const {
  for (const Entry& e : entries)
    if (e.slot == slot && e.attachment->name == attachmentName) return e.attachment.get();
  return nullptr;
}

AssetKind SkeletonAsset::kind() const { return AssetKind::Skeleton; }

// On success *where is left untouched. On failure the caller gets the place twice: inside the
// error text and, when where is given, as separate numbers with the bare message.
Result<std::unique_ptr<SkeletonAsset>> SkeletonAsset::Parse(std::string_view json,
                                                            ReadFailure* where) {
  using R = Result<std::unique_ptr<SkeletonAsset>>;
  ReadFailure failure;
  rapidjson::Document doc;
  // The iterative parser keeps track of nesting on a heap stack of its own, so deeply nested input
  // does not use up the call stack. OffsetOf parses with the same flag for the same input.
  doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  auto data = std::make_unique<SkeletonAsset>();
  if (doc.HasParseError()) {
    LineColumn(json, doc.GetErrorOffset(), &failure.line, &failure.column);
    failure.message =
        std::string("not valid JSON: ") + rapidjson::GetParseError_En(doc.GetParseError());
  } else {
    ReadDoc read{*data, {}, {}, 0};
    if (read.Document(doc)) return R(std::move(data));
    LineColumn(json, OffsetOf(json, read.at), &failure.line, &failure.column);
    failure.message = read.error;
  }
  // Put together before failure is moved into *where, since the move may leave its message empty.
  std::string text = "line " + std::to_string(failure.line) + ", column " +
                     std::to_string(failure.column) + ": " + failure.message;
  if (where) *where = std::move(failure);
  return R::Fail(std::move(text));
}

// A linear search, used while reading to turn names into indices and to find duplicates. Timelines
// keep the index, so posing does not repeat the search. -1 means there is no such bone.
int SkeletonAsset::FindBone(std::string_view name) const {
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == name) return int(i);
  return -1;
}

int SkeletonAsset::FindSlot(std::string_view name) const {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].name == name) return int(i);
  return -1;
}

const Skin* SkeletonAsset::FindSkin(std::string_view name) const {
  for (const auto& s : skins)
    if (s->name == name) return s.get();
  return nullptr;
}

const Animation* SkeletonAsset::FindAnimation(std::string_view name) const {
  for (const auto& a : animations)
    if (a->name == name) return a.get();
  return nullptr;
}

// The pair is matched by name and in one direction. With 0.3 seconds for walk to run and a default
// of 0.1, walk to run gives 0.3 and run to walk 0.1. The first entry wins if a pair is listed
// twice, and a null side gives the default.
float SkeletonAsset::CrossFadeSeconds(const Animation* from, const Animation* to) const {
  if (from && to)
    for (const CrossFade& m : crossFades)
      if (m.from == from->name && m.to == to->name) return m.seconds;
  return defaultCrossFade;
}

// Binding a name again replaces its sprite. Only the table changes here: attachments take from it
// at the next ResolveSprites, and those that already have a sprite are passed over there.
void SkeletonAsset::BindSprite(std::string spriteName, Sprite* sprite) {
  for (auto& [name, handle] : bound_)
    if (name == spriteName) {
      handle = sprite;
      return;
    }
  bound_.emplace_back(std::move(spriteName), Handle<Sprite>(sprite));
}

// Bound sprites are tried before the bundle, so they override its sprites of the same name. An
// attachment found in neither stays unresolved, and a later call tries it again while skipping
// those already filled.
void SkeletonAsset::ResolveSprites() {
  // Looked up once for all attachments, and only among bundles already loaded. Without a bundle
  // name it stays null, and the bound sprites are the only source.
  std::shared_ptr<AssetBundle> bundle;
  if (!bundleName().empty())
    bundle = AssetBundle::FindLoaded(AssetBundle::ResolveName(bundleName()));
  for (auto& skin : skins)
    for (Skin::Entry& e : skin->entries) {
      Attachment& a = *e.attachment;
      if (a.resolved) continue;
      auto it = std::find_if(bound_.begin(), bound_.end(),
                             [&](const auto& b) { return b.first == a.sprite; });
      if (it != bound_.end())
        a.resolved = it->second;
      else if (bundle)
        a.resolved = static_cast<Sprite*>(bundle->LoadAsset(a.sprite, AssetKind::Sprite));
    }
}

// Makes Decode the way a payload of the skeleton kind becomes an asset, so these payloads go
// through the same checks as a direct call of Parse.
void RegisterSkeletonKind() {
  RegisterDecodedKind(AssetKind::Skeleton, reflect::TypeOf<SkeletonAsset>(), Decode);
}

}  // namespace engine::skeleton
