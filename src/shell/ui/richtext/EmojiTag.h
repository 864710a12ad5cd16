// The inline tags of rich text: "<t=type|field|...>" stands for an icon, an animated emoji, a
// button, a hyperlink or a separately styled text. Parsing turns a source string into the
// string the layout engine sees (a blank placeholder square per object, coloured text per
// link) and the tags keyed by the visible character they start at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/Math.h"
#include "engine/runtime/Result.h"

namespace EmojiText {

enum class TagType : int32_t { icon = 1, emoji = 2, button = 3, hyperlink = 4, text = 5 };

// A click rectangle of a link in widget space (from its lower-left corner).
struct TagBound {
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct TagData {
  TagType Type = TagType(0);
  std::string name;    // icon: sprite name; emoji, button, text: template name
  std::string code;    // button, hyperlink: the click code; text: the string shown
  int32_t Length = 0;  // visible characters the tag takes in the laid-out text
  std::string PopulateText;
  engine::Vector3 StartPosition;
  float Width = 0, Height = 0;
  int32_t Size = 0;  // the widget's font size when parsed
  bool Valid = false;
  int32_t fontSize = 0;   // text: the text object's size; 0 or less keeps the template's
  int32_t lineWidth = 0;  // hyperlink: underline inset; 0 or less draws no underline
  std::string lineColor;
  int32_t _startIndex = 0;
  std::vector<TagBound> _boundList;

  void SetStartIndex(int32_t i) { _startIndex = i; }
  int32_t GetEndIndex() const { return _startIndex + Length; }
  bool UseQuad() const { return Type != TagType::hyperlink; }
  void SetValid(bool b) { Valid = b; }
  void AddBound(TagBound r) { _boundList.push_back(r); }
  void ClearBound() { _boundList.clear(); }
  const std::vector<TagBound>& boundList() const { return _boundList; }
  // The overlay starts at p; its box is centred on a line of the font size.
  void SetStartPosition(engine::Vector3 p) {
    StartPosition = {p.x, p.y - (Height - float(Size)) / 2, p.z};
  }
  // The template the overlay object is made from ("EmojiImage" for icons, "DummyImage" for
  // links, the tag's name otherwise).
  std::string GetPrefabPath() const;
  // The sprite path of an icon; other kinds log an error and give "".
  std::string GetIconPath() const;
};

const char* TagTypeName(TagType t);

// Tags keyed by visible character index, enumerated in the order they were added.
class TagDict {
 public:
  void Clear();
  void Add(std::shared_ptr<TagData> tag);
  TagData* Find(int32_t index) const;
  const std::vector<std::shared_ptr<TagData>>& ordered() const { return ordered_; }
  bool empty() const { return ordered_.empty(); }

 private:
  std::vector<std::shared_ptr<TagData>> ordered_;
  std::unordered_map<int32_t, TagData*> byIndex_;
};

// The number of visible characters (quads) the layout engine makes of s: s without markup
// tags whose name does not start with t, line breaks and spaces.
int VisibleLength(std::string_view s);
// s with every such tag, line break and space taken out.
std::string StripMarkup(std::string_view s);

// The placeholder markup for a w × h object: "<quad Size=h Width=w/h>".
std::string Placeholder(float w, float h);

// One tag's fields (the run between "<t=" and ">") at font size fs under the height limit
// maxH; fails on too few fields or a field that should be a number and is not.
engine::Result<std::shared_ptr<TagData>> ParseTagFields(std::string_view fields, int fs,
                                                        float maxH);

// The layout string of source; every tag that takes a visible place goes into dict under
// the visible index it starts at (dict is emptied first). Fails on a malformed tag.
engine::Result<std::string> ParseTags(std::string_view source, int fs, float maxH, TagDict& dict);

}  // namespace EmojiText
