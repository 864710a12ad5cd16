// The inline tag grammar: what each kind becomes in the layout string, where it is keyed,
// its sizes, and which inputs fail, stay text or are removed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/Log.h"
#include "shell/ui/richtext/EmojiTag.h"

namespace {

using EmojiText::ParseTags;
using EmojiText::TagDict;
using EmojiText::TagType;

constexpr float kTall = 10000;

TEST(EmojiTag, EachKindBecomesItsMarkupAtItsVisibleIndex) {
  struct Case {
    const char* source;
    int fs;
    float maxH;
    const char* layout;
    TagType type;
    int key, length;
    float w, h;
  };
  const Case cases[] = {
      {"a<t=1|star|0|0>b", 30, kTall, "a<quad Size=30 Width=1>b", TagType::icon, 1, 1, 30, 30},
      // Taller than the rectangle (60 - 5): scaled down, aspect kept.
      {"<t=2|smile|40|100>", 30, 60, "<quad Size=55 Width=0.4>", TagType::emoji, 0, 1, 22, 55},
      {"x<t=3|btn|0|0|go>", 20, kTall, "x<quad Size=40 Width=0.5>", TagType::button, 1, 1, 20, 40},
      // Markup, spaces and line breaks before a tag do not count; a tag starting with t does.
      {"<b>ab</b> <color=#ff0000>c</color>\n<tx><t=1|s|10|10>", 20, kTall,
       "<b>ab</b> <color=#ff0000>c</color>\n<tx><quad Size=10 Width=1>", TagType::icon, 7, 1, 10,
       10},
      {"<t=4|00ff00|hello world|id7|2|ffffff>!", 20, kTall, "<color=#00ff00>hello world</color>!",
       TagType::hyperlink, 0, 10, 0, 0},
      // The text kind is never limited and takes its sizes as written.
      {"中<t=5|Label|hi|40|100|18>", 20, 60, "中<quad Size=100 Width=0.4>", TagType::text, 1, 1, 40,
       100},
  };
  for (const Case& c : cases) {
    TagDict dict;
    auto out = ParseTags(c.source, c.fs, c.maxH, dict);
    ASSERT_TRUE(out) << c.source << ": " << out.error();
    EXPECT_EQ(*out, c.layout) << c.source;
    ASSERT_EQ(dict.ordered().size(), 1u) << c.source;
    const EmojiText::TagData* t = dict.Find(c.key);
    ASSERT_NE(t, nullptr) << c.source;
    EXPECT_EQ(t->Type, c.type) << c.source;
    EXPECT_EQ(t->Length, c.length) << c.source;
    EXPECT_EQ(t->Size, c.fs) << c.source;
    EXPECT_FLOAT_EQ(t->Width, c.w) << c.source;
    EXPECT_FLOAT_EQ(t->Height, c.h) << c.source;
  }
}

TEST(EmojiTag, FieldsOfLinksButtonsAndTexts) {
  TagDict dict;
  auto out = ParseTags("<t=4|00ff00|go on|id7|2|ffffff><t=3|b|0|0|buy><t=5|n|shown|1|1|18>", 20,
                       kTall, dict);
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(dict.ordered().size(), 3u);
  const auto& link = *dict.ordered()[0];
  EXPECT_EQ(link.code, "id7");
  EXPECT_EQ(link.lineWidth, 2);
  EXPECT_EQ(link.lineColor, "#ffffff");
  EXPECT_EQ(link.GetEndIndex(), 4);
  EXPECT_FALSE(link.UseQuad());
  EXPECT_EQ(link.GetPrefabPath(), "DummyImage");
  EXPECT_EQ(dict.ordered()[1]->_startIndex, 4);
  EXPECT_EQ(dict.ordered()[1]->code, "buy");
  EXPECT_EQ(dict.ordered()[1]->GetPrefabPath(), "b");
  EXPECT_EQ(dict.ordered()[2]->code, "shown");
  EXPECT_EQ(dict.ordered()[2]->fontSize, 18);
  EXPECT_EQ(dict.ordered()[2]->_startIndex, 5);
}

TEST(EmojiTag, IconPathsAndTemplates) {
  EmojiText::TagData icon;
  icon.Type = TagType::icon;
  for (auto [name, path] : std::vector<std::pair<const char*, const char*>>{
           {"star", "star.png"}, {"ui/star.png", "ui/star.png"}, {"a.JPG", "a.JPG"}}) {
    icon.name = name;
    EXPECT_EQ(icon.GetIconPath(), path);
  }
  EXPECT_EQ(icon.GetPrefabPath(), "EmojiImage");
  EmojiText::TagData other;
  other.Type = TagType::button;
  engine::LogCapture cap;
  EXPECT_EQ(other.GetIconPath(), "");
  EXPECT_TRUE(cap.Has(engine::LogLevel::Error, "找不到类型:button"));
}

TEST(EmojiTag, BadInputStaysTextIsRemovedOrFails) {
  struct Case {
    const char* source;
    bool ok;
    const char* layout;  // when ok
    size_t tags;
  };
  const Case cases[] = {
      {"a<t=1|star|0|0 b", true, "a<t=1|star|0|0 b", 0},                // no closing '>': text
      {"<t=9|x|y>ab<t=1|s|0|0>", true, "ab<quad Size=20 Width=1>", 1},  // no kind: removed
      {"<t=4|fff||id>z", true, "<color=#fff></color>z", 0},  // a link with nothing to show
      {"<t=1|star|0>", false, "", 0},                        // too few fields
      {"<t=3|b|0|0>", false, "", 0},
      {"<t=4|fff|a>", false, "", 0},
      {"<t=5|n|c|1|1>", false, "", 0},
      {"<t=x|star|0|0>", false, "", 0},  // the type is no number
      {"<t=1|star|w|0>", false, "", 0},  // nor a size
      {"<t=1|star|nan|0>", false, "", 0},
      {"<t=5|n|c|1|1|big>", false, "", 0},  // nor the font size
      {"<t=4|fff|a|id|wide>", false, "", 0},
  };
  for (const Case& c : cases) {
    TagDict dict;
    auto out = ParseTags(c.source, 20, kTall, dict);
    EXPECT_EQ(bool(out), c.ok) << c.source;
    if (!out) continue;
    EXPECT_EQ(*out, c.layout) << c.source;
    EXPECT_EQ(dict.ordered().size(), c.tags) << c.source;
  }
  // The type 9 tag adds nothing to the visible count: the icon after "ab" is at 2.
  TagDict dict;
  ASSERT_TRUE(ParseTags("<t=9>ab<t=1|s|0|0>", 20, kTall, dict));
  EXPECT_NE(dict.Find(2), nullptr);
}

TEST(EmojiTag, PlaceholdersWriteShortestNumbersAndVisibleLengthSkipsMarkup) {
  EXPECT_EQ(EmojiText::Placeholder(15, 30), "<quad Size=30 Width=0.5>");
  EXPECT_EQ(EmojiText::Placeholder(36, 36), "<quad Size=36 Width=1>");
  EXPECT_EQ(EmojiText::StripMarkup("<B>a b</b>\r\n<Tx>中<size=3>"), "ab<Tx>中");
  EXPECT_EQ(EmojiText::VisibleLength("<B>a b</b>\r\n<Tx>中<size=3>"), 7);
  EXPECT_EQ(EmojiText::VisibleLength("bad \xff\xfe utf"), 8);  // an invalid byte is one character
}

TEST(EmojiTag, LongTextsWithManyTagsParseInOnePass) {
  std::string src;
  for (int i = 0; i < 5000; ++i) src += "abcdefghijklmn<t=1|s|0|0>";
  // And as many unclosed tags after the last '>', which must stay text.
  std::string tail;
  for (int i = 0; i < 5000; ++i) tail += "<t=1|s";
  TagDict dict;
  auto out = ParseTags(src + tail, 20, kTall, dict);
  ASSERT_TRUE(out);
  EXPECT_EQ(dict.ordered().size(), 5000u);
  EXPECT_EQ(dict.ordered().back()->_startIndex, 4999 * 15 + 14);
  EXPECT_EQ(out->substr(out->size() - tail.size()), tail);
}

}  // namespace
