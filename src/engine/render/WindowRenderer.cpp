// The window backend: an SDL2 window drawn through OpenGL 3.3 core (GlDrawer), and the
// window's events fed to engine input. Where no GL 3.3 context can be had, SDL's 2D renderer
// (accelerated, else its software one) draws instead: triangles through SDL_RenderGeometry,
// textures uploaded once per texture revision, but no stencil, so sprite masks and masks'
// sprite shapes are left out there (rectangles still clip).
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/input/Input.h"
#include "engine/render/GlDrawer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SoftwareRasterizer.h"
#include "engine/runtime/AppEvents.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clipboard.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/SharedLibrary.h"

namespace engine::render {

namespace {

// SDL is opened when a window is asked for, not by the loader at start: a headless run
// never pays for it and its dozens of dependent libraries.
#define GS_SDL_FUNCTIONS(X)       \
  X(SDL_, CreateRenderer)         \
  X(SDL_, CreateTexture)          \
  X(SDL_, CreateWindow)           \
  X(SDL_, DestroyRenderer)        \
  X(SDL_, DestroyTexture)         \
  X(SDL_, DestroyWindow)          \
  X(SDL_, free)                   \
  X(SDL_, GetClipboardText)       \
  X(SDL_, GetCurrentVideoDriver)  \
  X(SDL_, GetError)               \
  X(SDL_, GetKeyName)             \
  X(SDL_, GL_CreateContext)       \
  X(SDL_, GL_DeleteContext)       \
  X(SDL_, GL_GetAttribute)        \
  X(SDL_, GL_GetDrawableSize)     \
  X(SDL_, GL_GetProcAddress)      \
  X(SDL_, GL_ResetAttributes)     \
  X(SDL_, GL_SetAttribute)        \
  X(SDL_, GL_SetSwapInterval)     \
  X(SDL_, GL_SwapWindow)          \
  X(SDL_, GetRendererInfo)        \
  X(SDL_, GetRendererOutputSize)  \
  X(SDL_, InitSubSystem)          \
  X(SDL_, PollEvent)              \
  X(SDL_, Quit)                   \
  X(SDL_, QuitSubSystem)          \
  X(SDL_, RenderClear)            \
  X(SDL_, RenderGeometry)         \
  X(SDL_, RenderPresent)          \
  X(SDL_, RenderReadPixels)       \
  X(SDL_, RenderSetClipRect)      \
  X(SDL_, SetRenderDrawBlendMode) \
  X(SDL_, SetClipboardText)       \
  X(SDL_, SetHint)                \
  X(SDL_, SetRenderDrawColor)     \
  X(SDL_, SetTextureBlendMode)    \
  X(SDL_, SetTextureScaleMode)    \
  X(SDL_, UpdateTexture)          \
  X(SDL_, WasInit)

GS_SHARED_LIBRARY_API(SdlApi, GS_SDL_FUNCTIONS)

const SdlApi& Sdl() {
  static const SdlApi api = LoadApi<SdlApi>("libSDL2-2.0.so.0");
  return api;
}

// Uploads not drawn for this many frames are dropped (their texture is likely gone).
constexpr uint64_t kEvictAfterFrames = 600;

// Video off again; SDL itself too once no other part (audio) still uses it, which also
// closes the session bus connection SDL opened for the window.
void ReleaseVideo() {
  Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  if (Sdl().WasInit(SDL_INIT_EVERYTHING) == 0) Sdl().Quit();
}

// A Wayland display is found through XDG_RUNTIME_DIR (or an absolute WAYLAND_DISPLAY): with
// neither there is none to reach, and SDL trying its Wayland driver first only has the
// Wayland library print "error: XDG_RUNTIME_DIR ..." on a run that goes on to open an X11
// window. The user's own SDL_VIDEODRIVER wins (the hint does not override it).
void SkipUnreachableWayland() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if ((runtime && *runtime) || (display && display[0] == '/')) return;
  Sdl().SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

void InjectPointer(int id, int button, input::PointerPhase phase, Vector2 at, Vector2 scroll = {}) {
  input::PointerEvent e;
  e.pointerId = id;
  e.button = button;
  e.phase = phase;
  e.position = at;
  e.scrollDelta = scroll;
  input::Input::Inject(e);
}

class WindowRenderer final : public Renderer {
 public:
  WindowRenderer(SDL_Window* window, SDL_Renderer* renderer)
      : window_(window), renderer_(renderer) {
    InstallClipboard();
    SDL_RendererInfo info;
    if (Sdl().GetRendererInfo(renderer_, &info) == 0 && info.name) rendererName_ = info.name;
    Sdl().SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  }
  WindowRenderer(SDL_Window* window, SDL_GLContext context, std::unique_ptr<GlDrawer> gl)
      : window_(window), renderer_(nullptr), context_(context), gl_(std::move(gl)) {
    rendererName_ = gl_->description();
    InstallClipboard();
  }
  ~WindowRenderer() override {
    Clipboard::Uninstall();
    for (auto& [key, entry] : cache_)
      if (entry.texture) Sdl().DestroyTexture(entry.texture);
    gl_.reset();  // its objects go while their context is still current
    if (context_) Sdl().GL_DeleteContext(context_);
    if (white_) Sdl().DestroyTexture(white_);
    if (renderer_) Sdl().DestroyRenderer(renderer_);
    Sdl().DestroyWindow(window_);
    ReleaseVideo();
  }

