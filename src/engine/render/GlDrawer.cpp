/*
 * Draws a finished DrawList through OpenGL with one shared vertex and index buffer, a small table
 * of shader programs and a cache of uploaded textures. Create loads the entry points, compiles the
 * programs and records the vertex layout; Draw then clears the target, uploads the frame's
 * geometry and walks the commands in list order, setting the GL state for each. ReadBack copies
 * the drawn pixels out, flipped to start at the top row. The calls, destruction included, need the
 * GL context current, since the object ids belong to it.
 */
#include "engine/render/GlDrawer.h"

// Has to come before the include: it makes the header declare the functions whose types the
// members below take with decltype.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/runtime/Log.h"

namespace engine::render {

namespace {

// Only the declarations of the headers are used (for the pointer types); every entry point
// is looked up through the loader.
#define GS_GL_FUNCTIONS(X)   \
  X(ActiveTexture)           \
  X(AttachShader)            \
  X(BindBuffer)              \
  X(BindTexture)             \
  X(BindVertexArray)         \
  X(BlendFuncSeparate)       \
  X(BufferData)              \
  X(Clear)                   \
  X(ClearColor)              \
  X(ClearStencil)            \
  X(ColorMask)               \
  X(CompileShader)           \
  X(CreateProgram)           \
  X(CreateShader)            \
  X(DepthMask)               \
  X(DeleteBuffers)           \
  X(DeleteProgram)           \
  X(DeleteShader)            \
  X(DeleteTextures)          \
  X(DeleteVertexArrays)      \
  X(Disable)                 \
  X(DrawElements)            \
  X(Enable)                  \
  X(EnableVertexAttribArray) \
  X(GenBuffers)              \
  X(GenTextures)             \
  X(GenVertexArrays)         \
  X(GetError)                \
  X(GetProgramInfoLog)       \
  X(GetProgramiv)            \
  X(GetShaderInfoLog)        \
  X(GetShaderiv)             \
  X(GetString)               \
  X(GetUniformLocation)      \
  X(LinkProgram)             \
  X(PixelStorei)             \
  X(ReadPixels)              \
  X(Scissor)                 \
  X(ShaderSource)            \
  X(StencilFunc)             \
  X(StencilMask)             \
  X(StencilOp)               \
  X(TexImage2D)              \
  X(TexParameteri)           \
  X(Uniform1f)               \
  X(Uniform1i)               \
  X(Uniform2f)               \
  X(UseProgram)              \
  X(VertexAttribPointer)     \
  X(Viewport)

// Create walks the same list to load the pointers, so a name added to GS_GL_FUNCTIONS is both
// declared and looked up.
#define GS_GL_MEMBER(name) decltype(&gl##name) name = nullptr;
struct GlApi {
  GS_GL_FUNCTIONS(GS_GL_MEMBER)
};
#undef GS_GL_MEMBER

// Has no #version line because Compile puts one in front. Pixel positions become clip space with y
// turned over: on an 800x600 target (0,0) goes to (-1,1), (400,300) to (0,0) and (800,600) to
// (1,-1).
constexpr const char* kVertexShader = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
uniform vec2 target;
out vec2 texCoord;
out vec4 tint;
void main() {
  texCoord = uv;
  tint = color;
  gl_Position = vec4(position.x * 2.0 / target.x - 1.0, 1.0 - position.y * 2.0 / target.y, 0.0, 1.0);
}
)";

// One program per combination of the flags below, each with no branch of its own: a plain
// textured or untextured one stays as simple as a software GL's fastest paths want it.
// GRAY: the texel's luminance with the rasteriser's weights. CUTOFF, for stencil writes only:
// pixels at or below the cutoff alpha leave the stencil alone.
constexpr const char* kFragmentShader = R"(
in vec2 texCoord;
in vec4 tint;
uniform sampler2D tex;
uniform float cutoff;
out vec4 fragColor;
void main() {
#if TEXTURED
  vec4 t = texture(tex, texCoord);
#else
  vec4 t = vec4(1.0);
#endif
#if GRAY
  t.rgb = vec3(dot(t.rgb, vec3(77.0, 150.0, 29.0) / 256.0));
#endif
  vec4 c = t * tint;
#if CUTOFF
  if (c.a < cutoff) discard;
#endif
  fragColor = c;
}
)";

