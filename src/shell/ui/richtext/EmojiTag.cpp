/*
 * Turns tagged source text into the string the layout engine measures, plus the tags found in it.
 * ParseTags walks the matches in order, copies the plain text between them, and puts in each tag's
 * PopulateText as built by ParseTagFields. Alongside it keeps a running count of visible
 * characters, so each tag knows the quad it will start at once the text is laid out. That count
 * must agree with what the layout engine draws, which is why spaces, line breaks and markup are
 * left out of it. A malformed field ends the parse with an error naming the tag.
 */
#include "shell/ui/richtext/EmojiTag.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/runtime/Log.h"
#include "shell/ui/richtext/RegexPattern.h"

namespace EmojiText {

namespace {

// Compiled on first use and kept: every widget matches with the same two patterns.
const RegexPattern& TagPattern() {
  // The lazy group stops at the first '>', so a field cannot contain one; dotAll lets the fields
  // run over line breaks.
  static const RegexPattern p("<t=(.+?)>", {.dotAll = true});
  return p;
}
const RegexPattern& MarkupPattern() {
  // Being caseless, [^t] leaves out tags that begin with T as well as t. "<b>a b</b>" loses both
  // tags and the space, which leaves "ab", two visible characters.
  static const RegexPattern p("<[^t].*?>|[\\r\\n ]", {.caseless = true});
  return p;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool ParseInt(std::string_view s, int32_t* out) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  // The number must fill the whole field: "12" passes, "12px" and an empty field fail. from_chars
  // accepts no leading plus, so that was taken off before.
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool ParseFloat(std::string_view s, float* out) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  // Infinities and NaN would reach the layout as sizes: they are no numbers here.
  return ec == std::errc() && p == s.data() + s.size() && !s.empty() && std::isfinite(*out);
}

// to_chars ignores the locale, so the decimal separator in the markup is a point everywhere.
std::string Number(float v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

// Empty fields are kept ("a||b" gives three), and even an empty string gives one, so the caller
// may read the first field unchecked.
std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t bar = s.find('|', start);
    if (bar == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, bar - start));
    start = bar + 1;
  }
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// Only s is lowered, so tail has to be passed in lower case.
bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

}  // namespace

const char* TagTypeName(TagType t) {
  switch (t) {
    case TagType::icon: return "icon";
    case TagType::emoji: return "emoji";
    case TagType::button: return "button";
    case TagType::hyperlink: return "hyperlink";
    case TagType::text: return "text";
  }
  return "none";
}

std::string TagData::GetPrefabPath() const {
  switch (Type) {
    case TagType::icon: return "EmojiImage";
    case TagType::hyperlink: return "DummyImage";
    case TagType::emoji:
    case TagType::button:
    case TagType::text: return name;
  }
  return "";
}

std::string TagData::GetIconPath() const {
  if (Type != TagType::icon) {
    engine::Log::Error(std::string("找不到类型:") + TagTypeName(Type));
    return "";
  }
  // "Star.PNG" is returned unchanged, while "star" becomes "star.png".
  if (EndsWith(name, ".png") || EndsWith(name, ".jpg")) return name;
  return name + ".png";
}

void TagDict::Clear() {
  ordered_.clear();
  byIndex_.clear();
}

// The first tag at an index wins, and a later one there is dropped from both containers, so they
// hold the same tags. The map's raw pointers stay good because ordered_ shares ownership of the
// tags, and its growth moves the pointers, not the tags.
void TagDict::Add(std::shared_ptr<TagData> tag) {
  auto [it, added] = byIndex_.emplace(tag->_startIndex, tag.get());
  if (added) ordered_.push_back(std::move(tag));
}

TagData* TagDict::Find(int32_t index) const {
  auto it = byIndex_.find(index);
  return it == byIndex_.end() ? nullptr : it->second;
}

int VisibleLength(std::string_view s) { return MarkupPattern().CountOutside(s); }
std::string StripMarkup(std::string_view s) { return MarkupPattern().RemoveAll(s); }

std::string Placeholder(float w, float h) {
  // Width is a ratio to the height: a 30 by 20 object gives Size=20 and Width=1.5.
  return "<quad Size=" + Number(h) + " Width=" + Number(w / h) + ">";
}