  std::string_view name() const override { return "window"; }
  const std::string& rendererName() const { return rendererName_; }

  bool Draw(const DrawList& list, PixelBuffer* capture) override {
    ValidateDrawList(list);
    ++frame_;
    if (gl_) {
      int w = 0, h = 0;
      OutputSize(w, h);
      gl_->Draw(list, w, h);
      const bool ok = !capture || gl_->ReadBack(*capture, w, h);
      Sdl().GL_SwapWindow(window_);
      return ok;
    }
    const uint32_t c = list.clearColor;
    Sdl().RenderSetClipRect(renderer_, nullptr);
    Sdl().SetRenderDrawColor(renderer_, c & 255, (c >> 8) & 255, (c >> 16) & 255, c >> 24);
    Sdl().RenderClear(renderer_);

    vertices_.resize(list.vertices.size());
    for (size_t i = 0; i < list.vertices.size(); ++i) {
      const Vertex& v = list.vertices[i];
      const uint32_t k = v.color;
      vertices_[i] = SDL_Vertex{
          {v.x, v.y},
          {Uint8(k & 255), Uint8((k >> 8) & 255), Uint8((k >> 16) & 255), Uint8(k >> 24)},
          {v.u, v.v}};
    }
    indices_.assign(list.indices.begin(), list.indices.end());

    for (const DrawCmd& cmd : list.commands) {
      // Without a stencil a mask's shape cannot be kept; it draws no colour either.
      if (cmd.indexCount == 0 || cmd.stencilWrite) continue;
      SDL_Texture* tex = nullptr;
      if (cmd.texture && !(tex = Upload(*cmd.texture, cmd.shader == Shader::Gray))) continue;
      // SDL's software renderer does not add untextured geometry: additive commands always
      // sample a texture, an opaque white texel standing in for none.
      if (!tex && cmd.blend == Blend::Additive && !(tex = White())) continue;
      if (cmd.clip.enabled) {
        if (cmd.clip.width <= 0 || cmd.clip.height <= 0) continue;
        SDL_Rect r{cmd.clip.x, cmd.clip.y, cmd.clip.width, cmd.clip.height};
        Sdl().RenderSetClipRect(renderer_, &r);
      } else {
        Sdl().RenderSetClipRect(renderer_, nullptr);
      }
      // SDL's additive mode is rgb = dst + src·a with the destination's alpha kept, as the
      // software rasteriser adds. Untextured geometry takes the renderer's draw mode.
      const SDL_BlendMode mode =
          cmd.blend == Blend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
      if (tex)
        Sdl().SetTextureBlendMode(tex, mode);
      else
        Sdl().SetRenderDrawBlendMode(renderer_, mode);
      if (Sdl().RenderGeometry(renderer_, tex, vertices_.data(), int(vertices_.size()),
                               indices_.data() + cmd.firstIndex, int(cmd.indexCount)) != 0)
        WarnOnce("window: drawing failed: " + std::string(Sdl().GetError()));
    }
    Sdl().RenderSetClipRect(renderer_, nullptr);

    bool ok = true;
    if (capture) ok = ReadBack(*capture);
    Sdl().RenderPresent(renderer_);
    Evict();
    return ok;
  }