// The flags are bits and their sum indexes the program table: textured and gray together give 1 +
// 2 = 3. A further flag must be the next power of two, with kPrograms doubled to match.
enum ProgramFlags { kTextured = 1, kGray = 2, kCutoff = 4, kPrograms = 8 };

// Uploads not drawn for this many frames are dropped (their texture is likely gone).
constexpr uint64_t kEvictAfterFrames = 600;

}  // namespace

// Owns the GL objects, so dropping it, also halfway through a failed Create, releases what was
// made so far.
struct GlDrawer::State {
  GlApi gl;
  std::string description;
  struct Program {
    GLuint id = 0;
    // A uniform the compiled program does not use stays at -1, as tex may in the untextured ones;
    // GL ignores values set at that location, so Draw need not check.
    GLint target = -1, cutoff = -1, tex = -1;
  };
  Program programs[kPrograms];
  GLuint vao = 0, vbo = 0, ibo = 0;
  struct Cached {
    GLuint texture = 0;
    uint64_t revision = 0;
    uint64_t lastFrame = 0;
    bool failed = false;
  };
  // Keyed on the texture's instance id: never reused, unlike its address.
  std::unordered_map<uint64_t, Cached> cache;
  uint64_t frame = 0;
  std::vector<uint8_t> row;

  // The checks for zero matter when Create fails on missing entry points: no object exists then,
  // and the delete functions themselves may be null.
  ~State() {
    for (auto& [key, c] : cache)
      if (c.texture) gl.DeleteTextures(1, &c.texture);
    if (ibo) gl.DeleteBuffers(1, &ibo);
    if (vbo) gl.DeleteBuffers(1, &vbo);
    if (vao) gl.DeleteVertexArrays(1, &vao);
    for (const Program& p : programs)
      if (p.id) gl.DeleteProgram(p.id);
  }

  // Returns the GL texture for t, uploading it only when its revision differs from the cached one,
  // or 0 when it cannot be used. Marking lastFrame on each call, cached or not, is what keeps a
  // texture in use from being evicted.
  GLuint Upload(const Texture2D& t) {
    Cached& c = cache[t.GetInstanceID()];
    c.lastFrame = frame;
    if ((c.texture || c.failed) && c.revision == t.revision()) return c.texture;
    c.revision = t.revision();
    // Assumed failed until the upload has gone through. A texture that cannot be uploaded is then
    // neither tried nor logged again each frame, but only once its revision changes.
    c.failed = true;
    if (t.width <= 0 || t.height <= 0 || t.pixels.size() < size_t(t.width) * size_t(t.height) * 4)
      return c.texture = 0;
    if (!c.texture) gl.GenTextures(1, &c.texture);
    gl.BindTexture(GL_TEXTURE_2D, c.texture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  t.pixels.data());
    // GL's default minifying filter expects mipmaps. Only level 0 is uploaded, so without this the
    // texture would be incomplete and not sample its pixels.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (GLenum e = gl.GetError(); e != GL_NO_ERROR) {
      Log::Warning("window: cannot upload a " + std::to_string(t.width) + "x" +
                   std::to_string(t.height) + " texture (GL error " + std::to_string(e) + ")");
      gl.DeleteTextures(1, &c.texture);
      return c.texture = 0;
    }
    c.failed = false;
    return c.texture;
  }

  // An entry last drawn in frame 100 stays through frame 700 and goes in frame 701, when the
  // difference reaches 601. If its texture is drawn later, Upload simply makes a new entry.
  void Evict() {
    for (auto it = cache.begin(); it != cache.end();) {
      if (frame - it->second.lastFrame > kEvictAfterFrames) {
        if (it->second.texture) gl.DeleteTextures(1, &it->second.texture);
        it = cache.erase(it);
      } else {
        ++it;
      }
    }
  }
};

