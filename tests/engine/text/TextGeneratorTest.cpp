/*
 * Lays out short strings with a TextGenerator and compares the resulting counts, line starts,
 * vertices and cursors with expected values. Two tables feed parameterized tests, and the
 * remaining tests set up their own strings. Character and line-start indices count code points of
 * the source string, tags included, while quad indices count what is drawn, four vertices to a
 * quad. Expected widths and heights are measured with the same font, through WidthOf or a probe
 * generator, so they follow the font's metrics. Unless a test changes the pivot, the rectangle's
 * top-left corner is the origin and y falls from line to line.
 */
#include <gtest/gtest.h>

#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextGenerator.h"
#include "engine/text/TextTestSupport.h"

using namespace engine::text;
using gstest::LineStarts;
using gstest::Settings;
using gstest::WidthOf;

namespace {

// One row of the layout table. lineStarts holds source code point indices and lineQuadStarts holds
// quad indices, one entry per line in both. For "ab\n\ncd\n" they are {0, 3, 4, 7} and {0, 2, 2,
// 4}: the empty line shares its quad index with the line after it, and the trailing newline opens
// a last line at the end of the text.
struct QuadCase {
  const char* name;
  const char* text;
  bool richText;
  int quads;
  std::vector<int> lineStarts;
  std::vector<int> lineQuadStarts;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the struct's raw bytes.
void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.name; }

class QuadsAndLines : public ::testing::TestWithParam<QuadCase> {};

// The 1000 by 1000 rectangle is far larger than the strings need, so lines break at newlines and
// not by wrapping, and no line is dropped for lack of height.
TEST_P(QuadsAndLines, OneQuadPerVisibleCharacterAndLineStartsInSourceIndices) {
  const QuadCase& c = GetParam();
  ASSERT_TRUE(gstest::TestFont());
  TextGenerationSettings s = Settings(1000, 1000);
  s.richText = c.richText;
  TextGenerator g;
  ASSERT_TRUE(g.Populate(c.text, s));
  EXPECT_EQ(g.characterCountVisible(), c.quads);
  EXPECT_EQ(g.vertexCount(), c.quads * 4);
  EXPECT_EQ(LineStarts(g), c.lineStarts);
  std::vector<int> quadStarts;
  for (const auto& l : g.lines()) quadStarts.push_back(l.startQuadIdx);
  EXPECT_EQ(quadStarts, c.lineQuadStarts);
  // The generator keeps one entry more than the text has code points, for the cursor after the
  // last character; the empty string therefore still has one.
  EXPECT_EQ(g.characterCount(), static_cast<int>(CountCodePoints(c.text)) + 1);
}

// Cases carry names of their own: ctest lists them, and `ctest -R` and reruns find them.
template <class T>
std::string CaseName(const ::testing::TestParamInfo<T>& info) {
  // GoogleTest accepts letters, digits and underscores in a parameterized test's name and needs
  // each name to be unique within its suite, so a new row must follow both rules.
  return info.param.name;
}

// A space and a line break take a source index but no quad, while a tab and the ideographic space
// do get one. "a\r\nb" has its second line at 3 because both break characters are counted. A quad
// tag adds one quad. In the nested case the second line starts at 3 + 2 + 4 + 1 = 10, counting the
// tags. With rich text off, the colour case shows its 15 + 3 + 8 tag and word characters plus x,
// which makes 27.
INSTANTIATE_TEST_SUITE_P(
    Table, QuadsAndLines,
    ::testing::Values(
        QuadCase{"Empty", "", true, 0, {0}, {0}},
        QuadCase{"Latin", "Hello world", true, 10, {0}, {0}},
        QuadCase{"TwoLines", "ab\ncd", true, 4, {0, 3}, {0, 2}},
        QuadCase{"CrLf", "a\r\nb", true, 2, {0, 3}, {0, 1}},
        QuadCase{"EmptyLinesAndTrailingNewline", "ab\n\ncd\n", true, 4, {0, 3, 4, 7}, {0, 2, 2, 4}},
        QuadCase{"Cjk", "中文 字符", true, 4, {0}, {0}},
        QuadCase{"TabAndIdeographicSpace", "a\tb\u3000c", true, 5, {0}, {0}},
        QuadCase{"ColorTag", "<color=#ff0000>red</color> x", true, 4, {0}, {0}},
        QuadCase{"ColorTagAsPlainText", "<color=#ff0000>red</color> x", false, 27, {0}, {0}},
        QuadCase{"QuadTag", "a<quad size=20 width=1>b", true, 3, {0}, {0}},
        QuadCase{"QuadTagAnyCase", "a<quad Size=30 Width=0.5>b", true, 3, {0}, {0}},
        QuadCase{"NestedTagsOverLines",
                 "<b>粗体</b>\n<size=30><i>斜</i></size>",
                 true,
                 3,
                 {0, 10},
                 {0, 2}},
        QuadCase{"UnclosedBold", "<b>bold", true, 7, {0}, {0}}),
    CaseName<QuadCase>);

// Fixes the corner order that index buffers depend on: 0 and 1 are the top edge, 2 and 3 the
// bottom edge, with y growing upwards. The left edges must also rise strictly from quad to quad,
// so quads follow the text.
TEST(TextGenerator, VertexOrderIsTopLeftTopRightBottomRightBottomLeftInTextOrder) {
  TextGenerator g;
  ASSERT_TRUE(g.Populate("Ab中", Settings(1000, 100)));
  ASSERT_EQ(g.characterCountVisible(), 3);
  float lastLeft = -1e9f;
  for (int q = 0; q < 3; ++q) {
    const auto* v = &g.verts()[q * 4];
    EXPECT_EQ(v[0].position.y, v[1].position.y);
    EXPECT_EQ(v[2].position.y, v[3].position.y);
    EXPECT_GT(v[0].position.y, v[3].position.y);
    EXPECT_EQ(v[0].position.x, v[3].position.x);
    EXPECT_EQ(v[1].position.x, v[2].position.x);
    EXPECT_GT(v[1].position.x, v[0].position.x);
    EXPECT_GT(v[0].position.x, lastLeft);
    lastLeft = v[0].position.x;
    // Glyph texels come from the atlas, not from its transparent corner.
    EXPECT_GT(v[2].uv.x, v[0].uv.x);
    // The texture's v coordinate is larger at the top edge than at the bottom, the same direction
    // as y.
    EXPECT_LT(v[2].uv.y, v[0].uv.y);
  }
}

// The tag's width is a factor of its size, so size 30 and width 1.5 give a box 30 high and 45
// wide.
TEST(TextGenerator, QuadPlaceholderIsBlankAndSizedByItsTag) {
  TextGenerator g;
  ASSERT_TRUE(g.Populate("a<quad size=30 width=1.5>b", Settings(1000, 200, 20)));
  ASSERT_EQ(g.characterCountVisible(), 3);
  // Vertices 0 to 3 belong to "a", 4 to 7 to the placeholder and 8 to 11 to "b". In the character
  // list the whole 45 units sit on index 1, the tag's opening bracket.
  const auto* q = &g.verts()[4];
  EXPECT_FLOAT_EQ(q[1].position.x - q[0].position.x, 45);
  EXPECT_FLOAT_EQ(q[0].position.y - q[3].position.y, 30);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i].uv, engine::Vector2(0, 0));
  // The next character starts after the placeholder.
  EXPECT_FLOAT_EQ(g.characters()[1].charWidth, 45);
  EXPECT_GE(g.verts()[8].position.x, q[1].position.x);
  // The line grows to hold it.
  EXPECT_GE(g.lines()[0].height, 30);
}