  // The system clipboard is SDL's while its video part is up, that is while this window is.
  static void InstallClipboard() {
    Clipboard::Install(
        [](const std::string& text) {
          if (Sdl().SetClipboardText(text.c_str()) != 0)
            Log::Warning("window: cannot set the clipboard: " + std::string(Sdl().GetError()));
        },
        [] {
          char* text = Sdl().GetClipboardText();  // "" (never null) when it holds no text
          std::string out = text ? text : "";
          Sdl().free(text);
          return out;
        });
  }

  bool TakeRedrawRequest() override { return std::exchange(redraw_, false); }

  void PumpEvents() override {
    using input::Input;
    using input::PointerPhase;
    SDL_Event e;
    while (Sdl().PollEvent(&e)) {
      const float h = float(Screen::height()), w = float(Screen::width());
      switch (e.type) {
        case SDL_QUIT: Application::Quit(); break;
        case SDL_APP_LOWMEMORY: AppEvents::RaiseLowMemory(); break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            Application::Quit();
          } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            int pw = 0, ph = 0;
            if (OutputSize(pw, ph)) Screen::SetSize(pw, ph);
          } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Fingers down now never report their lifting to this window.
            CancelFingers();
          } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
            Application::SetPaused(true);
          } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
            if (Application::isPaused()) Application::SetPaused(false);
          }
          // What the window shows may be gone: an unchanged frame is drawn again.
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
              e.window.event == SDL_WINDOWEVENT_SHOWN ||
              e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
              e.window.event == SDL_WINDOWEVENT_RESTORED)
            redraw_ = true;
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          // Touches arrive below as fingers; SDL's mouse copies of them would count twice.
          if (e.button.which == SDL_TOUCH_MOUSEID) break;
          int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                       : e.button.button == SDL_BUTTON_RIGHT  ? 1
                       : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                              : -1;
          if (button < 0) break;
          InjectPointer(-1, button,
                        e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up,
                        Vector2(float(e.button.x), h - float(e.button.y)));
          break;
        }
        case SDL_MOUSEMOTION:
          if (e.motion.which == SDL_TOUCH_MOUSEID) break;
          InjectPointer(-1, 0, PointerPhase::Move,
                        Vector2(float(e.motion.x), h - float(e.motion.y)));
          break;
        case SDL_MOUSEWHEEL: {
          if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
          // Where the mouse was when the wheel turned, not where it is after the whole batch.
          float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
          InjectPointer(-1, 0, PointerPhase::Scroll,
                        Vector2(float(e.wheel.mouseX), h - float(e.wheel.mouseY)),
                        Vector2(float(e.wheel.x) * sign, float(e.wheel.y) * sign));
          break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
          // Fingers SDL makes from the mouse: the mouse itself is reported above.
          if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
          int id = FingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
          if (id < 0) break;
          PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                               : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                        : PointerPhase::Move;
          const Vector2 at(e.tfinger.x * w, (1.0f - e.tfinger.y) * h);
          InjectPointer(id, 0, phase, at);
          fingerAt_[id] = at;
          if (e.type == SDL_FINGERUP) {
            fingers_.erase(e.tfinger.fingerId);
            fingerAt_.erase(id);
          }
          break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          if (e.key.repeat) break;
          const char* key = Sdl().GetKeyName(e.key.keysym.sym);
          if (!key || !*key) break;
          Input::Inject(input::KeyEvent{
              key, e.type == SDL_KEYDOWN ? input::KeyPhase::Down : input::KeyPhase::Up});
          break;
        }
        case SDL_TEXTINPUT: Input::InjectText(e.text.text); break;
        default: break;
      }
    }
  }

 private:
  struct Cached {
    SDL_Texture* texture = nullptr;
    uint64_t revision = 0;
    uint64_t lastFrame = 0;
    bool failed = false;
  };

  // Keyed on the texture's instance id (never reused, unlike its address) and the shader:
  // the gray look is a converted copy, SDL having no per-draw shader.
  SDL_Texture* White() {
    if (white_) return white_;
    white_ = Sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1);
    if (!white_) return nullptr;
    const uint8_t texel[4] = {255, 255, 255, 255};
    Sdl().UpdateTexture(white_, nullptr, texel, 4);
    return white_;
  }

  SDL_Texture* Upload(const Texture2D& t, bool gray) {
    const uint64_t key = t.GetInstanceID() * 2 + (gray ? 1 : 0);
    Cached& c = cache_[key];
    c.lastFrame = frame_;
    if ((c.texture || c.failed) && c.revision == t.revision()) return c.texture;
    if (c.texture) Sdl().DestroyTexture(c.texture);
    c = Cached{nullptr, t.revision(), frame_, true};
    if (t.width <= 0 || t.height <= 0 || t.pixels.size() < size_t(t.width) * size_t(t.height) * 4)
      return nullptr;
    SDL_Texture* tex = Sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STATIC, t.width, t.height);
    if (!tex) {
      Log::Warning("window: cannot upload a " + std::to_string(t.width) + "x" +
                   std::to_string(t.height) + " texture: " + Sdl().GetError());
      return nullptr;
    }
    const uint8_t* pixels = t.pixels.data();
    std::vector<uint8_t> grayPixels;
    if (gray) {
      // The same luminance weights as the software rasteriser.
      grayPixels.assign(t.pixels.begin(), t.pixels.begin() + size_t(t.width) * t.height * 4);
      for (size_t i = 0; i < grayPixels.size(); i += 4) {
        uint32_t l =
            (77u * grayPixels[i] + 150u * grayPixels[i + 1] + 29u * grayPixels[i + 2] + 128u) >> 8;
        grayPixels[i] = grayPixels[i + 1] = grayPixels[i + 2] = uint8_t(l);
      }
      pixels = grayPixels.data();
    }
    Sdl().UpdateTexture(tex, nullptr, pixels, t.width * 4);
    Sdl().SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    Sdl().SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    c.texture = tex;
    c.failed = false;
    return tex;
  }

  void Evict() {
    for (auto it = cache_.begin(); it != cache_.end();) {
      if (frame_ - it->second.lastFrame > kEvictAfterFrames) {
        if (it->second.texture) Sdl().DestroyTexture(it->second.texture);
        it = cache_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The drawable's size in pixels; false when it has none.
  bool OutputSize(int& w, int& h) {
    if (gl_)
      Sdl().GL_GetDrawableSize(window_, &w, &h);
    else if (Sdl().GetRendererOutputSize(renderer_, &w, &h) != 0)
      return false;
    return w > 0 && h > 0;
  }

  bool ReadBack(PixelBuffer& out) {
    int w = 0, h = 0;
    if (!OutputSize(w, h)) return false;
    out.Resize(w, h);
    if (Sdl().RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(),
                               w * 4) != 0) {
      Log::Error("window: cannot read the frame back: " + std::string(Sdl().GetError()));
      return false;
    }
    return true;
  }

  void CancelFingers() {
    for (const auto& [finger, id] : fingers_)
      InjectPointer(id, 0, input::PointerPhase::Cancel, fingerAt_[id]);
    fingers_.clear();
    fingerAt_.clear();
  }

  // Small ids for fingers, reused once lifted, as scripts expect them.
  int FingerId(SDL_FingerID finger, bool down) {
    auto it = fingers_.find(finger);
    if (it != fingers_.end()) return it->second;
    if (!down) return -1;
    int id = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(),
                       [id](const auto& f) { return f.second == id; }))
      ++id;
    fingers_[finger] = id;
    return id;
  }

  void WarnOnce(const std::string& text) {
    if (warned_) return;
    warned_ = true;
    Log::Warning(text);
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;  // the 2D fallback only
  SDL_GLContext context_ = nullptr;
  std::unique_ptr<GlDrawer> gl_;
  std::string rendererName_;
  SDL_Texture* white_ = nullptr;  // see White()
  std::unordered_map<uint64_t, Cached> cache_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  std::unordered_map<SDL_FingerID, int> fingers_;
  std::unordered_map<int, Vector2> fingerAt_;  // where each finger was last reported
  uint64_t frame_ = 0;
  bool warned_ = false;
  bool redraw_ = false;
};

