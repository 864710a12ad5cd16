/*
 * Drives drawing and screenshots from one process-wide state. The frame loop enters at the render
 * step, which either takes a due screenshot through an unconditional draw or goes down the cached
 * path. The cached path compares revisions first, then builds the list, then compares that list
 * with the one kept from the last cached draw. An unconditional draw marks the kept frame invalid,
 * so the next cached step draws again. A backend has to be installed before a screenshot is
 * scheduled, because installing one drops the pending request.
 */
#include "engine/render/Display.h"

#include <cstring>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/input/Input.h"
#include "engine/object/Handle.h"
#include "engine/reflect/Bind.h"
#include "engine/render/Camera.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/ScriptCallbacks.h"
#include "engine/runtime/Time.h"

namespace engine::render {

namespace {

// What scripts hand in: called with each enabled camera, in drawing order, before a frame is
// built and after it was drawn (a frame that would equal the one shown is neither).
using CameraFn = std::function<void(Camera*)>;
CameraFn& PreRender() {
  static CameraFn fn;
  return fn;
}
CameraFn& PostRender() {
  static CameraFn fn;
  return fn;
}
// Collects handles before calling anything, because a callback may destroy a camera that comes
// later in the order; a handle that no longer yields its camera is skipped.
void RaiseCameras(const CameraFn& which) {
  CameraFn fn = which;  // the callback may replace itself
  if (!fn) return;
  const std::vector<Camera*> order = Camera::InDrawingOrder();
  std::vector<Handle<Camera>> cameras(order.begin(), order.end());
  for (auto& h : cameras)
    if (Camera* c = h.Get()) fn(c);
}

struct State {
  std::unique_ptr<Renderer> renderer;
  int renderSystem = 0;
  int inputHook = 0;
  DrawList list;  // kept between frames so its buffers are reused
  // The frame on the target: its list, the textures it samples at their revisions, and the
  // producers' revisions it was built at (valid when all of them gave one).
  DrawList shown;
  // Handles rather than bare pointers, so a texture that is gone can be told from a new one at the
  // same address.
  std::vector<std::pair<Handle<Texture2D>, uint64_t>> shownTextures;
  std::vector<uint64_t> shownRevisions, revisions;
  bool shownValid = false, shownRevisionsValid = false;
  bool shotPending = false;
  bool shotFailed = false;
  std::string shotPath;
  double shotAt = 0;
};

State& S() {
  static State s;
  return s;
}

// Clears the request before writing, so a failed write is not tried again at the next step; the
// failure is kept for FinishScreenshot to report.
bool Save(const PixelBuffer& shot) {
  State& s = S();
  s.shotPending = false;
  if (!WritePng(shot, s.shotPath)) {
    s.shotFailed = true;
    return false;
  }
  Log::Info("screenshot: wrote " + s.shotPath + " (" + std::to_string(shot.width) + "x" +
            std::to_string(shot.height) + ")");
  return true;
}

// Meant for types without padding, whose stray bytes could make equal values differ. A vertex with
// -0.0 in place of 0.0 counts as different, which costs one needless draw. The empty check keeps a
// null data() away from memcmp.
template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool SameCommands(const std::vector<DrawCmd>& a, const std::vector<DrawCmd>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const DrawCmd &x = a[i], &y = b[i];
    if (x.texture != y.texture || x.shader != y.shader || x.firstIndex != y.firstIndex ||
        x.indexCount != y.indexCount || x.clip.enabled != y.clip.enabled ||
        (x.clip.enabled && (x.clip.x != y.clip.x || x.clip.y != y.clip.y ||
                            x.clip.width != y.clip.width || x.clip.height != y.clip.height)))
      return false;
  }
  return true;
}

bool SameList(const DrawList& a, const DrawList& b) {
  return a.width == b.width && a.height == b.height && a.clearColor == b.clearColor &&
         SameCommands(a.commands, b.commands) && SameBytes(a.indices, b.indices) &&
         SameBytes(a.vertices, b.vertices);
}

// SameCommands compares texture pointers alone, so changed pixels or a reused address have to be
// caught here.
bool TexturesUnchanged(const State& s) {
  for (const auto& [h, revision] : s.shownTextures) {
    const Texture2D* t = h.Get();
    if (!t || t->revision() != revision) return false;
  }
  return true;
}

void RememberShown(State& s) {
  // Swapping keeps the buffers of both lists: the older frame's list becomes the one the next
  // build clears and fills.
  std::swap(s.shown, s.list);
  s.shownTextures.clear();
  for (const DrawCmd& c : s.shown.commands) {
    if (!c.texture) continue;
    bool listed = false;
    for (const auto& [h, revision] : s.shownTextures) listed = listed || h.Raw() == c.texture;
    if (!listed)
      s.shownTextures.emplace_back(Handle<Texture2D>(const_cast<Texture2D*>(c.texture)),
                                   c.texture->revision());
  }
  s.shownValid = true;
}

bool DrawNow(PixelBuffer* capture) {
  State& s = S();
  if (!s.renderer || !s.renderer->drawsFrames()) return false;
  RaiseCameras(PreRender());
  BuildFrame(s.list, Screen::width(), Screen::height());
  s.shownValid = false;  // drawn past the cache: the next step compares afresh
  s.shownRevisionsValid = false;
  const bool drawn = s.renderer->Draw(s.list, capture);
  RaiseCameras(PostRender());
  return drawn;
}

// The per-frame draw: skipped while the frame would equal the one on the target.
void DrawChanged() {
  State& s = S();
  const bool redraw = s.renderer->TakeRedrawRequest();
  const bool known = FrameRevisions(s.revisions);
  const int w = Screen::width(), h = Screen::height();
  bool keep = !redraw && s.shownValid && TexturesUnchanged(s);
  // Without a revision from each producer the step cannot stop here; it builds the list and leaves
  // the decision to SameList.
  if (keep && known && s.shownRevisionsValid && s.revisions == s.shownRevisions &&
      s.shown.width == w && s.shown.height == h)
    return;
  RaiseCameras(PreRender());
  BuildFrame(s.list, w, h);
  // These were read before the callbacks and the build, so a change made during either shows up as
  // a difference at the next step.
  s.shownRevisions = s.revisions;
  s.shownRevisionsValid = known;
  if (!(keep && SameList(s.list, s.shown))) {
    s.renderer->Draw(s.list, nullptr);
    RememberShown(s);
  }
  RaiseCameras(PostRender());
}

void RenderStep() {
  State& s = S();
  if (!s.renderer || !s.renderer->drawsFrames()) return;
  // A hair of slack so a fixed step that lands exactly on the time counts.
  if (s.shotPending && Time::unscaledTime() + 1e-9 >= s.shotAt) {
    PixelBuffer shot;
    if (DrawNow(&shot))
      Save(shot);
    else {
      s.shotPending = false;
      s.shotFailed = true;
      Log::Error("screenshot: the " + std::string(s.renderer->name()) +
                 " renderer could not read the frame back");
    }
    return;
  }
  DrawChanged();
}

}  // namespace

