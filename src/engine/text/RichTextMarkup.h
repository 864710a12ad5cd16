// Rich-text markup: turns a string with <color>, <size>, <b>, <i> and <quad> tags into the
// characters to lay out, each with its style. Tags that are malformed, unclosed, or closed
// out of order are not markup: their characters are laid out as written.
//
//   <color=#RRGGBB> <color=#RRGGBBAA> <color=#RGB> <color=red> ... </color>
//   <size=N> ... </size>        N in pixels before scaling
//   <b> ... </b>  <i> ... </i>
//   <quad size=N width=W ...>   one blank placeholder, N high and N × W wide; the
//                               attributes material, x, y and height are accepted and unused
//
// Tag and attribute names are matched without regard to case; values may be quoted. A
// closing tag closes the innermost open tag only when it names the same kind.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"

namespace engine::text {

struct RichTextStyle {
  Color color;            // valid when hasColor
  bool hasColor = false;  // false: the text's own colour
  float size = -1;        // pixels before scaling; below 0: the text's own size
  bool bold = false;      // added to the text's own style
  bool italic = false;
  float quadWidth = 0;  // quads only: width as a multiple of the height
};

struct RichTextChar {
  // The code point, or kQuad for a placeholder.
  char32_t cp = 0;
  // Code point index in the source string: of the character itself, or of the quad tag's "<".
  uint32_t source = 0;
  uint32_t style = 0;  // index into RichText::styles
};

namespace detail {
enum class RichTextTagKind : uint8_t { Bold, Italic, Color, Size, Quad };
struct RichTextTag {
  uint32_t begin = 0, end = 0;  // code points [begin, end), '<' to '>' inclusive
  RichTextTagKind kind{};
  bool closing = false;
  bool active = false;
  Color color;
  float size = -1;
  float quadWidth = 1;
};
}  // namespace detail

struct RichText {
  static constexpr char32_t kQuad = 0xFFFFFFFFu;
  std::vector<RichTextChar> chars;
  std::vector<RichTextStyle> styles;  // styles[0] is the plain style
  uint32_t sourceLength = 0;          // code points in the source

  // The parser's working space, kept with its result so that parsing again into the same
  // RichText allocates nothing. Not thread_local: a thread's first thread_local with a
  // destructor waits for the loader's lock, which a library opening on a worker holds.
  struct Scratch {
    std::vector<char32_t> cps;
    std::vector<detail::RichTextTag> tags;
    std::vector<uint32_t> stack;
  } scratch;
};

// Parses `utf8`. With markup off every code point is a plain character. Never throws;
// cost is linear in the input.
void ParseRichText(std::string_view utf8, bool markup, RichText& out);

}  // namespace engine::text
