// EmojiText: a text widget whose string may hold inline tags (see EmojiTag.h). Each tag is
// replaced by markup the layout engine understands; after every mesh build the widget finds
// where the layout put each tag and, on the next frame, places overlay objects there, taken
// from the cache every rich text widget shares (EmojiCache.h). Clicks on buttons and links
// go to one script callback with the tag's code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/ui/bind/IText.h"
#include "shell/ui/richtext/EmojiCache.h"
#include "shell/ui/richtext/EmojiTag.h"

namespace EmojiText {

class EmojiText : public IText {
  GS_OBJECT(EmojiText, IText)

 public:
  using ClickCall = std::function<void(std::string)>;
  using SpriteLoadCall = std::function<void(std::string, engine::Image*)>;

  // Told the tag's code when a button or link is clicked.
  static inline ClickCall onClickEvent;
  // Loads an icon's sprite (path, image widget); icons stay blank without it.
  static inline SpriteLoadCall spriteLoad;

  // Sets the source string: tags are parsed at the current font size. A malformed tag
  // throws (the widget keeps what it showed).
  void SetText(std::string value) override;
  const std::string& lastText() const { return _lastText; }

  // Forgets the callbacks and every pooled entry; parked objects stay where they are.
  static void ClearStaticCache();
  // s without markup tags (those not starting with t), line breaks and spaces.
  static std::string GetText(const std::string& s);

  void CreateIcon(std::shared_ptr<TagData> tag);
  void CreateEmoji(std::shared_ptr<TagData> tag);
  void CreateButton(std::shared_ptr<TagData> tag);
  void CreateHyperlink(std::shared_ptr<TagData> tag);
  void CreateText(std::shared_ptr<TagData> tag);

  // The tags of the current text in the order they appear.
  const std::vector<std::shared_ptr<TagData>>& tags() const { return _tagDict.ordered(); }
  // The overlay objects shown now.
  const std::vector<std::unique_ptr<CacheImage>>& shownImages() const { return _showImageList; }
  const std::vector<std::unique_ptr<CacheButton>>& shownButtons() const { return _showButtonList; }
  const std::vector<std::unique_ptr<CacheDummyImage>>& shownLinks() const {
    return _showDummyImageList;
  }
  const std::vector<std::unique_ptr<CacheText>>& shownTexts() const { return _showTextList; }
  const std::vector<std::unique_ptr<CacheEmoji>>& shownEmojis() const { return _showEmojiList; }
  // Entries free for any widget, by kind.
  static size_t PooledCount();

  // The tallest an icon, emoji or button may be (plus 5): unlimited when the widget's height
  // follows its content or a layout group sets it.
  float GetMaxH() const;

 protected:
  void Update() override;
  void OnPopulateMesh(engine::VertexHelper& vh) override;
  void OnDestroy() override;

 private:
  // Returns every shown object to the cache, places the valid tags, parks what is left.
  void CreateTag();
  template <class Entry>
  void GetFromPool(std::vector<std::unique_ptr<Entry>>* pool, const std::shared_ptr<TagData>& tag,
                   std::function<void(std::unique_ptr<Entry>)> callback);
  void Place(CacheItem& item, const TagData& tag) const;

  std::vector<std::unique_ptr<CacheImage>> _showImageList;
  std::vector<std::unique_ptr<CacheText>> _showTextList;
  std::vector<std::unique_ptr<CacheButton>> _showButtonList;
  std::vector<std::unique_ptr<CacheDummyImage>> _showDummyImageList;
  std::vector<std::unique_ptr<CacheEmoji>> _showEmojiList;
  TagDict _tagDict;
  bool _dirty = false;
  std::string _lastText;
  int _lastSize = -1;
};

}  // namespace EmojiText
