/*
 * Builds a UI tree with one labelled plot per ease, renders it offscreen and saves the image as a
 * PNG. DrawEasePlot sets the clock, screen size and renderer, makes a single canvas, and has Plot
 * fill one grid cell per ease out of the plain rectangles and texts that Box and Label create.
 * Frames run only once the tree is complete. Clock, screen and display are engine-wide, so a call
 * replaces whatever was set before.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "Pictures.h"
#include "engine/object/GameObject.h"
#include "engine/render/Display.h"
#include "engine/render/PixelBuffer.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Screen.h"
#include "engine/text/Font.h"
#include "engine/tween/Ease.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace gameshell::pictures {

using namespace engine;

namespace {

constexpr int kColumns = 6;
// A cell stacks a 120-pixel plot, a 6-pixel gap and a 28-pixel name: 154 of its 176 pixels, the
// rest separating the rows.
constexpr int kCellW = 200, kCellH = 176;
constexpr int kPlotW = 168, kPlotH = 120;
constexpr int kTitleH = 56;
// The value range a plot shows: Back and Elastic overshoot 0..1 on both sides.
constexpr double kLow = -0.45, kHigh = 1.45;

// With anchors and pivot all at the lower left, the anchored position is a plain offset from the
// parent's corner and the size delta is the full size. The cast needs an object made by
// CreateUIObject.
RectTransform* Place(GameObject* go, float x, float y, float w, float h) {
  auto* rt = static_cast<RectTransform*>(go->transform());
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0, 0});
  rt->SetSizeDelta({w, h});
  rt->SetAnchoredPosition({x, y});
  return rt;
}

// A solid rectangle at (x, y) from the canvas's lower-left corner, y up.
void Box(Transform* parent, float x, float y, float w, float h, Color c) {
  GameObject* go = RectTransform::CreateUIObject("box", parent);
  Place(go, x, y, w, h);
  go->AddComponent<Image>()->SetColor(c);
}

void Label(Transform* parent, const std::string& s, float x, float y, float w, float h, int size,
           Color c) {
  GameObject* go = RectTransform::CreateUIObject("label", parent);
  Place(go, x, y, w, h);
  auto* t = go->AddComponent<Text>();
  t->SetFontSize(size);
  t->SetAlignment(text::TextAnchor::MiddleCenter);
  t->SetColor(c);
  t->SetText(s);
}

// Maps a value to a 0..1 share of the plot's height, clamped to the shown range: 0 gives 0.45 /
// 1.9 = 0.237, about 28 of 120 pixels, and 1 gives 0.763, about 92.
double Height(double v) {
  double k = (v - kLow) / (kHigh - kLow);
  return k < 0 ? 0 : k > 1 ? 1 : k;
}

// One ease: its name over a frame with the lines of 0 and 1, and the curve as one thin bar
// per pixel column spanning the values at both edges of the column, so steep parts stay
// joined.
void Plot(Transform* canvas, tween::EaseCurve ease, float x, float y) {
  const Color frame{0.16f, 0.2f, 0.27f, 1}, guide{0.3f, 0.36f, 0.46f, 1};
  const Color curve{0.98f, 0.72f, 0.25f, 1}, name{0.9f, 0.93f, 0.97f, 1};
  std::string title = tween::EaseName(ease);
  if (ease == tween::EaseCurve::Unset)
    title += " = " + std::string(tween::EaseName(tween::DefaultEase()));
  // One swing, the default, is a plain ramp: the Flash family shows five.
  tween::EaseShape shape;
  // Relies on the enum's order: Flash and every value after it get five swings.
  if (ease >= tween::EaseCurve::Flash) shape.amplitude = 5;
  Label(canvas, title, x, y + kPlotH + 6, kCellW, 28, 17, name);
  const float px = x + (kCellW - kPlotW) / 2.0f;
  Box(canvas, px, y, kPlotW, kPlotH, frame);
  Box(canvas, px, y + float(Height(0) * kPlotH), kPlotW, 1, guide);
  Box(canvas, px, y + float(Height(1) * kPlotH), kPlotW, 1, guide);
  double prev = tween::Evaluate(ease, 0, shape);
  for (int i = 0; i < kPlotW; ++i) {
    double next = tween::Evaluate(ease, double(i + 1) / kPlotW, shape);
    double lo = Height(std::min(prev, next)) * kPlotH, hi = Height(std::max(prev, next)) * kPlotH;
    // The 2 extra pixels of height keep a flat stretch visible, and the width of 1.5 overlaps the
    // next column.
    Box(canvas, px + float(i), y + float(lo) - 1, 1.5f, float(hi - lo) + 2, curve);
    prev = next;
  }
}

}  // namespace

Result<void> DrawEasePlot(const std::string& outPath) {
  // Checked before any engine-wide state is replaced.
  if (!text::Font::Default()) return Result<void>::Fail("no default font to write the names with");
  // Rounds up so a part-filled last row still gets its space: 36 eases give 41 / 6 = 6 rows, a
  // picture of 1200 by 1112.
  const int rows = (tween::kEaseCount + kColumns - 1) / kColumns;
  const int width = kColumns * kCellW, height = rows * kCellH + kTitleH;
  FrameLoop::SetClock(std::make_unique<FixedClock>(1.0 / 60));
  Screen::SetSize(width, height);
  render::Display::Use(render::CreateOffscreenRenderer());
  GameObject* root = RectTransform::CreateUIObject("EasePlot", nullptr);
  root->AddComponent<Canvas>();
  Transform* canvas = root->transform();
  Box(canvas, 0, 0, float(width), float(height), Color{0.08f, 0.1f, 0.14f, 1});
  Label(canvas, "Eases: progress across, value up, 0 and 1 marked; the Flash family at amplitude 5",
        0, float(height - kTitleH), float(width), float(kTitleH), 22, Color{1, 1, 1, 1});
  for (int n = 0; n < tween::kEaseCount; ++n) {
    auto ease = tween::EaseFromNumber(n);
    if (!ease) return Result<void>::Fail(ease.error());
    int col = n % kColumns, row = n / kColumns;
    // Rows count from the top while y grows upwards: at height 1112, row 0 starts at 1112 - 56 -
    // 176 + 14 = 894 and row 5 at 14.
    Plot(canvas, *ease, float(col * kCellW), float(height - kTitleH - (row + 1) * kCellH + 14));
  }
  for (int i = 0; i < 2; ++i) FrameLoop::Step();  // layout and meshes
  render::PixelBuffer image;
  bool drawn = render::Display::RenderFrame(&image);
  // Comes before the checks below, so their failure returns also leave the display closed.
  render::Display::Shutdown();
  if (!drawn || image.empty()) return Result<void>::Fail("the offscreen renderer drew nothing");
  if (!render::WritePng(image, outPath)) return Result<void>::Fail("cannot write " + outPath);
  return {};
}

}  // namespace gameshell::pictures