namespace {

// GLSL wants #version ahead of everything but comments and blank space, so the version and the
// defines are passed as a first string and the shared source as a second. On failure the shader is
// deleted and the compiler's log becomes the error.
Result<GLuint> Compile(const GlApi& gl, GLenum kind, const char* source,
                       const std::string& defines = "") {
  GLuint sh = gl.CreateShader(kind);
  const std::string head = "#version 330 core\n" + defines;
  const char* parts[] = {head.c_str(), source};
  gl.ShaderSource(sh, 2, parts, nullptr);
  gl.CompileShader(sh);
  GLint ok = 0;
  gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetShaderInfoLog(sh, sizeof log - 1, nullptr, log);
    gl.DeleteShader(sh);
    return Result<GLuint>::Fail(std::string("shader: ") + log);
  }
  return sh;
}

}  // namespace

GlDrawer::GlDrawer(std::unique_ptr<State> state) : s_(std::move(state)) {}
GlDrawer::~GlDrawer() = default;
const std::string& GlDrawer::description() const { return s_->description; }

// Needs a current GL context, as the loader's functions are called straight away. Errors come back
// as a failed Result.
Result<std::unique_ptr<GlDrawer>> GlDrawer::Create(Loader load) {
  using R = Result<std::unique_ptr<GlDrawer>>;
  auto s = std::make_unique<State>();
  GlApi& gl = s->gl;
  std::string missing;
// Gathers the names of all absent functions before giving up, so one error message lists them
// together.
#define GS_GL_LOAD(name)                                           \
  gl.name = reinterpret_cast<decltype(gl.name)>(load("gl" #name)); \
  if (!gl.name) missing += std::string(missing.empty() ? "" : ", ") + "gl" #name;
  GS_GL_FUNCTIONS(GS_GL_LOAD)
#undef GS_GL_LOAD
  if (!missing.empty()) return R::Fail("GL entry points missing: " + missing);
  auto text = [&](GLenum what) {
    const GLubyte* t = gl.GetString(what);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string("?");
  };
  s->description = "GL " + text(GL_VERSION) + ", " + text(GL_RENDERER);

  auto vs = Compile(gl, GL_VERTEX_SHADER, kVertexShader);
  if (!vs) return R::Fail(vs.error());
  for (int flags = 0; flags < kPrograms; ++flags) {
    auto fs = Compile(gl, GL_FRAGMENT_SHADER, kFragmentShader,
                      "#define TEXTURED " + std::to_string(flags & kTextured ? 1 : 0) +
                          "\n#define GRAY " + std::to_string(flags & kGray ? 1 : 0) +
                          "\n#define CUTOFF " + std::to_string(flags & kCutoff ? 1 : 0) + "\n");
    if (!fs) {
      // The vertex shader is shared by all the programs and not held in State, so each way out of
      // this loop has to delete it by hand.
      gl.DeleteShader(vs.value());
      return R::Fail(fs.error());
    }
    State::Program& p = s->programs[flags];
    p.id = gl.CreateProgram();
    gl.AttachShader(p.id, vs.value());
    gl.AttachShader(p.id, fs.value());
    gl.LinkProgram(p.id);
    // Deleting an attached shader only marks it; GL frees it once the program holding it is
    // deleted.
    gl.DeleteShader(fs.value());
    GLint linked = 0;
    gl.GetProgramiv(p.id, GL_LINK_STATUS, &linked);
    if (!linked) {
      char log[1024] = {};
      gl.GetProgramInfoLog(p.id, sizeof log - 1, nullptr, log);
      gl.DeleteShader(vs.value());
      return R::Fail(std::string("shader program: ") + log);
    }
    p.target = gl.GetUniformLocation(p.id, "target");
    p.cutoff = gl.GetUniformLocation(p.id, "cutoff");
    p.tex = gl.GetUniformLocation(p.id, "tex");
  }
  gl.DeleteShader(vs.value());

  gl.GenVertexArrays(1, &s->vao);
  gl.GenBuffers(1, &s->vbo);
  gl.GenBuffers(1, &s->ibo);
  gl.BindVertexArray(s->vao);
  gl.BindBuffer(GL_ARRAY_BUFFER, s->vbo);
  // The vertex array remembers this index buffer binding but not the GL_ARRAY_BUFFER one, which is
  // why Draw binds the vertex buffer again and not the index buffer.
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->ibo);
  static_assert(sizeof(Vertex) == 20, "the vertex layout below");
  gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                         reinterpret_cast<void*>(offsetof(Vertex, x)));
  gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                         reinterpret_cast<void*>(offsetof(Vertex, u)));
  // GL_TRUE scales the bytes from 0..255 to 0..1. They are read in memory order, which on a
  // little-endian machine is r, g, b, a for the packed colour.
  gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                         reinterpret_cast<void*>(offsetof(Vertex, color)));
  for (GLuint i = 0; i < 3; ++i) gl.EnableVertexAttribArray(i);
  if (GLenum e = gl.GetError(); e != GL_NO_ERROR)
    return R::Fail("GL set-up failed (error " + std::to_string(e) + ")");
  return R(std::unique_ptr<GlDrawer>(new GlDrawer(std::move(s))));
}

