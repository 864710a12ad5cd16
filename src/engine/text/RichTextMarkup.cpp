/*
 * Parses markup in two passes over decoded code points. The first collects well-formed tags and
 * pairs opening with closing ones on a stack, marking as active those that count; the second walks
 * the text again, turns active tags into style changes or quad placeholders, and copies everything
 * else out as characters. Characters refer to styles by index, and an opening tag adds a style
 * copied from the current one, so nested tags combine. The helpers refuse a whole tag on the first
 * bad value, which leaves it as text.
 */
#include "engine/text/RichTextMarkup.h"

#include <array>
#include <optional>

#include "engine/text/Utf8.h"

namespace engine::text {

namespace {

// A tag longer than this is not markup; it bounds the look-ahead for '>' so the parser stays
// linear on inputs full of '<'.
constexpr size_t kMaxTagLength = 256;
// Upper bound on parsed numbers, which also keeps the cast to int in the material check in range.
constexpr float kMaxSize = 10000;

using TagKind = detail::RichTextTagKind;
using Token = detail::RichTextTag;

char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Folds the case of a alone, so b has to be given in lower case.
bool EqualsNoCase(std::u32string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != static_cast<char32_t>(b[i])) return false;
  return true;
}

bool StartsNoCase(std::u32string_view a, std::string_view b) {
  return a.size() >= b.size() && EqualsNoCase(a.substr(0, b.size()), b);
}

// Strips one matching pair of quotes; a lone or mismatched quote stays and makes the value fail
// later.
std::u32string_view Unquote(std::u32string_view v) {
  if (v.size() >= 2 &&
      ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
    return v.substr(1, v.size() - 2);
  return v;
}

// Reads a plain decimal without exponent. Here scale is both the flag that the point has been seen
// and the weight of the next digit: for "1.25" value goes 1, then 1 + 2 × 0.1, then 1.2 + 5 ×
// 0.01. A second point finds scale set and is refused.
std::optional<float> ParseNumber(std::u32string_view v, bool allowNegative) {
  v = Unquote(v);
  if (v.empty() || v.size() > 16) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (v[0] == '-' || v[0] == '+') {
    negative = v[0] == '-';
    if (negative && !allowNegative) return std::nullopt;
    ++i;
  }
  double value = 0, scale = 0;
  bool digits = false;
  for (; i < v.size(); ++i) {
    char32_t c = v[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        value += (c - '0') * scale;
        scale /= 10;
      }
    } else if (c == '.' && scale == 0) {
      scale = 0.1;
    } else {
      return std::nullopt;
    }
  }
  // A sign or a point alone has no digits and is refused.
  if (!digits || value > kMaxSize) return std::nullopt;
  return static_cast<float>(negative ? -value : value);
}

int HexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

struct NamedColor {
  std::string_view name;
  uint32_t rgb;
};
constexpr std::array<NamedColor, 24> kNamedColors{{
    {"aqua", 0x00ffff},    {"black", 0x000000},    {"blue", 0x0000ff},      {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff},   {"green", 0x008000},
    {"grey", 0x808080},    {"gray", 0x808080},     {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
    {"orange", 0xffa500},  {"purple", 0x800080},   {"red", 0xff0000},       {"silver", 0xc0c0c0},
    {"teal", 0x008080},    {"white", 0xffffff},    {"yellow", 0xffff00},    {"clear", 0x000000},
}};

// Accepts # with 3, 4, 6 or 8 hex digits, or a name from the table. Alpha is opaque unless the
// digits give it.
bool ParseColor(std::u32string_view v, Color* out) {
  v = Unquote(v);
  if (!v.empty() && v[0] == '#') {
    const size_t n = v.size() - 1;
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    std::array<int, 8> d{};
    for (size_t i = 0; i < n; ++i)
      if ((d[i] = HexDigit(v[i + 1])) < 0) return false;
    std::array<int, 4> c{255, 255, 255, 255};
    if (n <= 4) {
      // One digit stands for itself doubled, and 17 is 0x11: #f80 gives 255, 136, 0.
      for (size_t i = 0; i < n; ++i) c[i] = d[i] * 17;
    } else {
      for (size_t i = 0; i < n / 2; ++i) c[i] = d[2 * i] * 16 + d[2 * i + 1];
    }
    *out = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
    return true;
  }
  for (const NamedColor& nc : kNamedColors) {
    if (EqualsNoCase(v, nc.name)) {
      *out = {((nc.rgb >> 16) & 0xff) / 255.0f, ((nc.rgb >> 8) & 0xff) / 255.0f,
              (nc.rgb & 0xff) / 255.0f, nc.name == "clear" ? 0.0f : 1.0f};
      return true;
    }
  }
  return false;
}

bool IsSpace(char32_t c) { return c == ' ' || c == '\t'; }

// The quad's attributes: name=value pairs separated by spaces.
bool ParseQuad(std::u32string_view attrs, Token& t) {
  size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && IsSpace(attrs[i])) ++i;
    if (i == attrs.size()) break;
    size_t eq = i;
    while (eq < attrs.size() && attrs[eq] != '=' && !IsSpace(attrs[eq])) ++eq;
    // A name without "=", or with a space before it, spoils the whole tag.
    if (eq == attrs.size() || attrs[eq] != '=') return false;
    std::u32string_view name = attrs.substr(i, eq - i);
    // The value ends at the first space, even inside quotes.
    size_t end = eq + 1;
    while (end < attrs.size() && !IsSpace(attrs[end])) ++end;
    std::u32string_view value = attrs.substr(eq + 1, end - eq - 1);
    i = end;
    if (EqualsNoCase(name, "material")) {
      auto m = ParseNumber(value, false);
      // The number must be whole: 2 and 2.0 pass, 2.5 does not.
      if (!m || *m != static_cast<float>(static_cast<int>(*m))) return false;
    } else if (EqualsNoCase(name, "size")) {
      auto s = ParseNumber(value, false);
      if (!s) return false;
      t.size = *s;
    } else if (EqualsNoCase(name, "width")) {
      auto w = ParseNumber(value, false);
      if (!w) return false;
      t.quadWidth = *w;
    } else if (EqualsNoCase(name, "height") || EqualsNoCase(name, "x") || EqualsNoCase(name, "y")) {
      // Checked although unused, so a malformed value still turns the tag into text.
      if (!ParseNumber(value, true)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The tag between '<' and '>' (exclusive), or nothing when it is not markup.
bool ParseTag(std::u32string_view body, Token& t) {
  // The name must match to the end, so "</b >" is not a closing tag.
  if (!body.empty() && body[0] == '/') {
    std::u32string_view name = body.substr(1);
    t.closing = true;
    if (EqualsNoCase(name, "b"))
      t.kind = TagKind::Bold;
    else if (EqualsNoCase(name, "i"))
      t.kind = TagKind::Italic;
    else if (EqualsNoCase(name, "color"))
      t.kind = TagKind::Color;
    else if (EqualsNoCase(name, "size"))
      t.kind = TagKind::Size;
    else
      return false;
    return true;
  }
  if (EqualsNoCase(body, "b")) {
    t.kind = TagKind::Bold;
    return true;
  }
  if (EqualsNoCase(body, "i")) {
    t.kind = TagKind::Italic;
    return true;
  }
  if (StartsNoCase(body, "color=")) {
    t.kind = TagKind::Color;
    return ParseColor(body.substr(6), &t.color);
  }
  if (StartsNoCase(body, "size=")) {
    t.kind = TagKind::Size;
    auto s = ParseNumber(body.substr(5), false);
    if (!s) return false;
    t.size = *s;
    return true;
  }
  // The character after the name is checked so that a longer word such as "quads" is not taken for
  // the tag.
  if (StartsNoCase(body, "quad") && (body.size() == 4 || IsSpace(body[4]))) {
    t.kind = TagKind::Quad;
    return ParseQuad(body.substr(4), t);
  }
  return false;
}

}  // namespace

void ParseRichText(std::string_view utf8, bool markup, RichText& out) {
  std::vector<char32_t>& cps = out.scratch.cps;
  std::vector<Token>& tokens = out.scratch.tags;
  std::vector<uint32_t>& stack = out.scratch.stack;
  DecodeUtf8(utf8, cps);
  out.chars.clear();
  out.styles.clear();
  // Index 0 has to exist before the walk, which starts in that style.
  out.styles.emplace_back();
  out.sourceLength = static_cast<uint32_t>(cps.size());
  out.chars.reserve(cps.size());
  const uint32_t n = static_cast<uint32_t>(cps.size());

  tokens.clear();
  if (markup) {
    // Find every well-formed tag, then pair them: an opening tag is markup only when its
    // closing tag follows in order; quads stand alone.
    for (uint32_t i = 0; i < n; ++i) {
      if (cps[i] != '<') continue;
      uint32_t limit = std::min<uint32_t>(n, i + static_cast<uint32_t>(kMaxTagLength));
      uint32_t j = i + 1;
      while (j < limit && cps[j] != '>' && cps[j] != '<') ++j;
      // The scan also stops at another "<", which then gets its own try: in "a < b <i>" the first
      // one is text and the second may be a tag.
      if (j >= limit || cps[j] != '>') continue;
      Token t;
      t.begin = i;
      t.end = j + 1;
      if (ParseTag(std::u32string_view(cps.data() + i + 1, j - i - 1), t)) {
        tokens.push_back(t);
        // Steps to the ">", and the loop's own increment passes it.
        i = j;
      }
    }
    stack.clear();
    for (uint32_t k = 0; k < tokens.size(); ++k) {
      Token& t = tokens[k];
      if (t.kind == TagKind::Quad) {
        t.active = true;
      } else if (!t.closing) {
        stack.push_back(k);
      } else if (!stack.empty() && tokens[stack.back()].kind == t.kind) {
        t.active = true;
        tokens[stack.back()].active = true;
        stack.pop_back();
      }
    }
  }

  // The stack changes meaning here: it held tag indices and now holds the style to return to.
  stack.clear();  // now the open styles
  uint32_t style = 0;
  size_t next = 0;
  for (uint32_t i = 0; i < n;) {
    while (next < tokens.size() && (tokens[next].begin < i || !tokens[next].active)) ++next;
    if (next < tokens.size() && tokens[next].begin == i) {
      const Token& t = tokens[next];
      if (t.kind == TagKind::Quad) {
        RichTextStyle s = out.styles[style];
        // Without a size attribute the quad keeps the size of the text around it.
        if (t.size >= 0) s.size = t.size;
        s.quadWidth = t.quadWidth;
        out.styles.push_back(s);
        out.chars.push_back({RichText::kQuad, i, static_cast<uint32_t>(out.styles.size() - 1)});
      } else if (t.closing) {
        // Cannot be empty: active closing tags were each paired with an earlier active opening
        // tag, and the pairs nest.
        style = stack.back();
        stack.pop_back();
      } else {
        RichTextStyle s = out.styles[style];
        switch (t.kind) {
          case TagKind::Bold: s.bold = true; break;
          case TagKind::Italic: s.italic = true; break;
          case TagKind::Color:
            s.color = t.color;
            s.hasColor = true;
            break;
          case TagKind::Size: s.size = t.size; break;
          case TagKind::Quad: break;
        }
        stack.push_back(style);
        // A fresh style is added even when an equal one exists, which saves a search.
        out.styles.push_back(s);
        style = static_cast<uint32_t>(out.styles.size() - 1);
      }
      i = t.end;
      continue;
    }
    out.chars.push_back({cps[i], i, style});
    ++i;
  }
}

}  // namespace engine::text