// A window with a GL 3.3 core context (8 stencil bits) and the drawer on it; null, with the
// reason, when the display offers none.
std::unique_ptr<WindowRenderer> OpenGlWindow(const std::string& title, int w, int h,
                                             std::string& problem) {
  Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  Sdl().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  Sdl().GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Sdl().GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Sdl().GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_Window* window =
      Sdl().CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
  if (!window) {
    problem = Sdl().GetError();
    return nullptr;
  }
  SDL_GLContext context = Sdl().GL_CreateContext(window);
  int stencil = 0;
  if (context) Sdl().GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
  if (!context || stencil < 8) {
    problem = context ? "no 8-bit stencil" : Sdl().GetError();
    if (context) Sdl().GL_DeleteContext(context);
    Sdl().DestroyWindow(window);
    return nullptr;
  }
  // The frame loop paces frames itself; a swap waiting for the display would add to it.
  Sdl().GL_SetSwapInterval(0);
  auto drawer = GlDrawer::Create(Sdl().GL_GetProcAddress);
  if (!drawer) {
    problem = drawer.error();
    Sdl().GL_DeleteContext(context);
    Sdl().DestroyWindow(window);
    return nullptr;
  }
  return std::make_unique<WindowRenderer>(window, context, std::move(drawer.value()));
}

}  // namespace