void GlDrawer::Draw(const DrawList& list, int targetWidth, int targetHeight) {
  State& s = *s_;
  const GlApi& gl = s.gl;
  ++s.frame;
  gl.Viewport(0, 0, targetWidth, targetHeight);
  // Clearing obeys the scissor box and the write masks, so whatever an earlier user of the context
  // left set is undone before the clear.
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_STENCIL_TEST);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.StencilMask(0xff);
  const uint32_t c = list.clearColor;
  gl.ClearColor(float(c & 255) / 255, float((c >> 8) & 255) / 255, float((c >> 16) & 255) / 255,
                float(c >> 24) / 255);
  gl.ClearStencil(0);
  // Depth is cleared too although nothing uses it: where depth and stencil share one buffer,
  // clearing the stencil alone reads and writes every pixel of both.
  gl.DepthMask(GL_TRUE);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (list.commands.empty()) return;

  // Uniform values belong to a program, not to the context, so each one needs the target size
  // before the loop switches between them.
  for (const State::Program& p : s.programs) {
    gl.UseProgram(p.id);
    gl.Uniform2f(p.target, float(targetWidth), float(targetHeight));
    gl.Uniform1i(p.tex, 0);
  }
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindVertexArray(s.vao);
  gl.BindBuffer(GL_ARRAY_BUFFER, s.vbo);
  gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(Vertex)),
                list.vertices.data(), GL_STREAM_DRAW);
  // Goes to the index buffer through the vertex array bound above; without that binding it would
  // fill some other buffer or none.
  gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list.indices.size() * sizeof(uint32_t)),
                list.indices.data(), GL_STREAM_DRAW);
  gl.Enable(GL_BLEND);

  for (const DrawCmd& cmd : list.commands) {
    if (cmd.stencilWrite) {
      // Clears the command's bits over the whole target first, drawn or not.
      gl.Disable(GL_SCISSOR_TEST);
      gl.StencilMask(cmd.stencilWrite);
      gl.Clear(GL_STENCIL_BUFFER_BIT);
    }
    if (cmd.indexCount == 0) continue;
    if (cmd.clip.enabled) {
      if (cmd.clip.width <= 0 || cmd.clip.height <= 0) continue;
      gl.Enable(GL_SCISSOR_TEST);
      // GL measures the scissor box from the bottom edge. On a target 600 high, a clip with y 10
      // and height 50 starts at 600 - 60 = 540.
      gl.Scissor(cmd.clip.x, targetHeight - (cmd.clip.y + cmd.clip.height), cmd.clip.width,
                 cmd.clip.height);
    } else {
      gl.Disable(GL_SCISSOR_TEST);
    }
    GLuint tex = 0;
    // A texture that cannot be uploaded drops the command, whereas a null one leaves tex at 0 and
    // selects an untextured program.
    if (cmd.texture && !(tex = s.Upload(*cmd.texture))) continue;
    gl.BindTexture(GL_TEXTURE_2D, tex);
    const int flags = (tex ? kTextured : 0) | (cmd.shader == Shader::Gray ? kGray : 0) |
                      (cmd.stencilWrite ? kCutoff : 0);
    const State::Program& program = s.programs[flags];
    gl.UseProgram(program.id);

    if (cmd.stencilWrite || cmd.stencilTest) {
      gl.Enable(GL_STENCIL_TEST);
      // The reference holds the written bits (REPLACE sets them) and none of the tested
      // ones, so "not equal" under the test mask means one of them is set, "equal" none.
      const GLenum func = !cmd.stencilTest     ? GL_ALWAYS
                          : cmd.stencilOutside ? GL_EQUAL
                                               : GL_NOTEQUAL;
      // With write 2 and test 1 the reference masked by 1 is 0, so GL_NOTEQUAL passes where bit 1
      // is set. This relies on the two sets of bits never overlapping.
      gl.StencilFunc(func, cmd.stencilWrite, cmd.stencilTest);
      gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      // For a command that only tests, this mask is 0, so GL_REPLACE changes nothing and the
      // stencil survives for later commands.
      gl.StencilMask(cmd.stencilWrite);
    } else {
      gl.Disable(GL_STENCIL_TEST);
    }
    if (cmd.stencilWrite) {
      gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      // The half step puts the threshold between two 8-bit alphas, out of reach of rounding. A
      // cutoff of 127 gives 127.5 / 255 = 0.5: alpha 127 (0.498) is discarded and 128 (0.502)
      // passes.
      gl.Uniform1f(program.cutoff, (float(cmd.alphaCutoff) + 0.5f) / 255.0f);
    } else {
      gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    // Alpha has factors of its own. Additive leaves the target's alpha as it was; the normal blend
    // accumulates coverage, so a source of alpha 0.5 over an opaque target gives 0.5 + 1 × 0.5 = 1
    // and it stays opaque.
    if (cmd.blend == Blend::Additive)
      gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else
      gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // With an index buffer bound, the last argument is a byte offset into it: firstIndex 6 becomes
    // 24.
    gl.DrawElements(GL_TRIANGLES, GLsizei(cmd.indexCount), GL_UNSIGNED_INT,
                    reinterpret_cast<void*>(uintptr_t(cmd.firstIndex) * sizeof(uint32_t)));
  }
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.StencilMask(0xff);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_STENCIL_TEST);
  // Runs after the loop, when the textures used in this frame already carry its number and cannot
  // be dropped.
  s.Evict();
}

// Reads from whichever framebuffer is bound for reading, so it has to follow Draw while that
// target still holds the frame. Returns false for an empty size or a GL error.
bool GlDrawer::ReadBack(PixelBuffer& out, int width, int height) {
  const GlApi& gl = s_->gl;
  if (width <= 0 || height <= 0) return false;
  out.Resize(width, height);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  if (GLenum e = gl.GetError(); e != GL_NO_ERROR) {
    Log::Error("window: cannot read the frame back (GL error " + std::to_string(e) + ")");
    return false;
  }
  // GL's rows start at the bottom.
  const size_t stride = size_t(width) * 4;
  std::vector<uint8_t>& row = s_->row;
  row.resize(stride);
  // Swaps rows from both ends through one spare row. With height 5, rows 0 and 4 and then 1 and 3
  // trade places, and the middle row stays.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = out.rgba.data() + size_t(y) * stride;
    uint8_t* b = out.rgba.data() + size_t(height - 1 - y) * stride;
    std::memcpy(row.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row.data(), stride);
  }
  return true;
}

}  // namespace engine::render
