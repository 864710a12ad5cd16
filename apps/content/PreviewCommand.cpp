/*
 * Builds the bundles of a content folder into a temporary data folder, loads one layout from them
 * through the resource manager, renders one frame and writes it as a PNG. Parse turns the words
 * into Options, and RunPreviewCommand does the rest in a fixed order: globals, build, engine
 * setup, manifest, bundle, layout, picture. Nothing advances by itself, so each asynchronous
 * request sets a local flag from its callback, and StepUntil steps frames until the flag is up.
 * With outlines on, Visit collects the rectangles and Outline paints them into the finished
 * picture. ScratchFolder and EngineScope clean up on each return path.
 */
#include "PreviewCommand.h"

#include <rapidjson/document.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetWorker.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Display.h"
#include "engine/render/PixelBuffer.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"
#include "shell/content/BundleCommands.h"
#include "shell/resources/ResourceManager.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/Util.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Loads that have not arrived after this many frames never will: the frame loop is stepped
// by hand, so nothing else waits.
constexpr int kLoadFrames = 600;
// After the layout is made: its starts, one layout pass and the meshes.
constexpr int kSettleFrames = 4;
// Bounds the memory of the picture: at four bytes a pixel, 8192 x 8192 takes 256 MiB.
constexpr int kMaxScreenSide = 8192;
constexpr uint32_t kOutlineColor = 0xFFFF00FF;  // opaque magenta, as r | g<<8 | b<<16 | a<<24

// An empty src, out, bundle or asset counts as not given; the other fields keep these defaults
// when their option is absent.
struct Options {
  fs::path src, out;
  std::string bundle, asset;
  int width = 720, height = 1280;
  LuaFramework::Language language = LuaFramework::Language::none;
  bool outline = false;
};

const char* kUsage =
    "usage: preview SRC --bundle NAME --asset NAME --out FILE.png [--screen WxH] [--lang L] "
    "[--outline]\n";

// Options may stand before or after SRC, and a repeated option replaces the earlier value. What is
// required is checked only after the last word.
engine::Result<Options> Parse(const std::vector<std::string>& args) {
  using R = engine::Result<Options>;
  Options o;
  bool haveSrc = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word as it stands, even one that begins with "--", and moves i past it so
    // that the loop does not read it again.
    auto value = [&](std::string* dst) {
      if (i + 1 >= args.size()) return false;
      *dst = args[++i];
      return true;
    };
    std::string v;
    if (a == "--bundle") {
      if (!value(&o.bundle)) return R::Fail("--bundle needs a bundle name");
    } else if (a == "--asset") {
      if (!value(&o.asset)) return R::Fail("--asset needs a layout name");
    } else if (a == "--out") {
      if (!value(&v)) return R::Fail("--out needs a file name");
      o.out = v;
    } else if (a == "--screen") {
      if (!value(&v)) return R::Fail("--screen needs WxH");
      size_t x = v.find('x');
      int w = 0, h = 0;
      // The whole part must be digits: from_chars stops at the first other character, so in
      // "720x1280x2" the second part ends early and is refused. An empty part, as in "720x", and a
      // number too large for int come back as an error in ec.
      auto okPart = [](std::string_view s, int* n) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *n);
        return ec == std::errc{} && end == s.data() + s.size() && *n > 0 && *n <= kMaxScreenSide;
      };
      if (x == std::string::npos || !okPart(std::string_view(v).substr(0, x), &w) ||
          !okPart(std::string_view(v).substr(x + 1), &h))
        return R::Fail("--screen needs WxH, each from 1 to " + std::to_string(kMaxScreenSide) +
                       ", got \"" + v + "\"");
      o.width = w;
      o.height = h;
    } else if (a == "--lang") {
      if (!value(&v)) return R::Fail("--lang needs a language");
      if (!LuaFramework::ParseLanguage(v, &o.language))
        return R::Fail("unknown language \"" + v + "\" (none, cn, tcn, en, vn, jap)");
    } else if (a == "--outline") {
      o.outline = true;
    } else if (a.starts_with("--")) {
      // Tested after the known options, so a mistyped one is not mistaken for the content folder.
      // A folder whose name begins with two dashes can be given as ./--name.
      return R::Fail("unknown option " + a);
    } else if (!haveSrc) {
      o.src = a;
      haveSrc = true;
    } else {
      return R::Fail("one content folder only, got another: " + a);
    }
  }
  // An option given with an empty value ends here too, as if it were missing.
  if (!haveSrc || o.bundle.empty() || o.asset.empty() || o.out.empty())
    return R::Fail("needs SRC, --bundle, --asset and --out");
  return o;
}