// The styled string has four visible characters, so their first vertices are 0 (green), 4 (size
// 40), 8 (bold) and 12 (red).
TEST(TextGenerator, MarkupStylesReachTheQuads) {
  TextGenerator plain, styled;
  TextGenerationSettings s = Settings(1000, 200, 20);
  s.color = {1, 1, 1, 0.5f};
  ASSERT_TRUE(plain.Populate("x", s));
  ASSERT_TRUE(
      styled.Populate("<color=#00ff00>x</color><size=40>x</size><b>x</b><color=red>x</color>", s));
  ASSERT_EQ(styled.characterCountVisible(), 4);
  const auto& v = styled.verts();
  // Tag colours replace the text colour; the text's alpha still applies.
  EXPECT_EQ(v[0].color, (engine::Color{0, 1, 0, 0.5f}));
  EXPECT_EQ(v[12].color, (engine::Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(v[4].color, s.color);
  const float plainHeight = plain.verts()[0].position.y - plain.verts()[3].position.y;
  // Size 40 is twice the base size of 20, so the quad should be about twice as tall; 1.6 is a
  // loose lower bound.
  EXPECT_GT(v[4].position.y - v[7].position.y, plainHeight * 1.6f);
  // Emboldening widens the advance.
  EXPECT_GT(WidthOf("<b>xxxx</b>"), WidthOf("xxxx"));
}

// A row of broken markup with the number of quads it should draw. "<b><i>x</b></i>" gives 8: the
// italic pair is still taken as markup, leaving the 3 characters of <b>, the x and the 4 of </b>.
struct MalformedCase {
  const char* name;
  const char* text;
  int quads;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedMarkup : public ::testing::TestWithParam<MalformedCase> {};

// Broken markup must not make Populate fail. The rectangle is wide and tall enough for every row,
// so a wrong count points to the parsing and not to dropped lines.
TEST_P(MalformedMarkup, LaysOutAsPlainText) {
  TextGenerator g;
  ASSERT_TRUE(g.Populate(GetParam().text, Settings(2000, 200)));
  EXPECT_EQ(g.characterCountVisible(), GetParam().quads) << GetParam().text;
}

// Counts are the code points that are not spaces: every tag character shows.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedMarkup,
    ::testing::Values(MalformedCase{"BadHexDigits", "<color=#zzzzzz>x</color>", 24},
                      // The closing tag shows too.
                      MalformedCase{"ShortHex", "<color=#ff00f>x</color>", 23},
                      MalformedCase{"SizeNotANumber", "<size=abc>x</size>", 18},
                      MalformedCase{"CloseWithoutOpen", "</b>x", 5},
                      MalformedCase{"QuadWithoutSize", "<quad foo=1>", 11},
                      MalformedCase{"CutTag", "<b", 2},
                      MalformedCase{"BoldNeverClosed", "a<b>c", 5},
                      // Closed out of order: </b> shows, <b> is left unclosed and shows.
                      MalformedCase{"ClosedOutOfOrder", "<b><i>x</b></i>", 8},
                      MalformedCase{"DoubledBrackets", "<<b>x</b>>", 3}),
    CaseName<MalformedCase>);

// Each width is measured from the text that should fit on a line, plus a little slack. In "aaa bbb
// ccc" the space at 7 stays on the first line and the next starts at 8. In the tagged row the
// visible "bbb" begins at 3 + 3 + 4 + 1 + 11 = 22, so the line starts at its first letter and not
// at the colour tag before it.
TEST(TextGenerator, WrapsLatinAtSpacesCjkAnywhereAndLongWordsInside) {
  struct Case {
    std::string text;
    float width;
    std::vector<int> starts;
  };
  const float cjk = WidthOf("一");
  const std::vector<Case> cases{
      {"aaa bbb ccc", WidthOf("aaa bbb") + 1, {0, 8}},
      {"aaa aaa aaa", WidthOf("aaa") + 1, {0, 4, 8}},
      {"一二三四五六", cjk * 3 + 1, {0, 3}},
      {"abcdefghij", WidthOf("abcde") + 0.5f, {0, 5}},
      // A comma never starts a line: the break moves one character earlier.
      {"一二，三", cjk * 2 + 1, {0, 1, 3}},
      {"ab中文cd", WidthOf("ab中") + 1, {0, 3}},
      {"<b>aaa</b> <color=red>bbb</color>", WidthOf("<b>aaa</b> b"), {0, 22}},
  };
  for (const Case& c : cases) {
    TextGenerator g;
    ASSERT_TRUE(g.Populate(c.text, Settings(c.width, 1000)));
    EXPECT_EQ(LineStarts(g), c.starts) << c.text;
  }
  TextGenerator overflow;
  TextGenerationSettings s = Settings(cjk, 1000);
  // The width holds one character, so wrapping would need several lines for these six; with
  // horizontal overflow they stay on one.
  s.horizontalOverflow = HorizontalWrapMode::Overflow;
  ASSERT_TRUE(overflow.Populate("一二三四五六", s));
  EXPECT_EQ(overflow.lineCount(), 1);
}

// Runs one line through seven anchors. Centred offsets are floored to whole units while right and
// bottom alignment are exact: with w = 21, the centred line would start at -100 + floor(89.5) =
// -11.
TEST(TextGenerator, AlignsLinesInTheRectangle) {
  const float w = WidthOf("ab");
  TextGenerator probe;
  ASSERT_TRUE(probe.Populate("ab", Settings(200, 100)));
  const float h = probe.lines()[0].height;
  struct Case {
    TextAnchor anchor;
    float x, top;  // expected cursor of the first character and top of the line
  };
  // Rectangle 200 × 100 with its pivot in the middle: x from -100 to 100, y from -50 to 50.
  const std::vector<Case> cases{
      {TextAnchor::UpperLeft, -100, 50},
      {TextAnchor::UpperCenter, -100 + std::floor((200 - w) / 2), 50},
      {TextAnchor::UpperRight, 100 - w, 50},
      {TextAnchor::MiddleLeft, -100, 50 - std::floor((100 - h) / 2)},
      {TextAnchor::MiddleCenter, -100 + std::floor((200 - w) / 2), 50 - std::floor((100 - h) / 2)},
      {TextAnchor::LowerLeft, -100, -50 + h},
      {TextAnchor::LowerRight, 100 - w, -50 + h},
  };
  for (const Case& c : cases) {
    TextGenerationSettings s = Settings(200, 100);
    s.pivot = {0.5f, 0.5f};
    s.textAnchor = c.anchor;
    TextGenerator g;
    ASSERT_TRUE(g.Populate("ab", s));
    EXPECT_FLOAT_EQ(g.characters()[0].cursorPos.x, c.x) << static_cast<int>(c.anchor);
    EXPECT_FLOAT_EQ(g.lines()[0].topY, c.top) << static_cast<int>(c.anchor);
  }
}

// The second line's top is compared because it depends on the height of the first. The scaled one
// may differ by up to 2 units, as glyph metrics at the doubled size need not be exactly twice the
// small ones. With the origin at the top, a spacing of 2 puts that line two line heights below 0.
TEST(TextGenerator, ScaleFactorScalesOutputAndLineSpacingSpreadsLines) {
  TextGenerator one, two, spaced;
  ASSERT_TRUE(one.Populate("a\nb", Settings(100, 100)));
  TextGenerationSettings s = Settings(100, 100);
  s.scaleFactor = 2;
  ASSERT_TRUE(two.Populate("a\nb", s));
  EXPECT_NEAR(two.lines()[1].topY, one.lines()[1].topY * 2, 2);
  TextGenerationSettings ls = Settings(100, 100);
  ls.lineSpacing = 2;
  ASSERT_TRUE(spaced.Populate("a\nb", ls));
  EXPECT_FLOAT_EQ(spaced.lines()[1].topY, -2 * one.lines()[0].height);
}

// The rectangle is one unit taller than two lines, so the third does not fit. Its characters stay
// in the character list with line -1: index 6 is "e" and index 3 is "c" on the second line.
TEST(TextGenerator, VerticalTruncationDropsLinesThatDoNotFit) {
  TextGenerator probe;
  ASSERT_TRUE(probe.Populate("a", Settings(100, 100)));
  const float h = probe.lines()[0].height;
  TextGenerator g;
  ASSERT_TRUE(g.Populate("ab\ncd\nef", Settings(100, h * 2 + 1)));
  EXPECT_EQ(g.lineCount(), 2);
  EXPECT_EQ(g.characterCountVisible(), 4);
  EXPECT_EQ(g.characters()[6].line, -1);
  EXPECT_EQ(g.characters()[3].line, 1);

  TextGenerationSettings s = Settings(100, h * 2 + 1);
  s.verticalOverflow = VerticalWrapMode::Overflow;
  // The same generator is populated again, and its counts must describe the new run alone.
  ASSERT_TRUE(g.Populate("ab\ncd\nef", s));
  EXPECT_EQ(g.lineCount(), 3);
  EXPECT_EQ(g.characterCountVisible(), 6);

  // Too short for even one line: nothing shows.
  ASSERT_TRUE(g.Populate("ab", Settings(100, h / 2)));
  EXPECT_EQ(g.characterCountVisible(), 0);
}

TEST(TextGenerator, CharacterCursorsFollowTheText) {
  TextGenerator g;
  ASSERT_TRUE(g.Populate("a<b>b</b> c\nd", Settings(1000, 1000)));
  const auto& ch = g.characters();
  // Thirteen code points plus the end cursor. The indices are a = 0, <b> = 1 to 3, b = 4, </b> = 5
  // to 8, space = 9, c = 10, newline = 11, d = 12 and the end = 13.
  ASSERT_EQ(ch.size(), 14u);
  // The tag's characters sit where the next character starts and take no width.
  EXPECT_EQ(ch[1].cursorPos, ch[4].cursorPos);
  EXPECT_EQ(ch[2].charWidth, 0);
  EXPECT_FLOAT_EQ(ch[4].cursorPos.x, ch[0].cursorPos.x + ch[0].charWidth);
  EXPECT_GT(ch[10].cursorPos.x, ch[9].cursorPos.x);  // space then c
  EXPECT_EQ(ch[12].line, 1);
  EXPECT_EQ(ch[12].cursorPos.x, 0);
  EXPECT_EQ(ch[13].cursorPos.x, ch[12].charWidth);  // the cursor after the end
}

// Preferred width ignores the rectangle: the settings are wide enough for a single "aaa", yet the
// unwrapped width comes back. Preferred height does wrap at that width, giving two lines, and is
// not cut by the zero height.
TEST(TextGenerator, PreferredSizes) {
  TextGenerator g;
  TextGenerationSettings s = Settings(WidthOf("aaa") + 1, 0);
  EXPECT_FLOAT_EQ(g.GetPreferredWidth("aaa aaa", s), WidthOf("aaa aaa"));
  TextGenerator probe;
  ASSERT_TRUE(probe.Populate("a", Settings(100, 100)));
  EXPECT_FLOAT_EQ(g.GetPreferredHeight("aaa aaa", s), probe.lines()[0].height * 2);
}

// Checks the result of a large layout and measures no time. Five turns of the loop add 2 + 4 + 1 +
// 0 + 1 = 8 visible characters, so the count lands on exactly 100000.
TEST(TextGenerator, HundredThousandCharactersLayOutInOnePass) {
  std::string text;
  int visible = 0;
  for (int i = 0; visible < 100000; ++i) {
    switch (i % 5) {
      case 0:
        text += "中文";
        visible += 2;
        break;
      case 1:
        text += "word ";
        visible += 4;
        break;
      case 2:
        text += "<color=#ff0000>红</color>";
        visible += 1;
        break;
      case 3: text += "\n"; break;
      case 4:
        text += "<b>b</b>";
        visible += 1;
        break;
    }
  }
  TextGenerationSettings s = Settings(300, 0);
  // The rectangle has no height, so truncation would drop the lines; overflow keeps them.
  s.verticalOverflow = VerticalWrapMode::Overflow;
  TextGenerator g;
  ASSERT_TRUE(g.Populate(text, s));
  EXPECT_EQ(g.characterCountVisible(), visible);
  int last = -1;
  for (const auto& l : g.lines()) {
    // Line starts must rise strictly, which shows that each line takes at least one source
    // character.
    EXPECT_GT(l.startCharIdx, last);
    last = l.startCharIdx;
  }
}

TEST(TextGenerator, NoFontGeneratesNothing) {
  TextGenerator g;
  // Built directly, because gstest's Settings would fill in the test font.
  TextGenerationSettings s;
  EXPECT_FALSE(g.Populate("abc", s));
  EXPECT_EQ(g.vertexCount(), 0);
}

}  // namespace