Result<std::unique_ptr<Renderer>> CreateWindowRenderer(const std::string& title, int w, int h) {
  using R = Result<std::unique_ptr<Renderer>>;
  if (!Sdl().error.empty()) return R::Fail("no window layer: " + Sdl().error);
  SkipUnreachableWayland();
  if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0)
    return R::Fail(std::string("no display: ") + Sdl().GetError());
  const char* driver = Sdl().GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !(asked && !std::strcmp(asked, driver))) {
    ReleaseVideo();
    return R::Fail("no display (SDL fell back to its " + std::string(driver) + " driver)");
  }
  std::string glProblem;
  if (auto gl = OpenGlWindow(title, w, h, glProblem)) {
    Log::Info("window: " + std::to_string(w) + "x" + std::to_string(h) + " (" +
              std::string(driver ? driver : "?") + ", " + gl->rendererName() + ")");
    return R(std::unique_ptr<Renderer>(std::move(gl)));
  }
  // SDL's own GL renderer must not inherit the core-profile request.
  Sdl().GL_ResetAttributes();
  Log::Warning("window: no OpenGL 3.3 (" + glProblem +
               "); SDL's 2D renderer draws, without sprite-mask shapes");
  SDL_Window* window = Sdl().CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
  if (!window) {
    std::string err = Sdl().GetError();
    ReleaseVideo();
    return R::Fail("cannot open a window: " + err);
  }
  SDL_Renderer* renderer = Sdl().CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) renderer = Sdl().CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    std::string err = Sdl().GetError();
    Sdl().DestroyWindow(window);
    ReleaseVideo();
    return R::Fail("cannot create a renderer: " + err);
  }
  auto r = std::make_unique<WindowRenderer>(window, renderer);
  Log::Info("window: " + std::to_string(w) + "x" + std::to_string(h) + " (" +
            std::string(driver ? driver : "?") + ", " + r->rendererName() + ")");
  return R(std::unique_ptr<Renderer>(std::move(r)));
}

}  // namespace engine::render