// The data folder the player would extract into, under a folder of this run's own.
class ScratchFolder {
 public:
  // mkdtemp replaces the six X's in the string's own buffer and creates the folder. On failure
  // path_ stays empty, which is what the caller tests for and what keeps the destructor from
  // removing anything.
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "gameshell-preview-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    // The error_code form does not throw when a file cannot be removed, as a destructor must not.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The condition is tested before each step, so a callback that has already run costs no frame. It
// is called once more for the result and must therefore have no side effects.
bool StepUntil(const std::function<bool()>& done) {
  for (int i = 0; i < kLoadFrames && !done(); ++i) FrameLoop::Step();
  return done();
}

// Walks from the object up to its root, putting each name in front: Icon in Panel in PreviewCanvas
// gives "PreviewCanvas/Panel/Icon". Siblings with the same name get the same path.
std::string Path(const Transform* t) {
  std::string path;
  for (; t; t = t->parent()) {
    const GameObject* go = t->gameObject();
    path = go->GetName() + (path.empty() ? "" : "/" + path);
  }
  return path;
}

// The rectangle on screen in pixels, bottom-left origin, of a rectangle under a canvas.
std::optional<Rect> ScreenRect(const RectTransform& rt) {
  Canvas* canvas = Canvas::FindFor(&rt);
  if (!canvas) return std::nullopt;
  // A nested canvas is drawn as part of its root, so render mode and camera are read from the root
  // canvas.
  canvas = canvas->rootCanvas();
  auto corners = rt.GetWorldCorners();
  // Without a camera the world corners are taken as screen pixels already; otherwise each corner
  // is projected first.
  Camera* camera =
      canvas->renderMode() == RenderMode::ScreenSpaceOverlay ? nullptr : canvas->worldCamera();
  // Starting from reversed infinities, the first corner sets all four bounds. Taking the extremes
  // of all corners gives a rotated rectangle its upright bounding box: a square of side 100 turned
  // by 45 degrees comes out about 141 wide.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (Vector3 c : corners) {
    if (camera) c = camera->WorldToScreenPoint(c);
    x0 = std::min(x0, c.x);
    y0 = std::min(y0, c.y);
    x1 = std::max(x1, c.x);
    y1 = std::max(y1, c.y);
  }
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Paints a one-pixel frame along the outermost pixels the rectangle touches. The far edge is
// exclusive, hence the - 1: x = 10 with width 5 covers columns 10 to 14, while x = 10.4 covers 10
// to 15.
void Outline(render::PixelBuffer& image, const Rect& r) {
  // Screen rows count up from the bottom; the picture's from the top.
  const int x0 = int(std::floor(r.x)), x1 = int(std::ceil(r.x + r.width)) - 1;
  const int top = int(std::ceil(r.y + r.height)) - 1, bottom = int(std::floor(r.y));
  // Clips pixel by pixel, so a rectangle partly off the screen still shows its visible edges. In a
  // picture 1280 high, screen y 0 lands in row 1279.
  auto put = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    const int row = image.height - 1 - y;
    uint8_t* p = image.rgba.data() + (size_t(row) * size_t(image.width) + size_t(x)) * 4;
    p[0] = kOutlineColor & 0xFF;
    p[1] = (kOutlineColor >> 8) & 0xFF;
    p[2] = (kOutlineColor >> 16) & 0xFF;
    p[3] = 0xFF;
  };
  for (int x = x0; x <= x1; ++x) {
    put(x, bottom);
    put(x, top);
  }
  for (int y = bottom; y <= top; ++y) {
    put(x0, y);
    put(x1, y);
  }
}

