/*
 * Shows text with overlay objects placed on top of it. SetText parses the source into a layout
 * string and tags; OnPopulateMesh builds the mesh from that string, notes where each tag's quad
 * landed and sets _dirty; the next Update then calls CreateTag to place the overlays. Entries come
 * from static pools shared by all widgets, or from a template load when none is free, and leave
 * the pool for the widget's own lists while shown. Positions are good only after a mesh was built,
 * so SetText clears _dirty and a new text waits for its own mesh.
 */
#include "shell/ui/richtext/EmojiText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <map>

#include "engine/assets/Asset.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/layout/ContentSizeFitter.h"
#include "engine/ui/layout/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/widgets/Button.h"
#include "shell/resources/BundleObj.h"
#include "shell/resources/ResourceManager.h"

namespace EmojiText {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

namespace {

// Serves as "no height limit" and as the starting value of empty rectangles, where the first min
// or max replaces it.
constexpr float kLargest = std::numeric_limits<float>::max();

// Entries free for any widget. Icons, buttons and texts are reused whatever template they
// came from; emojis only for the same name.
struct SharedPools {
  std::vector<std::unique_ptr<CacheImage>> images;
  std::vector<std::unique_ptr<CacheText>> texts;
  std::vector<std::unique_ptr<CacheButton>> buttons;
  std::vector<std::unique_ptr<CacheDummyImage>> dummyImages;
  std::map<std::string, std::vector<std::unique_ptr<CacheEmoji>>> emojis;
};

SharedPools& Pools() {
  static SharedPools p;
  return p;
}

template <class Entry>
void PushListToPool(std::vector<std::unique_ptr<Entry>>& pool,
                    std::vector<std::unique_ptr<Entry>>& list) {
  // Entries go to the end of the pool and GetFromPool searches from the end, so a widget that
  // places its tags again mostly gets its own recent objects back.
  for (auto& e : list) {
    e->Used = false;
    pool.push_back(std::move(e));
  }
  list.clear();
}

template <class Entry>
void HideUnuse(std::vector<std::unique_ptr<Entry>>& pool) {
  // This also visits entries parked earlier by any widget; for these, parking again only repeats
  // the same parent and position.
  for (auto& e : pool)
    if (!e->Used) e->SetActive(false);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An HTML colour: "#" with six or eight hex digits, or a colour name.
bool ParseHtmlColor(const std::string& s, engine::Color* out) {
  if (!s.empty() && s[0] == '#') {
    const size_t n = s.size() - 1;
    if (n != 6 && n != 8) return false;
    // Alpha starts at 255 and is overwritten only by an eight-digit colour: "#ff8000" gives 255,
    // 128, 0, 255.
    std::array<int, 4> c{0, 0, 0, 255};
    for (size_t i = 0; i < n / 2; ++i) {
      const int hi = HexDigit(s[1 + 2 * i]), lo = HexDigit(s[2 + 2 * i]);
      if (hi < 0 || lo < 0) return false;
      c[i] = hi * 16 + lo;
    }
    *out = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
    return true;
  }
  static const std::map<std::string, uint32_t> kNames = {
      {"red", 0xff0000},       {"cyan", 0x00ffff},   {"blue", 0x0000ff},   {"darkblue", 0x0000a0},
      {"lightblue", 0xadd8e6}, {"purple", 0x800080}, {"yellow", 0xffff00}, {"lime", 0x00ff00},
      {"fuchsia", 0xff00ff},   {"white", 0xffffff},  {"silver", 0xc0c0c0}, {"grey", 0x808080},
      {"gray", 0x808080},      {"black", 0x000000},  {"orange", 0xffa500}, {"brown", 0xa52a2a},
      {"maroon", 0x800000},    {"green", 0x008000},  {"olive", 0x808000},  {"navy", 0x000080},
      {"teal", 0x008080},      {"aqua", 0x00ffff},   {"magenta", 0xff00ff}};
  std::string lower = s;
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  auto it = kNames.find(lower);
  if (it == kNames.end()) return false;
  *out = {((it->second >> 16) & 0xff) / 255.0f, ((it->second >> 8) & 0xff) / 255.0f,
          (it->second & 0xff) / 255.0f, 1};
  return true;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

}  // namespace

// Counts free entries only; those a widget is showing are in its own lists.
size_t EmojiText::PooledCount() {
  SharedPools& p = Pools();
  size_t n = p.images.size() + p.texts.size() + p.buttons.size() + p.dummyImages.size();
  for (auto& [name, list] : p.emojis) n += list.size();
  return n;
}

// Entries now shown are not touched: their widgets still hold them and put them into the emptied
// pools at their next CreateTag.
void EmojiText::ClearStaticCache() {
  onClickEvent = nullptr;
  spriteLoad = nullptr;
  SharedPools& p = Pools();
  p.images.clear();
  p.texts.clear();
  p.buttons.clear();
  p.dummyImages.clear();
  p.emojis.clear();
}

std::string EmojiText::GetText(const std::string& s) { return StripMarkup(s); }

// The limit is the widget's own height, unless that height follows from the content. A fitter with
// a preferred vertical size, or a layout group controlling child heights, lifts the limit, since
// objects could otherwise be shrunk to a height that they themselves decide.
float EmojiText::GetMaxH() const {
  GameObject* go = gameObject();
  if (auto* fitter = go->GetComponent<engine::ContentSizeFitter>();
      fitter && fitter->verticalFit() == engine::ContentSizeFitter::FitMode::PreferredSize)
    return kLargest;
  for (engine::Transform* t = go->transform(); t; t = t->parent()) {
    if (auto* group = t->gameObject()->GetComponent<engine::HorizontalOrVerticalLayoutGroup>()) {
      if (group->childControlHeight()) return kLargest;
      // Only the nearest group counts, searching from this object upwards; groups further out do
      // not matter.
      break;
    }
  }
  RectTransform* rt = rectTransform();
  return rt ? rt->rect().height : 0;
}

void EmojiText::SetText(std::string value) {
  // Parsed aside: a malformed tag leaves the widget as it was.
  TagDict tags;
  // OrThrow leaves the function on a malformed tag before any member has been written.
  std::string parsed = engine::OrThrow(ParseTags(value, fontSize(), GetMaxH(), tags));
  _tagDict = std::move(tags);
  _lastText = std::move(value);
  // Default object sizes and the vertical centring depend on the font size, so Update compares it
  // with this value to know when the source must be parsed again.
  _lastSize = fontSize();
  _dirty = false;
  // The same source twice must still build a new mesh (and so place its tags again).
  if (parsed == text()) parsed += ' ';
  IText::SetText(std::move(parsed));
}

void EmojiText::Update() {
  // Without a font no mesh is built either; _dirty keeps its value, so placing waits until there
  // is one.
  if (!fontAsset()) return;
  if (_lastSize != -1 && _lastSize != fontSize()) {
    // Stored before the call, so that a throw from SetText does not bring the same attempt back
    // every frame.
    _lastSize = fontSize();
    // The parameter is taken by value, so the source is copied before SetText assigns to
    // _lastText.
    SetText(_lastText);
    return;
  }
  if (_dirty) {
    // Cleared first: if placing leads to a new mesh, the flag set by that build must survive for
    // the next Update.
    _dirty = false;
    CreateTag();
  }
}

// The generator gives four vertices for each visible character, so vertex i belongs to quad i / 4,
// the same index the tags are keyed by. Each finished quad is scaled, checked against the tags and
// added to the mesh. Object tags get a start position from their placeholder quad, links a
// rectangle for each line they cover.
void EmojiText::OnPopulateMesh(engine::VertexHelper& vh) {
  if (!fontAsset()) return;
  RectTransform* rt = rectTransform();
  const engine::Rect r = rt ? rt->rect() : engine::Rect{};
  engine::text::TextGenerator& gen = cachedTextGenerator();
  gen.Populate(text(), GetGenerationSettings({r.width, r.height}));
  vh.Clear();
  // A tag becomes valid again only when its quad turns up below, so tags whose characters were cut
  // off by the layout get no overlay.
  for (const auto& tag : _tagDict.ordered()) tag->SetValid(false);
  const auto& verts = gen.verts();
  // An emptied text still places once more, so the overlays of the old one go away.
  _dirty = true;
  if (verts.empty()) return;

  // The generator works in pixels; this factor brings its vertices to the widget's units.
  const float upp = 1.0f / pixelsPerUnit();
  const Vector2 pivot = rt ? rt->pivot() : Vector2{0.5f, 0.5f};
  // Vertices are measured from the pivot, tags from the lower-left corner. With width 200 and
  // pivot 0.5 the offset is 100, so a vertex at x = -100 lies at 0.
  const float xOffset = r.width * pivot.x;
  const float yOffset = r.height * pivot.y;
  const auto& lines = gen.lines();
  auto lineOf = [&lines](int quad) {
    auto it =
        std::upper_bound(lines.begin(), lines.end(), quad,
                         [](int q, const engine::text::LineInfo& l) { return q < l.startQuadIdx; });
    return int(it - lines.begin()) - 1;
  };

  TagData* link = nullptr;
  // The open link's rectangle on its current line.
  float xMin = kLargest, yMin = kLargest, xMax = -kLargest, yMax = -kLargest;
  bool rectStarted = false;
  float lastCharMinY = kLargest;
  auto addRect = [&](TagData& t) {
    t.AddBound({xMin + xOffset, yMin + yOffset, xMax + xOffset, yMax + yOffset});
  };
  auto closeIfLast = [&](int c) {
    // The end index is exclusive: a link starting at 3 with length 4 ends at 7 and is closed by
    // quad 6.
    if (c + 1 != link->GetEndIndex()) return;
    if (rectStarted) addRect(*link);
    rectStarted = false;
    link = nullptr;
  };

  const size_t n = verts.size() - verts.size() % 4;
  for (size_t i = 0; i < n; ++i) {
    const size_t slot = i & 3;
    const engine::text::TextVertex& v = verts[i];
    engine::UIVertex& out = m_TempVerts[slot];
    out.position = {upp * v.position.x, upp * v.position.y, upp * v.position.z};
    out.color = v.color;
    out.uv0 = v.uv;
    out.uv1 = {};
    // A quad can be judged only when its fourth corner is in, so the rest of the loop runs once
    // per character.
    if (slot != 3) continue;
    const int c = int(i / 4);
    float qxMin = kLargest, qyMin = kLargest, qxMax = -kLargest, qyMax = -kLargest;
    for (const engine::UIVertex& q : m_TempVerts) {
      qxMin = std::min(qxMin, q.position.x);
      qyMin = std::min(qyMin, q.position.y);
      qxMax = std::max(qxMax, q.position.x);
      qyMax = std::max(qyMax, q.position.y);
    }
    // A quad whose first two corners coincide has no width. It must not stretch a link's
    // rectangle, but it still counts towards the link's end.
    const bool degenerate = m_TempVerts[0].position.x == m_TempVerts[1].position.x &&
                            m_TempVerts[0].position.y == m_TempVerts[1].position.y;
    auto extend = [&] {
      if (!degenerate) {
        if (!rectStarted) {
          xMin = qxMin, yMin = qyMin, xMax = qxMax, yMax = qyMax;
          lastCharMinY = qyMin;
          rectStarted = true;
        } else if (lastCharMinY != kLargest && lastCharMinY > qyMax) {
          // Wholly below the previous character: the link went on on a new line.
          addRect(*link);
          xMin = qxMin, yMin = qyMin, xMax = qxMax, yMax = qyMax;
          lastCharMinY = qyMin;
        } else {
          xMin = std::min(xMin, qxMin), yMin = std::min(yMin, qyMin);
          xMax = std::max(xMax, qxMax), yMax = std::max(yMax, qyMax);
          lastCharMinY = qyMin;
        }
      }
      closeIfLast(c);
    };
    // While a link is open its quads are not looked up as tags; the search resumes after its last
    // character.
    if (link) {
      extend();
    } else if (TagData* tag = _tagDict.Find(c)) {
      tag->SetValid(true);
      if (tag->UseQuad()) {
        // With all corners at one texture point the placeholder shows no glyphs from the font
        // texture.
        for (engine::UIVertex& q : m_TempVerts) q.uv0 = {};
        // The neighbour on the same line gives the line's bottom: the one before, else the
        // one after, else the placeholder itself.
        const int line = lineOf(c);
        // The loop is at slot 3 here, so i - 4 and i + 4 are the same corner of the neighbouring
        // quads. Those come straight from the generator and still need scaling, unlike
        // m_TempVerts.
        float yRef = m_TempVerts[3].position.y;
        if (c > 0 && lineOf(c - 1) == line)
          yRef = verts[i - 4].position.y * upp;
        else if (i + 4 < n && lineOf(c + 1) == line)
          yRef = verts[i + 4].position.y * upp;
        // SetStartPosition then centres the box on the line: with height 40 and font size 20 it
        // starts 10 below this reference.
        tag->SetStartPosition({xOffset + qxMin, yOffset + yRef, 0});
      } else {
        tag->ClearBound();
        link = tag;
        rectStarted = false;
        // The opening character goes through the same step as the others, so a link of one
        // character is closed right here.
        extend();
      }
    }
    vh.AddUIVertexQuad(m_TempVerts);
  }
  if (custom_style == FontStyle::Bold) AddBold(vh);
}

// Hands callback an entry that is already under this widget. With a free entry this happens before
// the function returns; otherwise it waits for the template load and may come later, or not at all
// if the load or the instantiation fails.
template <class Entry>
void EmojiText::GetFromPool(std::vector<std::unique_ptr<Entry>>* pool,
                            const std::shared_ptr<TagData>& tag,
                            std::function<void(std::unique_ptr<Entry>)> callback) {
  if (pool && !pool->empty()) {
    for (size_t k = pool->size(); k-- > 0;) {
      if ((*pool)[k]->Used) continue;
      // Taking the entry out of the pool makes the callback its owner and keeps the HideUnuse pass
      // of CreateTag from parking it.
      std::unique_ptr<Entry> e = std::move((*pool)[k]);
      pool->erase(pool->begin() + std::ptrdiff_t(k));
      e->Used = true;
      e->InitFromPool(transform());
      callback(std::move(e));
      return;
    }
  }
  ResourceManager* rm = ResourceManager::main.Get();
  if (!rm) {
    engine::Log::Warning("[EmojiText] 加载方式异常");
    return;
  }
  const std::string templ = tag->GetPrefabPath();
  // Only the bundle name is lowered: "EmojiImage" is loaded as EmojiImage from "Emoji/emojiimage".
  const std::string bundle = "Emoji/" + LowerAscii(templ);
  // A load can outlast the widget, so the callback holds a handle and gives up when the widget is
  // gone.
  engine::Handle<EmojiText> self(this);
  rm->LoadPrefab(bundle, templ, [self, bundle, callback](engine::Prefab* prefab) {
    EmojiText* widget = self.Get();
    if (!prefab || !widget) return;
    GameObject* obj = prefab->Instantiate(widget->transform(), false);
    if (!obj) return;
    BundleObj::Add(obj, bundle);
    auto e = std::make_unique<Entry>();
    // Init has to come before SetActive, which reaches the object through the handles that Init
    // sets.
    e->Init(obj, widget->transform());
    e->Used = true;
    e->SetActive(true);
    callback(std::move(e));
  });
}

void EmojiText::Place(CacheItem& item, const TagData& tag) const {
  RectTransform* rt = item.RectTrans.Get();
  if (!rt) return;
  // Reset made both anchors the same point, so the size delta is the full size of the object.
  rt->SetSizeDelta({tag.Width, tag.Height});
  rt->SetAnchoredPosition({tag.StartPosition.x, tag.StartPosition.y});
}

void EmojiText::CreateIcon(std::shared_ptr<TagData> tag) {
  engine::Handle<EmojiText> self(this);
  GetFromPool<CacheImage>(&Pools().images, tag, [self, tag](std::unique_ptr<CacheImage> e) {
    EmojiText* w = self.Get();
    if (!w) return;
    // The reference stays good after the move below, since only the owning pointer changes place,
    // not the entry.
    CacheImage& item = *e;
    w->_showImageList.push_back(std::move(e));
    if (spriteLoad) {
      // A copy is called, so the callback may replace or clear spriteLoad while it runs.
      SpriteLoadCall load = spriteLoad;
      load(tag->GetIconPath(), item.Image.Get());
    } else {
      engine::Log::Warning("[EmojiText] sprite加载方式异常");
    }
    w->Place(item, *tag);
  });
}

void EmojiText::CreateEmoji(std::shared_ptr<TagData> tag) {
  auto& emojis = Pools().emojis;
  auto found = emojis.find(tag->name);
  // A name with no list yet gives a null pool, which sends GetFromPool straight to the template
  // load.
  auto* pool = found == emojis.end() ? nullptr : &found->second;
  engine::Handle<EmojiText> self(this);
  GetFromPool<CacheEmoji>(pool, tag, [self, tag](std::unique_ptr<CacheEmoji> e) {
    EmojiText* w = self.Get();
    if (!w) return;
    CacheEmoji& item = *e;
    // CreateTag files the entry under this key when it returns it, so it must be set before the
    // entry is shown.
    item.Key = tag->name;
    w->_showEmojiList.push_back(std::move(e));
    w->Place(item, *tag);
  });
}

void EmojiText::CreateButton(std::shared_ptr<TagData> tag) {
  engine::Handle<EmojiText> self(this);
  GetFromPool<CacheButton>(&Pools().buttons, tag, [self, tag](std::unique_ptr<CacheButton> e) {
    EmojiText* w = self.Get();
    if (!w) return;
    CacheButton& item = *e;
    w->_showButtonList.push_back(std::move(e));
    if (engine::Button* b = item.Button.Get()) {
      // A reused button still carries the listener of the tag it served before; left there, one
      // click would report both codes.
      b->onClick().RemoveAllListeners();
      // The code is captured by value, so the listener does not depend on the tag, which the next
      // SetText may drop.
      b->onClick().AddListener([code = tag->code] {
        if (ClickCall call = onClickEvent) call(code);
      });
    }
    w->Place(item, *tag);
  });
}

void EmojiText::CreateHyperlink(std::shared_ptr<TagData> tag) {
  engine::Handle<EmojiText> self(this);
  // Each line of a wrapped link has its own click area, so a link over two lines takes two entries
  // with the same code.
  for (const TagBound& r : tag->boundList()) {
    GetFromPool<CacheDummyImage>(
        &Pools().dummyImages, tag, [self, tag, r](std::unique_ptr<CacheDummyImage> e) {
          EmojiText* w = self.Get();
          if (!w) return;
          CacheDummyImage& item = *e;
          w->_showDummyImageList.push_back(std::move(e));
          if (engine::Button* b = item.Button.Get()) {
            b->onClick().RemoveAllListeners();
            b->onClick().AddListener([code = tag->code] {
              if (ClickCall call = onClickEvent) call(code);
            });
          }
          const float width = r.xMax - r.xMin;
          if (RectTransform* rt = item.RectTrans.Get()) {
            rt->SetSizeDelta({width, r.yMax - r.yMin});
            rt->SetAnchoredPosition({r.xMin, r.yMin});
          }
          if (engine::Image* line = item.Line.Get()) {
            if (tag->lineWidth <= 0) {
              line->gameObject()->SetActive(false);
            } else {
              // A reused entry may have had its underline switched off by an earlier link, so it
              // is switched on explicitly.
              line->gameObject()->SetActive(true);
              // The inset applies at both ends: a rectangle 100 wide with lineWidth 4 gets an
              // underline of 92.
              if (RectTransform* lrt = line->rectTransform())
                lrt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal,
                                               width - 2.0f * float(tag->lineWidth));
              engine::Color c;
              // A missing or unreadable colour leaves the underline's present colour alone.
              if (ParseHtmlColor(tag->lineColor, &c)) line->SetColor(c);
            }
          }
        });
  }
}

void EmojiText::CreateText(std::shared_ptr<TagData> tag) {
  engine::Handle<EmojiText> self(this);
  GetFromPool<CacheText>(&Pools().texts, tag, [self, tag](std::unique_ptr<CacheText> e) {
    EmojiText* w = self.Get();
    if (!w) return;
    CacheText& item = *e;
    w->_showTextList.push_back(std::move(e));
    if (engine::Text* t = item.text.Get()) {
      t->SetText(tag->code);
      if (tag->fontSize > 0) t->SetFontSize(tag->fontSize);
    }
    w->Place(item, *tag);
  });
}

// The order matters: this widget's entries go back first so that they can be taken again, then the
// tags take what they need, and only what is left is parked. Parking first would move each reused
// object to its container and back.
void EmojiText::CreateTag() {
  SharedPools& p = Pools();
  PushListToPool(p.images, _showImageList);
  PushListToPool(p.buttons, _showButtonList);
  PushListToPool(p.dummyImages, _showDummyImageList);
  PushListToPool(p.texts, _showTextList);
  for (auto& e : _showEmojiList) {
    e->Used = false;
    // Emojis go back into the list of their own name, because a different name means a different
    // template.
    p.emojis[e->Key].push_back(std::move(e));
  }
  _showEmojiList.clear();

  // Copied: a placement may load a template whose cached arrival sets a new text.
  const std::vector<std::shared_ptr<TagData>> tags = _tagDict.ordered();
  for (const auto& tag : tags) {
    if (!tag->Valid) continue;
    switch (tag->Type) {
      case TagType::icon: CreateIcon(tag); break;
      case TagType::emoji: CreateEmoji(tag); break;
      case TagType::button: CreateButton(tag); break;
      case TagType::hyperlink: CreateHyperlink(tag); break;
      case TagType::text: CreateText(tag); break;
    }
  }

  // An overlay whose template is still loading is in no pool yet, so this pass does not affect it.
  HideUnuse(p.images);
  HideUnuse(p.buttons);
  HideUnuse(p.dummyImages);
  HideUnuse(p.texts);
  for (auto& [name, list] : p.emojis) HideUnuse(list);
}

// The entries are dropped and not returned to the pools, where other widgets would be handed
// entries whose objects are gone.
void EmojiText::OnDestroy() {
  // The shown objects are children of this widget and go with it.
  _showImageList.clear();
  _showButtonList.clear();
  _showDummyImageList.clear();
  _showEmojiList.clear();
  _showTextList.clear();
  IText::OnDestroy();
}

// Makes the tag types and the widget known to reflection. The text property is registered without
// a getter; the string the widget holds is the layout string with placeholders, not the source
// that was set.
GS_REGISTRATION {
  using engine::reflect::ClassBuilder;
  ClassBuilder<TagType>("TagType")
      .Module("EmojiText")
      .Doc("The kinds of inline tag")
      .Enum("icon", TagType::icon)
      .Enum("emoji", TagType::emoji)
      .Enum("button", TagType::button)
      .Enum("hyperlink", TagType::hyperlink)
      .Enum("text", TagType::text);
  ClassBuilder<TagData>("TagData")
      .Module("EmojiText")
      .Doc("One parsed inline tag and where the layout put it")
      .Constructor<>()
      .Doc("An empty tag of no kind")
      .Field("Type", &TagData::Type)
      .Doc("The tag's kind")
      .Field("name", &TagData::name)
      .Doc("Icon: the sprite name; emoji, button, text: the template name")
      .Field("code", &TagData::code)
      .Doc("Button, hyperlink: the click code; text: the string shown")
      .Field("Length", &TagData::Length)
      .Doc("Visible characters the tag takes in the laid-out text")
      .Field("StartPosition", &TagData::StartPosition)
      .Doc("Where the overlay goes, from the widget's lower-left corner")
      .Field("Width", &TagData::Width)
      .Doc("Overlay width")
      .Field("Height", &TagData::Height)
      .Doc("Overlay height")
      .Field("fontSize", &TagData::fontSize)
      .Doc("Text kind: the text object's font size; 0 or less keeps the template's");
  ClassBuilder<EmojiText>("EmojiText")
      .Module("EmojiText")
      .Doc("Text with inline icons, emojis, buttons, links and styled texts")
      .StaticField("onClickEvent", &EmojiText::onClickEvent)
      .Doc("Told the tag's code when a button or link is clicked")
      .StaticField("spriteLoad", &EmojiText::spriteLoad)
      .Doc("Loads an icon's sprite: (icon path, image widget)")
      .Property("text", nullptr, [](EmojiText& e, const std::string& s) { e.SetText(s); })
      .Doc("Sets the marked-up text; its tags are placed after the next layout")
      .Method("ClearStaticCache", &EmojiText::ClearStaticCache)
      .Doc("Forgets both callbacks and every pooled overlay; parked objects stay")
      .Method("GetText", &EmojiText::GetText, {"s"})
      .Doc("s without markup tags (other than t...), line breaks and spaces")
      .Method("CreateEmoji", &EmojiText::CreateEmoji, {"tag"})
      .Doc("Places an emoji object for the tag (from the cache or a template load)")
      .ReachesScripts()
      .Method("CreateText", &EmojiText::CreateText, {"tag"})
      .Doc("Places a styled text object for the tag (from the cache or a template load)")
      .ReachesScripts();
}

}  // namespace EmojiText