// Fields by type, the type itself first: icon and emoji have name, width, height; a button adds
// its click code; a link has colour, label, click code and optionally underline inset and
// underline colour; a text has template, string, width, height, font size. Extra fields are
// ignored.
engine::Result<std::shared_ptr<TagData>> ParseTagFields(std::string_view fields, int fs,
                                                        float maxH) {
  using R = engine::Result<std::shared_ptr<TagData>>;
  const std::vector<std::string_view> f = Split(fields);
  auto fail = [&](const char* why) {
    return R::Fail("rich text tag <t=" + std::string(fields) + ">: " + why);
  };
  int32_t type = 0;
  if (!ParseInt(f[0], &type)) return fail("the type is not a number");
  auto tag = std::make_shared<TagData>();
  tag->Size = fs;
  auto need = [&](size_t n) { return f.size() >= n; };
  auto size = [&](std::string_view v, float def, float* out) {
    if (!ParseFloat(v, out)) return false;
    // A size of 0 asks for the default: the font size, or twice that for a button's height.
    if (*out == 0) *out = def;
    return true;
  };
  switch (type) {
    case int32_t(TagType::icon):
    case int32_t(TagType::emoji):
    case int32_t(TagType::button): {
      const bool button = type == int32_t(TagType::button);
      if (!need(button ? 5 : 4)) return fail("too few fields");
      tag->Type = TagType(type);
      tag->name = std::string(f[1]);
      float w = 0, h = 0;
      if (!size(f[2], float(fs), &w) || !size(f[3], button ? 2.0f * fs : float(fs), &h))
        return fail("a size is not a number");
      if (button) tag->code = std::string(f[4]);
      // Objects too tall for the widget shrink in proportion. With maxH 45 the limit is 40, so a
      // 90 by 60 icon becomes 60 by 40.
      const float limit = maxH - 5;
      if (h >= limit) {
        w = w * limit / h;
        h = limit;
      }
      tag->Width = w;
      tag->Height = h;
      tag->PopulateText = Placeholder(w, h);
      tag->Length = 1;
      break;
    }
    case int32_t(TagType::hyperlink): {
      if (!need(4)) return fail("too few fields");
      tag->Type = TagType::hyperlink;
      tag->code = std::string(f[3]);
      if (f.size() > 4) {
        if (!ParseInt(f[4], &tag->lineWidth)) return fail("the line width is not a number");
        if (f.size() > 5) tag->lineColor = std::string("#").append(f[5]);
      }
      tag->PopulateText =
          std::string("<color=#").append(f[1]).append(">").append(f[2]).append("</color>");
      // Only the label's visible characters count, as the mesh has quads for these alone: "Go on"
      // has length 4.
      tag->Length = VisibleLength(f[2]);
      break;
    }
    case int32_t(TagType::text): {
      if (!need(6)) return fail("too few fields");
      tag->Type = TagType::text;
      tag->name = std::string(f[1]);
      tag->code = std::string(f[2]);
      // Unlike the kinds above, a text takes its size as written, with neither a default for 0 nor
      // the height limit.
      if (!ParseFloat(f[3], &tag->Width) || !ParseFloat(f[4], &tag->Height))
        return fail("a size is not a number");
      if (!ParseInt(f[5], &tag->fontSize)) return fail("the font size is not a number");
      tag->PopulateText = Placeholder(tag->Width, tag->Height);
      tag->Length = 1;
      break;
    }
    default: tag->Type = TagType(type); break;  // of no kind: it is taken out of the text
  }
  return tag;
}

engine::Result<std::string> ParseTags(std::string_view source, int fs, float maxH, TagDict& dict) {
  dict.Clear();
  // Every tag ends at a '>': matching only up to the last one keeps an unclosed "<t=" from
  // scanning the whole rest of the text once per occurrence.
  const size_t lastClose = source.rfind('>');
  if (lastClose == std::string_view::npos) return std::string(source);
  std::string out;
  std::string error;
  size_t cursor = 0;
  int32_t index = 0;
  bool any = false;
  TagPattern().ForEachMatch(source.substr(0, lastClose + 1), [&](const RegexPattern::Match& m) {
    // After the first failure the remaining matches are passed over, so the error reported is that
    // of the earliest bad tag.
    if (!error.empty()) return;
    any = true;
    auto tag = ParseTagFields(source.substr(m.groupBegin, m.groupEnd - m.groupBegin), fs, maxH);
    if (!tag) {
      error = tag.error();
      return;
    }
    std::string_view before = source.substr(cursor, m.begin - cursor);
    out.append(before);
    // In "Hi <t=1|a|20|20> x" the text before the tag counts 2, as its space is left out. The icon
    // therefore starts at index 2, and the text after it goes on from 3.
    index += VisibleLength(before);
    (*tag)->SetStartIndex(index);
    out.append((*tag)->PopulateText);
    cursor = m.end;
    // Length is added directly because VisibleLength would strip a quad placeholder as markup and
    // count it as 0.
    index += (*tag)->Length;
    // A tag of no kind, or a link without a visible character, has no place of its own in
    // the layout: keyed, it would take the next tag's place.
    if ((*tag)->Length > 0) dict.Add(std::move(*tag));
  });
  // On failure dict may already hold the tags before the bad one, so a caller that wants to keep
  // its old tags must pass a separate dict.
  if (!error.empty()) return engine::Result<std::string>::Fail(error);
  if (!any) return std::string(source);
  out.append(source.substr(cursor));
  return out;
}

}  // namespace EmojiText