// Goes depth first with parents ahead of children, so a child's outline is painted over its
// parent's. An inactive object ends its whole branch. An object without a RectTransform or a
// canvas adds no entry, but its children are still visited.
void Visit(const Transform* t, std::vector<std::pair<std::string, Rect>>& found) {
  const GameObject* go = t->gameObject();
  if (!go->activeInHierarchy()) return;
  if (auto* rt = dynamic_cast<const RectTransform*>(t))
    if (auto r = ScreenRect(*rt)) found.emplace_back(Path(t), *r);
  for (int i = 0; i < t->childCount(); ++i) Visit(t->GetChild(i), found);
}

// Rounds to one decimal and lets the stream drop a trailing zero: 12.345 becomes "12.3" and 720
// stays "720".
std::string Number(float v) {
  std::ostringstream s;
  s << std::round(v * 10) / 10;
  return s.str();
}

// Everything the run set on the engine's globals, put back however it ends.
struct EngineScope {
  ~EngineScope() {
    render::Display::Shutdown();
    World::Get().Reset();
    AssetWorker::SetInline(false);
    LuaFramework::AppConst::VersionInfo = nullptr;
  }
};

}  // namespace

int RunPreviewCommand(const std::vector<std::string>& args, const fs::path& appDir,
                      const LuaFramework::AppSettings& settings, std::ostream& out,
                      std::ostream& err) {
  auto parsed = Parse(args);
  if (!parsed) {
    err << "preview: " << parsed.error() << "\n" << kUsage;
    return 2;
  }
  const Options& o = *parsed;
  ScratchFolder scratch;
  if (scratch.path().empty()) {
    err << "preview: cannot make a scratch folder under " << fs::temp_directory_path().string()
        << "\n";
    return 1;
  }

  using LuaFramework::AppConst;
  // Made before the first global is changed, so that early returns undo the changes too. Being
  // declared after scratch, it is destroyed first: the engine lets go of its world while the data
  // folder still exists.
  EngineScope scope;
  Application::SetDataPath(appDir.string());
  Application::SetPersistentDataPath(scratch.path().string());
  auto version = std::make_shared<VersionSpace::VersionConfig>();
  // Only resEncryption is taken from the source's version file. If the file is missing, does not
  // parse or holds another type there, the default of VersionConfig stands.
  if (auto v = engine::ReadFileBytes(o.src / "VersionConfig.json")) {
    rapidjson::Document doc;
    doc.Parse(v->data(), v->size());
    if (doc.IsObject() && doc.HasMember("resEncryption") && doc["resEncryption"].IsBool())
      version->resEncryption = doc["resEncryption"].GetBool();
  }
  AppConst::VersionInfo = version;
  AppConst::DebugMode = false;
  AppConst::language = o.language;

  // The bundles as the player's data folder holds them once the content is extracted.
  std::ostringstream buildOut;
  const fs::path resources = appDir / "Resources";
  // The build's normal output goes to buildOut and is dropped, so that out carries nothing but
  // rectangle lines; its errors still reach err. A usage error keeps its code 2, and other
  // failures become 1.
  if (int code = RunBuildCommand({o.src.string(), LuaFramework::Util::DataPath()}, settings,
                                 buildOut, err, &resources);
      code != 0)
    return code == 2 ? 2 : 1;

  // Clock, screen size, worker mode and renderer are all in place before the host object is made
  // and StepUntil runs its first frame.
  FrameLoop::SetClock(std::make_unique<FixedClock>(1.0 / 60));
  Screen::SetSize(o.width, o.height);
  // Loads complete in the frame they are asked in: the picture never depends on timing.
  AssetWorker::SetInline(true);
  render::Display::Use(render::CreateOffscreenRenderer());

  GameObject* host = GameObject::Create("GameManager");
  Object::DontDestroyOnLoad(host);
  auto* rm = host->AddComponent<ResourceManager>();
  bool initialized = false;
  rm->Initialize([&] { initialized = true; });
  if (!StepUntil([&] { return initialized; })) {
    err << "preview: the built content's manifest did not load\n";
    return 1;
  }

  const std::string real = rm->GetRealBundleName(o.bundle);
  // Looking the name up before loading tells an unknown bundle apart from one that fails to load,
  // and allows the known names to be listed.
  if (!rm->dependenciesMap.count(real)) {
    err << "preview: no bundle \"" << o.bundle << "\" in " << o.src.string() << " (bundles:";
    // The keys have the form GetRealBundleName returns; the list leaves out their last three
    // characters and the names under lua/.
    for (const auto& [name, deps] : rm->dependenciesMap)
      if (!name.starts_with("lua/")) err << " " << name.substr(0, name.size() - 3);
    err << ")\n";
    return 1;
  }
  // Two flags, because a failed load also calls back: waiting for bundleOk alone would step
  // through all 600 frames before reporting it.
  bool loaded = false, bundleOk = false;
  rm->LoadBundle(o.bundle, [&](bool ok) {
    loaded = true;
    bundleOk = ok;
  });
  if (!StepUntil([&] { return loaded; }) || !bundleOk || !rm->GetAB(o.bundle)) {
    err << "preview: the bundle \"" << o.bundle << "\" did not load\n";
    return 1;
  }
  // The kind is part of the question, so an asset of this name that is not a template does not
  // count as a layout.
  if (!rm->GetAB(o.bundle)->Contains(o.asset, AssetKind::Template)) {
    err << "preview: no layout \"" << o.asset << "\" in the bundle \"" << o.bundle
        << "\" (layouts:";
    for (const BundleEntry& e : rm->GetAB(o.bundle)->file().entries())
      if (e.kind == AssetKind::Template) err << " " << e.name;
    err << ")\n";
    return 1;
  }

  // As with the bundle, made ends the wait even when the object passed is null, and root then
  // tells whether there is a layout.
  bool made = false;
  Handle<GameObject> root;
  rm->CreateGameObject(o.bundle, o.asset, nullptr, false, [&](GameObject* go) {
    made = true;
    root = go;
  });
  if (!StepUntil([&] { return made; }) || !root.Get()) {
    err << "preview: the layout \"" << o.asset << "\" could not be made (see the log above)\n";
    return 1;
  }
  // A layout with no canvas anywhere in it goes under one like the player's interface root.
  if (root->GetComponentsInChildren(reflect::TypeOf<Canvas>(), true).empty()) {
    GameObject* canvasObject = RectTransform::CreateUIObject("PreviewCanvas", nullptr);
    canvasObject->AddComponent<Canvas>();
    auto* scaler = canvasObject->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    // The same as the default --screen size, where one layout unit is thus one pixel; with
    // --screen 1440x2560 it is two.
    scaler->referenceResolution = {720, 1280};
    root->transform()->SetParent(canvasObject->transform(), false);
  }
  for (int i = 0; i < kSettleFrames; ++i) FrameLoop::Step();

  render::PixelBuffer image;
  // An empty picture counts as a failure, so no PNG without pixels is written.
  if (!render::Display::RenderFrame(&image) || image.empty()) {
    err << "preview: the offscreen renderer drew nothing\n";
    return 1;
  }
  if (o.outline) {
    std::vector<std::pair<std::string, Rect>> found;
    // Starts from the topmost ancestor, which may be the added PreviewCanvas, just as Path does.
    const Transform* top = root->transform();
    while (top->parent()) top = top->parent();
    Visit(top, found);
    // The numbers are printed unclipped: an object wholly off the screen has a line here but no
    // outline in the picture.
    for (const auto& [path, r] : found) {
      Outline(image, r);
      out << path << " " << Number(r.x) << " " << Number(r.y) << " " << Number(r.width) << " "
          << Number(r.height) << "\n";
    }
  }
  // The rectangle lines are already printed when this fails, so the return code decides whether
  // the run succeeded.
  if (!render::WritePng(image, o.out.string())) {
    err << "preview: cannot write " << o.out.string() << "\n";
    return 1;
  }
  return 0;
}