// Shutdown runs first so the old step and hook are not left registered beside the new ones;
// passing null leaves no backend at all.
void Display::Use(std::unique_ptr<Renderer> r) {
  Shutdown();
  State& s = S();
  s.renderer = std::move(r);
  if (!s.renderer) return;
  s.renderSystem = FrameLoop::AddSystem(FramePhase::Render, "render", RenderStep);
  // Window events go in before the input step applies its queue, so they count this frame.
  s.inputHook = input::Input::AddHook(input::InputHookStage::BeforeApply, [] {
    if (S().renderer) S().renderer->PumpEvents();
  });
  input::Input::Install();
}

Renderer* Display::renderer() { return S().renderer.get(); }

void Display::Shutdown() {
  State& s = S();
  // Both ids are 0 while nothing is registered, so a second call removes nothing.
  if (s.renderSystem) FrameLoop::RemoveSystem(s.renderSystem);
  if (s.inputHook) input::Input::RemoveHook(s.inputHook);
  s.renderSystem = s.inputHook = 0;
  s.renderer.reset();
  s.list = DrawList{};
  s.shown = DrawList{};
  s.shownTextures.clear();
  s.shownValid = s.shownRevisionsValid = false;
  s.shotPending = s.shotFailed = false;
}

bool Display::RenderFrame(PixelBuffer* capture) { return DrawNow(capture); }

void Display::ScheduleScreenshot(std::string path, double atSeconds) {
  State& s = S();
  s.shotPending = true;
  s.shotFailed = false;
  s.shotPath = std::move(path);
  s.shotAt = atSeconds;
}

bool Display::FinishScreenshot() {
  State& s = S();
  // With nothing pending, the answer tells how the last request went, and is true when none was
  // made.
  if (!s.shotPending) return !s.shotFailed;
  PixelBuffer shot;
  if (!DrawNow(&shot)) {
    s.shotPending = false;
    s.shotFailed = true;
    Log::Error("screenshot: no frame could be drawn for " + s.shotPath);
    return false;
  }
  return Save(shot);
}

bool Display::screenshotPending() { return S().shotPending; }

// Shutdown leaves the script callbacks in place; the clear hook empties them, and RaiseCameras
// then returns at once. Reading either property gives a copy of the function.
GS_REGISTRATION {
  ScriptCallbacks::OnClear([] {
    PreRender() = nullptr;
    PostRender() = nullptr;
  });
  reflect::ClassBuilder<Camera>("Camera")
      .StaticProperty(
          "onPreRender", [] { return PreRender(); },
          [](CameraFn fn) { PreRender() = std::move(fn); })
      .Doc("Called with each enabled camera, in drawing order, before a frame is built")
      .StaticProperty(
          "onPostRender", [] { return PostRender(); },
          [](CameraFn fn) { PostRender() = std::move(fn); })
      .Doc("Called with each enabled camera, in drawing order, after a frame was drawn");
}

}  // namespace engine::render
