/*
 * Records a frame's drawing calls as vertices, indices and commands, and turns them into GL draws
 * when the frame ends. A drawing method first calls begin_primitive(), which picks the pass,
 * matrix and run and fixes the shading; vertex() then bakes light, fog and colour on the CPU, and
 * the indices are counted into the last command. end_frame() sorts the 3D runs, draws, and swaps
 * the lists into kept_, from which present_moved() can show the frame again with its vertices
 * shifted by their velocities. Textures are loaded when first asked for and remembered by slot or
 * name. A GL context has to be current from construction to destruction.
 */
#include "platform/gl/gl_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>

#include "platform/content_faults.hpp"
#include "platform/gl/gl.hpp"
#include "platform/gl/image_fit.hpp"
#include "platform/gl/png_file.hpp"
#include "platform/platform.hpp"

namespace tf {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
// A missing image still shows where it would be.
constexpr double kMissingImageSize = 64;

// Light and fog are already worked into the vertices, so this stage just applies the run's matrix
// and passes the rest on. The alpha reference is flat because it is a setting of the primitive,
// not something to blend across a triangle.
constexpr const char* kVertexShader = R"(#version 300 es
uniform mat4 u_matrix;
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec4 a_fog;
layout(location = 4) in float a_ref;
out vec2 v_uv;
out vec4 v_colour;
out vec4 v_fog;
flat out float v_ref;
void main() {
  gl_Position = u_matrix * vec4(a_pos, 1.0);
  v_uv = a_uv;
  v_colour = a_colour;
  v_fog = a_fog;
  v_ref = a_ref;
}
)";

// Alpha testing keeps fragments whose alpha is at least the reference (both in 0..255).
constexpr const char* kFragmentShader = R"(
precision highp float;
uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_colour;
in vec4 v_fog;
flat in float v_ref;
out vec4 o_colour;
void main() {
  vec4 c = texture(u_texture, v_uv) * v_colour;
#ifdef ALPHA_TEST
  if (c.a * 255.0 < v_ref * 255.0 - 0.5) discard;
#endif
  o_colour = vec4(mix(v_fog.rgb, c.rgb, v_fog.a), c.a);
}
)";

Vec3 sub(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 add(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 mul(Vec3 a, double k) {
  return {a.x * k, a.y * k, a.z * k};
}
double dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector shorter than 1e-12 has no usable direction, so the fallback is returned instead of
// dividing by almost zero. update_camera() relies on this when the eye sits on the target or the
// up vector is parallel to the view.
Vec3 normalize(Vec3 a, Vec3 fallback = {0, 0, 1}) {
  const double l = std::sqrt(dot(a, a));
  return l > 1e-12 ? mul(a, 1.0 / l) : fallback;
}
uint8_t to_byte(double v) {
  // Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which the cast
  // cuts to 255.
  return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

unsigned compile(GLenum type, const char* src) {
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  // A shader that fails to compile is logged and still returned; linking it then fails too and is
  // logged by the constructor's link step. Nothing throws.
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "trifret: shader: %s\n", log);
  }
  return s;
}

// Column-major matrix mapping a rectangle (y down) onto clip space.
std::array<float, 16> screen_matrix(double w, double h) {
  std::array<float, 16> m{};
  // With w = 800, x = 400 gives 400 * 2 / 800 - 1 = 0, the middle. The y scale is negative because
  // clip space grows upwards: y = 0 lands on +1, the top edge, and y = h on -1.
  m[0] = static_cast<float>(2.0 / w);
  m[5] = static_cast<float>(-2.0 / h);
  m[10] = 1;
  m[12] = -1;
  m[13] = 1;
  m[15] = 1;
  return m;
}

}  // namespace

// The vertex layout both the frames' buffers and the warm-up's triangle are read with.
void GlRenderer::describe_vertices() {
  // Call this with the target vertex array and its vertex buffer bound: each glVertexAttribPointer
  // call stores the buffer bound at that moment in the vertex array. The locations must match the
  // layout numbers in the vertex shader, and the offsets follow Vertex itself, so a new field
  // needs a change in both places.
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  // Byte attributes are normalised, so 0..255 reaches the shader as 0..1. The fragment shader
  // multiplies the alpha reference by 255 again before it compares.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Vertex, colour)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Vertex, fog)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 1, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Vertex, ref)));
}

GlRenderer::GlRenderer(GlRendererOptions options) : options_(std::move(options)) {
  if (options_.font_file.empty()) options_.font_file = options_.assets_dir / "fonts" / "font0.ttf";

  // Builds one program from the shared vertex shader and the given fragment source. A failed link
  // is logged and the program is returned all the same.
  const auto link = [](const std::string& fragment) {
    Program p;
    p.id = glCreateProgram();
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment.c_str());
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    // GL keeps a deleted shader until the program it is attached to goes, so these need no
    // deleting later.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024];
      glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
      std::fprintf(stderr, "trifret: shader program: %s\n", log);
    }
    p.u_matrix = glGetUniformLocation(p.id, "u_matrix");
    // glUniform1i writes to the program in use, hence the glUseProgram before it. The sampler
    // stays on unit 0, the unit the drawing code makes active.
    glUseProgram(p.id);
    glUniform1i(glGetUniformLocation(p.id, "u_texture"), 0);
    return p;
  };
  // The #version line has to come first in a shader, so the define is put after it here and the
  // shared source carries neither. The second program leaves out the discard, which lets the GPU
  // settle the depth test before shading.
  program_ = link(std::string("#version 300 es\n#define ALPHA_TEST 1\n") + kFragmentShader);
  opaque_program_ = link(std::string("#version 300 es\n") + kFragmentShader);

  // Several sets are used in turn, so that filling one need not wait for the GPU to finish reading
  // another. The vertex array is bound first because the index buffer binding is recorded in it;
  // draw_and_present() later binds just the vertex array and the vertex buffer.
  for (Buffers& b : buffers_) {
    glGenVertexArrays(1, &b.vao);
    glGenBuffers(1, &b.vbo);
    glGenBuffers(1, &b.ibo);
    glBindVertexArray(b.vao);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
    describe_vertices();
  }
  glBindVertexArray(0);

  // One white texel lets untextured shapes go through the same shaders: multiplying by 1 leaves
  // the vertex colour as it is. It also takes the place of slot textures that could not be loaded.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_.id);
  glBindTexture(GL_TEXTURE_2D, white_.id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  white_.w = white_.h = 1;

  std::string font_fault;
  // A font that cannot be used is reported and the renderer carries on: the text methods then draw
  // nothing, and text_width() falls back to a fixed width for each character.
  if (font_.load(options_.font_file, &font_fault)) {
    glGenTextures(1, &font_texture_.id);
    glBindTexture(GL_TEXTURE_2D, font_texture_.id);
    // At two bytes a texel, a row of odd width is not a multiple of four bytes, GL's default row
    // alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // White with the coverage as alpha: two bytes a texel in place of four, sampled the same.
    const std::vector<uint8_t> atlas = font_.take_luminance_alpha();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, font_.atlas_width(), font_.atlas_height(), 0,
                 GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, atlas.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    font_texture_.w = font_.atlas_width();
    font_texture_.h = font_.atlas_height();
    font_texture_.opaque = false;
  } else {
    report_content_fault(options_.font_file, font_fault + "; text is not drawn");
  }
  // Sets up the matrix list and the empty lists, so that drawing can be recorded straight after
  // construction.
  begin_frame();
}

GlRenderer::~GlRenderer() {
  // Gathers the texture names from the places that own them and deletes them in one call. The two
  // lists of forgotten textures belong here too, since their entries have already left images_ and
  // would otherwise stay allocated.
  std::vector<GLuint> textures{white_.id};
  if (font_texture_.id) textures.push_back(font_texture_.id);
  for (auto& [slot, t] : slots_)
    if (t.id) textures.push_back(t.id);
  for (auto& [name, t] : images_)
    if (t.id) textures.push_back(t.id);
  textures.insert(textures.end(), dead_textures_.begin(), dead_textures_.end());
  textures.insert(textures.end(), dying_textures_.begin(), dying_textures_.end());
  glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  for (void* f : fences_) glDeleteSync(static_cast<GLsync>(f));
  for (Buffers& b : buffers_) {
    glDeleteBuffers(1, &b.vbo);
    glDeleteBuffers(1, &b.ibo);
    glDeleteVertexArrays(1, &b.vao);
  }
  if (warm_up_buffers_.vao) {
    glDeleteBuffers(1, &warm_up_buffers_.vbo);
    glDeleteBuffers(1, &warm_up_buffers_.ibo);
    glDeleteVertexArrays(1, &warm_up_buffers_.vao);
  }
  glDeleteProgram(program_.id);
  glDeleteProgram(opaque_program_.id);
}

void GlRenderer::set_display_size(int w, int h) {
  // At least 1 each way, because screen_matrix() divides by these. The overlay's matrix is built
  // in begin_frame(), so it takes up a new size with the next frame.
  display_w_ = std::max(1, w);
  display_h_ = std::max(1, h);
}

// ---- Frame ----

void GlRenderer::begin_frame() {
  texts_.clear();
  vertices_.clear();
  velocity_.clear();
  indices_.clear();
  commands_.clear();
  matrices_.clear();
  // begin_primitive() refers to these two by position: matrix 0 maps design units for 2D drawing,
  // matrix 1 maps display pixels for the overlay. Camera matrices are added after them.
  matrices_.push_back(screen_matrix(kDesignWidth, kDesignHeight));
  matrices_.push_back(screen_matrix(display_w_, display_h_));
  // No camera matrix is in the list yet; the first 3D primitive adds one.
  view_matrix_ = -1;
  // The clear colour is taken at the start, so a change made while a frame is being recorded shows
  // from the next frame on.
  frame_clear_colour_ = clear_colour_;
  has_backdrop_ = false;
}

// Fills the black bars around the design screen by drawing out the edges of the backdrop, the
// image that draw_image_2d() last noted as covering the whole design screen. It runs once the
// frame's drawing is recorded, because the backdrop is not known before that.
void GlRenderer::fill_bars(const Viewport& lb) {
  if (!has_backdrop_) return;  // the clear colour fills them
  const Backdrop& b = backdrop_;
  const double W = display_w_, H = display_h_;
  // Texture coordinates of a display point, and of the backdrop's edge texels.
  const auto u_at = [&](double px) { return b.u0 + (px - lb.x) / lb.w * (b.u1 - b.u0); };
  // Extends the backdrop's own mapping beyond the design screen. With lb.x = 100, lb.w = 800 and u
  // from 0 to 1, display x = 0 gives -0.125, which the clamped texture shows as its edge column.
  const auto v_at = [&](double py) { return b.v0 + (py - lb.y) / lb.h * (b.v1 - b.v0); };
  // Half a texel is the distance from the image's border to the centre of its outermost texels.
  // Sampling there shows one row or column without its neighbour mixed in.
  const double du = 0.5 / std::max(1, b.texture.w), dv = 0.5 / std::max(1, b.texture.h);
  const auto edge_u = [&](double u) { return std::clamp(u, du, 1 - du); };
  const auto edge_v = [&](double v) { return std::clamp(v, dv, 1 - dv); };
  const size_t first_command = commands_.size();
  const State saved = s_;
  // A fresh state keeps the last fog, alpha test and motion of the game out of the bars, and the
  // overlay flag makes the coordinates display pixels. Both are put back below.
  s_ = State{};
  overlay_ = true;
  const Shade sh = begin_primitive(b.texture, false, false, 0xFFFFFF, 1);
  // One quad with its own texture coordinates at each corner: (x, y, u, v) from the top left.
  const auto bar = [&](double x0, double y0, double x1, double y1, double u00, double v00,
                       double u10, double v10, double u11, double v11, double u01, double v01) {
    // A design screen that spans the full width has no side bars, and one that spans the full
    // height has none above or below; those come out empty here.
    if (x1 <= x0 || y1 <= y0) return;
    const auto f = [](double t) { return static_cast<float>(t); };
    quad(vertex(sh, {x0, y0, 0}, {}, f(u00), f(v00)), vertex(sh, {x1, y0, 0}, {}, f(u10), f(v10)),
         vertex(sh, {x1, y1, 0}, {}, f(u11), f(v11)), vertex(sh, {x0, y1, 0}, {}, f(u01), f(v01)));
  };
  const double top = lb.y, bottom = lb.y + lb.h, left = lb.x, right = lb.x + lb.w;
  const double vt = edge_v(b.v0), vb = edge_v(b.v1), ul = edge_u(b.u0), ur = edge_u(b.u1);
  // Above and below, the full width: the top and bottom rows of the backdrop drawn out.
  bar(0, 0, W, top, u_at(0), vt, u_at(W), vt, u_at(W), vt, u_at(0), vt);
  bar(0, bottom, W, H, u_at(0), vb, u_at(W), vb, u_at(W), vb, u_at(0), vb);
  // Left and right, beside the design screen: its side columns drawn out.
  bar(0, top, left, bottom, ul, v_at(top), ul, v_at(top), ul, v_at(bottom), ul, v_at(bottom));
  bar(right, top, W, bottom, ur, v_at(top), ur, v_at(top), ur, v_at(bottom), ur, v_at(bottom));
  overlay_ = false;
  s_ = saved;
  // Drawn first, under everything the overlay puts over the bars (the banner).
  std::rotate(commands_.begin(), commands_.begin() + static_cast<std::ptrdiff_t>(first_command),
              commands_.end());
}

// The bars have to be added before the order is built, since they add commands. After drawing, the
// lists are swapped rather than copied into kept_, so both sets keep their memory from frame to
// frame.
void GlRenderer::end_frame() {
  const Viewport lb = letterbox(display_w_, display_h_, safe_);
  if (options_.fill_bars) fill_bars(lb);

  // In each stretch of 3D drawing, the opaque runs go first, nearest first by their far ends, so
  // that the depth test spares the shading of what they hide (the backdrop behind the stage);
  // the see-through runs follow in the order they came, each over everything opaque.
  order_.resize(commands_.size());
  // Sorting works on this list of command numbers; the commands stay where they were recorded.
  for (size_t i = 0; i < commands_.size(); ++i) order_[i] = static_cast<uint32_t>(i);
  for (size_t i = 0; i < commands_.size();) {
    size_t j = i;
    while (j < commands_.size() && commands_[j].pass == Pass::k3d) ++j;
    if (j > i) {
      // For example, opaque runs with far ends 12 and 5 and a see-through one between them come
      // out as 5, 12, see-through. Two see-through runs compare as equal, so the stable sort
      // leaves them in recorded order.
      std::stable_sort(order_.begin() + static_cast<ptrdiff_t>(i),
                       order_.begin() + static_cast<ptrdiff_t>(j), [&](uint32_t x, uint32_t y) {
                         const Command &a = commands_[x], &b = commands_[y];
                         if (a.blend != b.blend) return !a.blend;
                         return !a.blend && a.far < b.far;
                       });
    }
    // Steps past the stretch just sorted, or past a single command of another pass. 2D and overlay
    // commands therefore keep their places and divide the 3D stretches from each other.
    i = j > i ? j : i + 1;
  }
  stats_.draw_calls = static_cast<int>(commands_.size());
  stats_.vertices = static_cast<int>(vertices_.size());
  stats_.triangles = static_cast<int>(indices_.size() / 3);
  draw_and_present(vertices_, indices_, commands_, matrices_, order_, frame_clear_colour_);
  // Textures forgotten during the frame before: it was shown again moved on until now, and is
  // kept no more. Those forgotten during this one wait, as this frame is kept in its place.
  if (!dying_textures_.empty()) {
    glDeleteTextures(static_cast<GLsizei>(dying_textures_.size()), dying_textures_.data());
    dying_textures_.clear();
  }
  // dying_textures_ is empty at this point, so the swap hands it the names forgotten during this
  // frame and leaves dead_textures_ empty for the next. A forgotten texture is thus deleted at the
  // second end_frame() after forget_image().
  dying_textures_.swap(dead_textures_);
  // Kept to be shown again moved on; the next frame fills the other set.
  std::swap(kept_.vertices, vertices_);
  std::swap(kept_.indices, indices_);
  std::swap(kept_.commands, commands_);
  std::swap(kept_.matrices, matrices_);
  std::swap(kept_.order, order_);
  std::swap(kept_.velocity, velocity_);
  kept_.clear_colour = frame_clear_colour_;
  kept_.valid = true;
  begin_frame();
}

bool GlRenderer::present_moved(double seconds) {
  // False means that nothing was drawn: either no frame has ended yet, or nothing in the kept
  // frame was given a motion and showing it again would give the same picture.
  if (!kept_.valid || kept_.velocity.empty()) return false;
  // Works on a copy, so seconds counts from the frame as it was recorded and not from the previous
  // call: calls with 0.01 and then 0.02 move a vertex by 0.01 and 0.02 of its velocity, not by
  // 0.03.
  moved_ = kept_.vertices;
  const auto s = static_cast<float>(seconds);
  // velocity_ ends at the last moving vertex, so it may be shorter than the vertex list; the
  // vertices beyond it stand still.
  const size_t n = std::min(moved_.size(), kept_.velocity.size());
  for (size_t i = 0; i < n; ++i) {
    const std::array<float, 3>& v = kept_.velocity[i];
    moved_[i].x += v[0] * s;
    moved_[i].y += v[1] * s;
    moved_[i].z += v[2] * s;
  }
  draw_and_present(moved_, kept_.indices, kept_.commands, kept_.matrices, kept_.order,
                   kept_.clear_colour);
  return true;
}

void GlRenderer::draw_and_present(const std::vector<Vertex>& vertices,
                                  const std::vector<uint32_t>& indices,
                                  const std::vector<Command>& commands,
                                  const std::vector<std::array<float, 16>>& matrices,
                                  const std::vector<uint32_t>& order, int clear_colour) {
  // Draws one recorded frame, whether fresh from end_frame() or shifted by present_moved(). It
  // sets the GL state it depends on itself, so GL work done between frames, such as texture
  // uploads or the warm-up, does not disturb it.
  const Viewport lb = letterbox(display_w_, display_h_, safe_);
  const int lb_y = display_h_ - lb.y - lb.h;  // GL counts rows from the bottom
  const Rgb cc = unpack_colour(clear_colour);
  glViewport(0, 0, display_w_, display_h_);
  // glClear obeys both the scissor rectangle and the depth mask. The scissor goes off so that the
  // whole display is cleared, and the mask goes on so that the depth buffer is.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  // One clear is enough when there are no bars or when they are drawn over. Otherwise the display
  // is cleared to black first and then just the design screen to the frame's colour.
  if (options_.fill_bars || (lb.w == display_w_ && lb.h == display_h_)) {
    glClearColor(cc.r / 255.0f, cc.g / 255.0f, cc.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glClearColor(0, 0, 0, 1);  // the bars
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(lb.x, lb_y, lb.w, lb.h);
    glClearColor(cc.r / 255.0f, cc.g / 255.0f, cc.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // Takes the next buffer set in turn. Binding the vertex array brings its index buffer with it,
  // so both uploads below go to this set.
  Buffers& buf = buffers_[next_buffers_];
  next_buffers_ = (next_buffers_ + 1) % buffers_.size();
  glBindVertexArray(buf.vao);
  glBindBuffer(GL_ARRAY_BUFFER, buf.vbo);
  upload(GL_ARRAY_BUFFER, buf.vbo_bytes, vertices.data(), vertices.size() * sizeof(Vertex));
  upload(GL_ELEMENT_ARRAY_BUFFER, buf.ibo_bytes, indices.data(), indices.size() * sizeof(uint32_t));
  glDisable(GL_CULL_FACE);
  // The alpha channel has its own factors so that a cleared alpha of 1 stays 1: drawing with alpha
  // 0.5 gives 0.5 + 1 * (1 - 0.5) = 1. With the colour's factors it would drop to 0.75, and a
  // window composed by its alpha could show through.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  glActiveTexture(GL_TEXTURE0);

  // These start at values that no command holds, so the first command sets its whole state. After
  // that a state is touched just where it differs from the command before.
  int pass = -1, matrix = -1, blend = -1;
  unsigned texture = ~0u;
  const Program* program = nullptr;
  for (const uint32_t index : order) {
    const Command& c = commands[index];
    const Program* want = c.alpha_test ? &program_ : &opaque_program_;
    if (want != program) {
      program = want;
      glUseProgram(program->id);
      // Uniforms belong to a program, so after a switch the matrix has to be sent again even if
      // its number is the same.
      matrix = -1;
    }
    if (static_cast<int>(c.blend) != blend) {
      blend = c.blend;
      if (c.blend)
        glEnable(GL_BLEND);
      else
        glDisable(GL_BLEND);
    }
    if (static_cast<int>(c.pass) != pass) {
      pass = static_cast<int>(c.pass);
      // The overlay may draw anywhere on the display; the other passes are mapped into the
      // letterbox and cut off at its edges.
      if (c.pass == Pass::kOverlay) {
        glViewport(0, 0, display_w_, display_h_);
        glDisable(GL_SCISSOR_TEST);
      } else {
        glViewport(lb.x, lb_y, lb.w, lb.h);
        glScissor(lb.x, lb_y, lb.w, lb.h);
        glEnable(GL_SCISSOR_TEST);
      }
      // Depth testing is for 3D alone, so 2D and overlay drawing covers what came before it in
      // recorded order.
      if (c.pass == Pass::k3d)
        glEnable(GL_DEPTH_TEST);
      else
        glDisable(GL_DEPTH_TEST);
    }
    if (c.matrix != matrix) {
      matrix = c.matrix;
      glUniformMatrix4fv(program->u_matrix, 1, GL_FALSE, matrices[matrix].data());
    }
    if (c.texture != texture) {
      texture = c.texture;
      glBindTexture(GL_TEXTURE_2D, texture);
    }
    // With an index buffer bound, the last argument is a byte offset into it: a run starting at
    // index 6 begins at byte 24.
    glDrawElements(
        GL_TRIANGLES, static_cast<GLsizei>(c.count), GL_UNSIGNED_INT,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(c.first) * sizeof(uint32_t)));
  }
  glBindVertexArray(0);
  glDisable(GL_SCISSOR_TEST);
  // Runs after the last draw and before the fence is set, so GL commands issued by the hook are
  // covered by the fence as well.
  if (on_present) on_present();
  wait_for_old_frames();
  shown_texts_.swap(texts_);
}

// Copies data into the buffer bound to target, and capacity tracks that buffer's size in bytes.
// When the data outgrows it, it gets at least half as much again: from 1000, a need of 1200
// allocates 1500. A scene that grows slowly therefore does not allocate anew in each frame.
void GlRenderer::upload(unsigned target, size_t& capacity, const void* data, size_t bytes) {
  if (bytes > capacity) {
    capacity = std::max(bytes, capacity + capacity / 2);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  }
  if (bytes > 0) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

void GlRenderer::wait_for_old_frames() {
#ifdef __EMSCRIPTEN__
  // WebGL cannot wait for the GPU; the browser draws each frame once the frame's callback
  // returns, and does not call it again until it may.
#else
  fences_.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  glFlush();  // start on this frame now; an offscreen context has no swap to do it
  // Holds the CPU back until at most kFramesInFlight frames are still with the GPU. Without this
  // bound, finished frames could queue up and the picture would lag behind the input.
  while (static_cast<int>(fences_.size()) > kFramesInFlight) {
    const auto fence = static_cast<GLsync>(fences_.front());
    GLenum r;
    do {
      // The timeout is in nanoseconds, so this waits a second at a time and tries again for as
      // long as the GPU is merely slow. Another result, a failed wait included, ends the loop.
      r = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
    } while (r == GL_TIMEOUT_EXPIRED);
    glDeleteSync(fence);
    fences_.pop_front();
  }
#endif
}

// Gives the display as RGBA with the top row first. GL delivers the bottom row first, so the rows
// are copied over in reverse: with 100 rows, output row 0 comes from row 99.
std::vector<uint8_t> GlRenderer::read_pixels() const {
  const size_t row = static_cast<size_t>(display_w_) * 4;
  std::vector<uint8_t> up(row * display_h_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, display_w_, display_h_, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
  std::vector<uint8_t> out(up.size());
  for (int y = 0; y < display_h_; ++y)
    std::copy_n(up.data() + row * (display_h_ - 1 - y), row, out.data() + row * y);
  return out;
}

// ---- Projection and transform ----

void GlRenderer::set_perspective(bool on) {
  // Camera settings are just noted here; update_camera() works out the matrix when the next 3D
  // primitive needs it, so several changes in a row cost one calculation.
  s_.perspective = on;
  camera_dirty_ = true;
}

void GlRenderer::set_fog(bool on, int colour, double start, double end) {
  // Distances are measured along the camera's forward direction. The settings are baked into the
  // vertices as they are recorded, so a change affects what is drawn after it, not what is already
  // in the frame.
  s_.fog = on;
  s_.fog_colour = colour;
  s_.fog_start = start;
  s_.fog_end = end;
}

void GlRenderer::set_projection(Vec3 eye, Vec3 target, Vec3 up) {
  s_.eye = eye;
  s_.target = target;
  s_.up = up;
  camera_dirty_ = true;
}

void GlRenderer::update_camera() {
  if (!camera_dirty_) return;
  camera_dirty_ = false;
  // The new matrix is added to the list instead of replacing the old one. Commands already
  // recorded keep the number of the camera they were drawn with, so one frame can use several.
  view_matrix_ = -1;
  // Left-handed: right = up x forward, and the camera's up completes the frame.
  forward_ = normalize(sub(s_.target, s_.eye), {0, 1, 0});
  right_ = normalize(cross(s_.up, forward_), {1, 0, 0});
  // forward_ and right_ are perpendicular unit vectors as long as no fallback came into play, so
  // their cross product has length 1 without normalising.
  cam_up_ = cross(forward_, right_);
  const double aspect = kDesignWidth / kDesignHeight;
  const double t = std::tan(kFovYDegrees * 0.5 * kDegToRad);
  const double n = kNear, f = kFar;
  // Rows of (clip x, clip y, clip z, clip w) as functions of view-space (x, y, z, 1).
  double rows[4][4];
  // Each row turns a world point into one view coordinate: a dot product with an axis, less the
  // eye's own share. The eye itself comes out as (0, 0, 0).
  const double view[3][4] = {
      {right_.x, right_.y, right_.z, -dot(right_, s_.eye)},
      {cam_up_.x, cam_up_.y, cam_up_.z, -dot(cam_up_, s_.eye)},
      {forward_.x, forward_.y, forward_.z, -dot(forward_, s_.eye)},
  };
  double px, py, pz, pw, zw, ww;  // clip = (px*x, py*y, pz*z + pw, zw*z + ww)
  if (s_.perspective) {
    px = 1.0 / (t * aspect);
    py = 1.0 / t;
    // Depth n maps to ((f + n) * n - 2 * f * n) / (f - n) = -n, and divided by w = n that is -1;
    // depth f gives +1 in the same way. These are the near and far limits of GL's clip space.
    pz = (f + n) / (f - n);
    pw = -2.0 * f * n / (f - n);
    zw = 1;
    ww = 0;
  } else {
    // Orthographic: the picture matches the perspective one at the target's distance.
    const double half_h =
        std::max(1e-6, std::sqrt(dot(sub(s_.target, s_.eye), sub(s_.target, s_.eye))) * t);
    px = 1.0 / (half_h * aspect);
    py = 1.0 / half_h;
    // Here w stays 1, so depth maps evenly: n gives (2n - f - n) / (f - n) = -1 and f gives +1.
    pz = 2.0 / (f - n);
    pw = -(f + n) / (f - n);
    zw = 0;
    ww = 1;
  }
  for (int j = 0; j < 4; ++j) {
    rows[0][j] = px * view[0][j];
    rows[1][j] = py * view[1][j];
    // The constants pw and ww belong to the fourth column alone, the one multiplied by the point's
    // 1.
    rows[2][j] = pz * view[2][j] + (j == 3 ? pw : 0);
    rows[3][j] = zw * view[2][j] + (j == 3 ? ww : 0);
  }
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      view_proj_[col * 4 + row] = static_cast<float>(rows[row][col]);
}

void GlRenderer::transform_identity() {
  s_.transform = {};
}

void GlRenderer::transform_add_rotation_x(double degrees) {
  s_.transform = s_.transform.then(Affine::rotation_x(degrees));
}

void GlRenderer::transform_add_rotation_y(double degrees) {
  s_.transform = s_.transform.then(Affine::rotation_y(degrees));
}

void GlRenderer::transform_add_translation(double x, double y, double z) {
  s_.transform = s_.transform.then(Affine::translation(x, y, z));
}

Vec3 GlRenderer::to_world(Vec3 p) const {
  return s_.transform.apply(p);
}

Vec3 GlRenderer::rotate(Vec3 n) const {
  // For directions: the translation is left out. The transform is put together from rotations and
  // translations, so a unit normal stays a unit normal.
  return s_.transform.apply_linear(n);
}

// ---- Lights ----

void GlRenderer::light_define_point(int slot, Vec3 pos, double range, int colour) {
  // A slot out of range is ignored. Defining a light does not switch it on, that is
  // light_enable()'s part. The position is compared with vertices after their transform, so it is
  // in world space.
  if (slot < 0 || slot >= kLights) return;
  Light& l = s_.lights[slot];
  l.point = true;
  l.pos = pos;
  l.range = range;
  l.colour = colour;
}

void GlRenderer::light_define_direction(int slot, Vec3 dir, int colour) {
  if (slot < 0 || slot >= kLights) return;
  Light& l = s_.lights[slot];
  l.point = false;
  // vertex() takes the dot product with this as it stands, so it has to have length 1. A zero
  // direction becomes (0, 0, 1).
  l.dir = normalize(dir);
  l.colour = colour;
}

void GlRenderer::light_enable(int slot, bool on) {
  if (slot < 0 || slot >= kLights) return;
  s_.lights[slot].enabled = on;
}

// ---- Primitives ----

GlRenderer::Shade GlRenderer::begin_primitive(const Texture& tex, bool world_primitive, bool lit,
                                              int colour, double opacity) {
  // Starts a primitive: chooses its pass and matrix, continues the last command or opens a new
  // one, and returns the shading that vertex() applies. The caller must add its vertices and
  // indices before another primitive begins, because the indices are counted into the last
  // command.
  const unsigned texture = tex.id;
  Pass pass;
  int matrix;
  if (overlay_) {
    pass = Pass::kOverlay;
    matrix = 1;
  } else if (world_primitive && s_.three_d) {
    pass = Pass::k3d;
    update_camera();
    // Added once for each camera, then shared by the primitives drawn until the camera changes.
    if (view_matrix_ < 0) {
      matrices_.push_back(view_proj_);
      view_matrix_ = static_cast<int>(matrices_.size()) - 1;
    }
    matrix = view_matrix_;
  } else {
    pass = Pass::k2d;
    matrix = 0;
  }
  const double a = std::clamp(opacity, 0.0, 1.0);
  // Decided on the rounded byte, so an opacity of 0.999 (254.7, rounded to 255) counts as opaque
  // and needs no blending.
  const bool see_through = !tex.opaque || to_byte(a) < 255;
  const auto first = static_cast<uint32_t>(indices_.size());
  // A run is drawn in one GL call, so it has to share pass, texture, matrix and blending. Colour,
  // light, fog and alpha reference sit in the vertices and may differ within a run.
  if (commands_.empty() || commands_.back().pass != pass || commands_.back().texture != texture ||
      commands_.back().matrix != matrix || commands_.back().blend != see_through) {
    commands_.push_back({pass, texture, matrix, first, 0, see_through});
  }
  Shade sh;
  sh.world = pass == Pass::k3d;
  sh.lit = sh.world && lit && s_.lighting;
  const Rgb c = unpack_colour(colour);
  sh.r = c.r / 255.0;
  sh.g = c.g / 255.0;
  sh.b = c.b / 255.0;
  sh.a = a;
  sh.alpha = to_byte(sh.a);
  // A reference of 0 turns the test off: the shader then compares alpha with -0.5, which no alpha
  // falls below.
  sh.ref = s_.alpha_test ? static_cast<uint8_t>(std::clamp(s_.alpha_ref, 0, 255)) : 0;
  const Rgb fc = unpack_colour(s_.fog_colour);
  sh.fog_rgb[0] = static_cast<uint8_t>(fc.r);
  sh.fog_rgb[1] = static_cast<uint8_t>(fc.g);
  sh.fog_rgb[2] = static_cast<uint8_t>(fc.b);
  if (sh.world && s_.fog) {
    sh.fog = true;
    sh.fog_end = s_.fog_end;
    const double span = s_.fog_end - s_.fog_start;
    sh.fog_inv_span = span > 1e-9 ? 1.0 / span : 0.0;  // 0: a sharp edge at the end
  }
  if (sh.lit) {
    const Rgb amb = unpack_colour(s_.ambient);
    sh.amb[0] = amb.r / 255.0;
    sh.amb[1] = amb.g / 255.0;
    sh.amb[2] = amb.b / 255.0;
    for (const Light& l : s_.lights) {
      // Skipping point lights without a range also keeps vertex() from dividing by zero.
      if (!l.enabled || (l.point && l.range <= 0)) continue;
      const Rgb lc = unpack_colour(l.colour);
      sh.lights[sh.n_lights++] = {l.point,      l.pos,        l.dir,       l.range,
                                  lc.r / 255.0, lc.g / 255.0, lc.b / 255.0};
    }
  }
  sh.see_through = see_through;
  // One primitive that needs the alpha test switches the whole run to the testing program. The
  // others in the run carry their own reference, so one drawn with 0 still loses no fragment.
  commands_.back().alpha_test |= see_through && sh.ref > 0;
  // The overlay (the ads) stands still; 2D drawing moves in screen units as it is given.
  const Motion& m = s_.motion;
  if (!overlay_ && !m.still()) {
    sh.moving = true;
    // The local velocity turns with the transform, like the shape it belongs to, while the world
    // velocity is added as given. Translation plays no part in either.
    const Vec3 local = sh.world ? rotate(m.local) : m.local;
    sh.velocity = add(m.world, local);
    sh.stretch = m.stretch;
    sh.origin = m.origin;
  }
  return sh;
}

// Records one vertex and returns its index. p and n must already be transformed: positions are
// compared with the lights and the eye in world space. Lighting happens here, once for each
// vertex, so across a large face it is interpolated between the corners.
uint32_t GlRenderer::vertex(const Shade& sh, Vec3 p, Vec3 n, float u, float v) {
  double r = sh.r, g = sh.g, b = sh.b;
  uint8_t fog_keep = 255;
  if (sh.lit) {
    double lr = sh.amb[0], lg = sh.amb[1], lb = sh.amb[2];
    for (int i = 0; i < sh.n_lights; ++i) {
      const ShadeLight& l = sh.lights[i];
      double k;
      if (l.point) {
        const Vec3 d = sub(l.pos, p);
        const double dist = std::sqrt(dot(d, d));
        // The light fades evenly with distance: at 5 units from a light of range 20, 1 - 5 / 20 =
        // 0.75 is left. Beyond the range the light is skipped.
        const double fall = 1.0 - dist / l.range;
        if (fall <= 0) continue;
        // A vertex at the light's own position has no direction to it, so it takes the full
        // strength.
        k = dist > 1e-9 ? std::max(0.0, dot(n, d) / dist) * fall : fall;
      } else {
        // The direction runs from the light towards the scene, so a surface facing the light has a
        // normal pointing against it; hence the minus.
        k = std::max(0.0, -dot(n, l.dir));
      }
      lr += k * l.r;
      lg += k * l.g;
      lb += k * l.b;
    }
    // Capped at 1, so several lights together can bring out the full colour but not go beyond it.
    r *= std::min(lr, 1.0);
    g *= std::min(lg, 1.0);
    b *= std::min(lb, 1.0);
  }
  if (sh.world) {
    const double depth = dot(sub(p, s_.eye), forward_);
    Command& c = commands_.back();
    // Keeps the depth of the run's farthest vertex, by which end_frame() sorts the opaque runs.
    if (depth > c.far) c.far = static_cast<float>(depth);
  }
  if (sh.fog) {
    const double depth = dot(sub(p, s_.eye), forward_);
    // The share of the vertex's own colour that is kept. With fog from 10 to 30, depth 15 gives
    // (30 - 15) / 20 = 0.75, stored as 191; the shader mixes in fog for the rest.
    fog_keep = sh.fog_inv_span > 0 ? to_byte((sh.fog_end - depth) * sh.fog_inv_span)
                                   : (depth < sh.fog_end ? 255 : 0);
  }
  Vertex& out = vertices_.emplace_back();
  out.x = static_cast<float>(p.x);
  out.y = static_cast<float>(p.y);
  // 2D and overlay vertices lie at depth 0, whatever z was given, which keeps them inside the clip
  // range of screen_matrix().
  out.z = sh.world ? static_cast<float>(p.z) : 0.0f;
  out.u = u;
  out.v = v;
  out.colour[0] = to_byte(r);
  out.colour[1] = to_byte(g);
  out.colour[2] = to_byte(b);
  out.colour[3] = sh.alpha;
  out.fog[0] = sh.fog_rgb[0];
  out.fog[1] = sh.fog_rgb[1];
  out.fog[2] = sh.fog_rgb[2];
  out.fog[3] = fog_keep;
  out.ref[0] = sh.ref;
  out.ref[1] = out.ref[2] = out.ref[3] = 0;
  if (sh.moving) {
    // velocity_ runs parallel to vertices_ but is filled just when something moves. Vertices
    // recorded since the last moving one get zeros first: with 5 vertices and 2 velocities, it is
    // resized to 4 and this one becomes the fifth.
    velocity_.resize(vertices_.size() - 1, {0, 0, 0});
    velocity_.push_back({static_cast<float>(sh.velocity.x + sh.stretch.x * (p.x - sh.origin.x)),
                         static_cast<float>(sh.velocity.y + sh.stretch.y * (p.y - sh.origin.y)),
                         static_cast<float>(sh.velocity.z + sh.stretch.z * (p.z - sh.origin.z))});
  }
  return static_cast<uint32_t>(vertices_.size() - 1);
}

// The corners go round the rim in order and are split along a to c. draw_floor() cuts its
// triangles on the same diagonal, so keep the two in step.
void GlRenderer::quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const size_t at = indices_.size();
  indices_.resize(at + 6);
  uint32_t* i = indices_.data() + at;
  i[0] = a;
  i[1] = b;
  i[2] = c;
  i[3] = a;
  i[4] = c;
  i[5] = d;
  commands_.back().count += 6;
}

void GlRenderer::draw_box(Vec3 a, Vec3 b, int texture) {
  const Shade sh = begin_primitive(slot_texture(texture), true, true, s_.colour, s_.alpha);
  // The corners may be given in either order, so the outward direction of a face depends on which
  // of the two coordinates is larger.
  const auto sign = [](double from, double away) { return from >= away ? 1.0 : -1.0; };
  // Each face: its fixed coordinate, outward normal, and its two axes running from a to b.
  struct BoxFace {
    int axis;  // 0: x, 1: y, 2: z
    bool at_b;
    Vec3 corner[4]{}, n{};
    bool facing = false;  // towards the camera
  };
  BoxFace faces[6] = {{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {2, true}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const double lo[3] = {a.x, a.y, a.z}, hi[3] = {b.x, b.y, b.z};
  for (BoxFace& f : faces) {
    // The two axes left over: y and z for an x face, x and z for a y face, x and y for a z face.
    // The image's u follows the first and its v the second.
    const int ua = f.axis == 0 ? 1 : 0;  // first axis
    const int va = f.axis == 2 ? 1 : 2;  // second axis
    double n3[3] = {0, 0, 0};
    n3[f.axis] = f.at_b ? sign(hi[f.axis], lo[f.axis]) : sign(lo[f.axis], hi[f.axis]);
    f.n = sh.world ? rotate({n3[0], n3[1], n3[2]}) : Vec3{n3[0], n3[1], n3[2]};
    for (int k = 0; k < 4; ++k) {
      double p[3];
      p[f.axis] = f.at_b ? hi[f.axis] : lo[f.axis];
      p[ua] = uv[k][0] == 0 ? lo[ua] : hi[ua];
      p[va] = uv[k][1] == 0 ? lo[va] : hi[va];
      const Vec3 local{p[0], p[1], p[2]};
      f.corner[k] = sh.world ? to_world(local) : local;
    }
    // In perspective the corner stands for the whole face: the sign of the product is the same for
    // each point of its plane. Without perspective the lines of sight are parallel, so the
    // reversed view direction does. begin_primitive() has brought forward_ up to date for 3D
    // drawing.
    const Vec3 to_eye = s_.perspective ? sub(s_.eye, f.corner[0]) : mul(forward_, -1);
    f.facing = sh.world && dot(f.n, to_eye) > 0;
  }
  // A see-through box shows its far faces through its near ones, so those go first and the near
  // ones blend over them. An opaque box hides its far faces wherever the eye stands outside it:
  // only the near ones are drawn (all of them if none is near: the eye is inside).
  bool any_facing = false;
  for (const BoxFace& f : faces) any_facing = any_facing || f.facing;
  const bool near_first = !sh.see_through;
  // Outside 3D no face counts as facing, so an opaque box draws nothing in the first round and its
  // six faces in the second.
  for (const bool pass_facing : {near_first, !near_first}) {
    if (near_first && !pass_facing && any_facing) break;
    for (const BoxFace& f : faces) {
      if (f.facing != pass_facing) continue;
      uint32_t idx[4];
      // Corners are not shared between faces, because each face has its own normal and image
      // coordinates.
      for (int k = 0; k < 4; ++k) idx[k] = vertex(sh, f.corner[k], f.n, uv[k][0], uv[k][1]);
      quad(idx[0], idx[1], idx[2], idx[3]);
    }
  }
}

// Gives the untransformed mesh for these corners and settings, built on first use and kept. The
// match is exact, so corners that change a little from frame to frame are built anew each time.
// The reference holds until the next call, which may grow the list or overwrite an entry.
const GlRenderer::CylinderMesh& GlRenderer::cylinder_mesh(Vec3 a, Vec3 b, int steps, bool closed,
                                                          bool smooth) {
  for (const CylinderMesh& m : cylinders_) {
    if (m.steps == steps && m.closed == closed && m.smooth == smooth && m.a.x == a.x &&
        m.a.y == a.y && m.a.z == a.z && m.b.x == b.x && m.b.y == b.y && m.b.z == b.z)
      return m;
  }
  // A few shapes recur in every frame (the notes, the neck, the rings at their sizes); an odd one
  // out takes the place of the oldest.
  constexpr size_t kKept = 32;
  if (cylinders_.size() < kKept) cylinders_.emplace_back();
  // While the list is still growing, next_cylinder_ is the index of the entry just added; once 32
  // are kept, it walks round and points at the oldest.
  CylinderMesh& m = cylinders_[next_cylinder_];
  next_cylinder_ = (next_cylinder_ + 1) % kKept;
  m = CylinderMesh{};
  m.a = a;
  m.b = b;
  m.steps = steps;
  m.closed = closed;
  m.smooth = smooth;

  // The cross-section is the ellipse that fits the rectangle between a and b in x and y; the axis
  // runs along z from a.z to b.z.
  const double cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
  const double rx = (b.x - a.x) / 2, ry = (b.y - a.y) / 2;
  const double arx = std::abs(rx), ary = std::abs(ry);
  // Corner i of the cross-section is at angle i * 360 / steps; half-steps give face centres.
  std::vector<double> cosines(2 * steps + 1), sines(2 * steps + 1);
  // With 4 steps, entry 2 is 2 * 180 / 4 = 90 degrees, corner 1, and entry 1 is 45 degrees, the
  // middle of face 0. The extra last entry closes the ring at 360 degrees.
  for (int i = 0; i <= 2 * steps; ++i) {
    cosines[i] = std::cos(i * std::numbers::pi / steps);
    sines[i] = std::sin(i * std::numbers::pi / steps);
  }
  const auto ring = [&](int half_steps, double z) {
    return Vec3{cx + arx * cosines[half_steps], cy + ary * sines[half_steps], z};
  };
  const auto normal_at = [&](int half_steps) {
    // Outward normal of the ellipse (x/rx)^2 + (y/ry)^2 = 1.
    const double c = cosines[half_steps], s = sines[half_steps];
    // An ellipse squashed flat in x or y would divide by zero, so the plain circle direction is
    // used instead.
    return arx > 1e-9 && ary > 1e-9 ? normalize(Vec3{c / arx, s / ary, 0}) : Vec3{c, s, 0};
  };
  const auto put = [&](Vec3 p, Vec3 n, double u, double v) {
    m.vertices.push_back({p, n, static_cast<float>(u), static_cast<float>(v)});
    return static_cast<uint32_t>(m.vertices.size() - 1);
  };
  // The side: one face per step, facing out along the perpendicular of its chord.
  const auto side_face = [&](int i) {
    // Turning the chord (dx, dy) into (dy, -dx) points outwards for a ring that runs
    // counterclockwise: from (1, 0) to (0, 1) it gives (1, 1). This normal is for the test of
    // which faces look at the eye; shading uses the vertex normals. The fallback covers a chord of
    // no length.
    const Vec3 p0 = ring(2 * i, a.z), p1 = ring(2 * i + 2, a.z);
    m.faces.push_back({normalize(Vec3{p1.y - p0.y, p0.x - p1.x, 0}, normal_at(2 * i + 1)),
                       static_cast<uint32_t>(m.indices.size()), 6});
  };
  const auto quad = [&](uint32_t q0, uint32_t q1, uint32_t q2, uint32_t q3) {
    m.indices.insert(m.indices.end(), {q0, q1, q2, q0, q2, q3});
  };
  // Smooth sides share vertices between neighbouring faces, so light blends across the edges.
  // There are steps + 1 columns: the last lies on the first but has u = 1 instead of 0, so the
  // image does not run backwards in the closing face.
  if (smooth) {
    uint32_t prev0 = 0, prev1 = 0;
    for (int i = 0; i <= steps; ++i) {
      const Vec3 n = normal_at(2 * i);
      const double u = static_cast<double>(i) / steps;
      const uint32_t v0 = put(ring(2 * i, a.z), n, u, 0);
      const uint32_t v1 = put(ring(2 * i, b.z), n, u, 1);
      if (i > 0) {
        side_face(i - 1);
        quad(prev0, v0, v1, prev1);
      }
      prev0 = v0;
      prev1 = v1;
    }
  } else {
    for (int i = 0; i < steps; ++i) {
      // Flat sides give the four corners of a face the normal of its middle, so neighbouring faces
      // keep a visible edge.
      const Vec3 n = normal_at(2 * i + 1);
      const double u0 = static_cast<double>(i) / steps, u1 = static_cast<double>(i + 1) / steps;
      side_face(i);
      const uint32_t q0 = put(ring(2 * i, a.z), n, u0, 0);
      const uint32_t q1 = put(ring(2 * i + 2, a.z), n, u1, 0);
      const uint32_t q2 = put(ring(2 * i + 2, b.z), n, u1, 1);
      const uint32_t q3 = put(ring(2 * i, b.z), n, u0, 1);
      quad(q0, q1, q2, q3);
    }
  }
  if (closed) {
    for (const bool at_b : {false, true}) {
      const double z = at_b ? b.z : a.z, other = at_b ? a.z : b.z;
      // Points away from the other end, whichever of a and b has the larger z.
      const Vec3 n{0, 0, z >= other ? 1.0 : -1.0};
      const auto planar = [&](Vec3 p) {
        // The image is laid flat over the bounding rectangle from a to b. Where that has no width
        // or height, the middle of the image is used instead of dividing by zero.
        const double u = std::abs(b.x - a.x) > 1e-12 ? (p.x - a.x) / (b.x - a.x) : 0.5;
        const double v = std::abs(b.y - a.y) > 1e-12 ? (p.y - a.y) / (b.y - a.y) : 0.5;
        return put(p, n, u, v);
      };
      // Entered before its indices, so that the current size is where they begin. The cap is a fan
      // round its centre with one triangle a step, hence 3 * steps indices.
      m.faces.push_back(
          {n, static_cast<uint32_t>(m.indices.size()), static_cast<uint32_t>(3 * steps)});
      const uint32_t centre = planar({cx, cy, z});
      const uint32_t first = planar(ring(0, z));
      uint32_t prev = first;
      for (int i = 1; i <= steps; ++i) {
        // The last triangle returns to the first rim vertex instead of adding a second one at the
        // same place.
        const uint32_t cur = i < steps ? planar(ring(2 * i, z)) : first;
        m.indices.insert(m.indices.end(), {centre, prev, cur});
        prev = cur;
      }
    }
  }
  return m;
}

void GlRenderer::draw_cylinder(Vec3 a, Vec3 b, int texture, bool closed, int steps) {
  // Fewer than 3 steps encloses no area, so such a count, 0 included, stands for 24.
  if (steps < 3) steps = 24;
  steps = std::min(steps, 256);
  const Shade sh = begin_primitive(slot_texture(texture), true, true, s_.colour, s_.alpha);
  const CylinderMesh& m = cylinder_mesh(a, b, steps, closed, s_.smooth);
  const size_t n = m.vertices.size();
  mesh_world_.resize(n);
  // UINT32_MAX marks mesh vertices not yet recorded in the frame. They are recorded when a drawn
  // face first needs them, so vertices used just by hidden faces cost nothing.
  mesh_emitted_.assign(n, UINT32_MAX);
  for (size_t i = 0; i < n; ++i)
    mesh_world_[i] = sh.world ? to_world(m.vertices[i].p) : m.vertices[i].p;
  // A closed solid drawn opaque hides its own far side wherever the eye stands outside it, so
  // only the faces towards the eye are drawn (all of them if none is: the eye is inside).
  face_drawn_.assign(m.faces.size(), true);
  if (closed && sh.world && !sh.see_through) {
    bool any = false;
    for (size_t f = 0; f < m.faces.size(); ++f) {
      const Face& face = m.faces[f];
      const Vec3 p = mesh_world_[m.indices[face.first]];
      const Vec3 to_eye = s_.perspective ? sub(s_.eye, p) : mul(forward_, -1);
      face_drawn_[f] = dot(rotate(face.normal), to_eye) > 0;
      any = any || face_drawn_[f];
    }
    if (!any) face_drawn_.assign(m.faces.size(), true);
  }
  for (size_t f = 0; f < m.faces.size(); ++f) {
    if (!face_drawn_[f]) continue;
    const Face& face = m.faces[f];
    const size_t at = indices_.size();
    // The space is made first and filled by position; vertex() adds to the vertex list alone and
    // does not move the indices.
    indices_.resize(at + face.count);
    for (uint32_t k = 0; k < face.count; ++k) {
      const uint32_t i = m.indices[face.first + k];
      if (mesh_emitted_[i] == UINT32_MAX) {
        const MeshVertex& mv = m.vertices[i];
        mesh_emitted_[i] = vertex(sh, mesh_world_[i], sh.world ? rotate(mv.n) : mv.n, mv.u, mv.v);
      }
      indices_[at + k] = mesh_emitted_[i];
    }
    commands_.back().count += face.count;
  }
}

void GlRenderer::draw_floor(Vec3 a, Vec3 b, int texture) {
  const Shade sh = begin_primitive(slot_texture(texture), true, true, s_.colour, s_.alpha);
  // x runs along one edge, while y and z change together along the other, so the quad may lie
  // flat, stand upright or slope. The edge at a is the top of the image.
  const Vec3 local[4] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
  Vec3 world[4];
  for (int k = 0; k < 4; ++k) world[k] = sh.world ? to_world(local[k]) : local[k];
  Vec3 n = normalize(cross(sub(world[1], world[0]), sub(world[2], world[1])));
  if (sh.world) {
    // Lit from the side it is seen from, whichever way its corners were given.
    const Vec3 centre = mul(add(world[0], world[2]), 0.5);
    const Vec3 to_eye = s_.perspective ? sub(s_.eye, centre) : mul(forward_, -1);
    if (dot(n, to_eye) < 0) n = mul(n, -1);
  }
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  uint32_t idx[4];
  for (int k = 0; k < 4; ++k) idx[k] = vertex(sh, world[k], n, uv[k][0], uv[k][1]);
  // An image with holes in one part and none in a large other part (the backdrop's sky above
  // its stage) is drawn in two: the part without holes goes with the opaque drawings, where the
  // depth test spares whatever the stage hides of it. The cut runs across v, between the two
  // triangles' own vertices, so every point keeps its place, image and shading.
  const Texture& tex = slot_texture(texture);
  // opaque_to is where the hole-free part at the top of the image ends, and opaque_from where the
  // one at the bottom begins; the larger of the two is used.
  const double band = std::max(tex.opaque_to, 1 - tex.opaque_from);
  // Splitting costs extra vertices and a further command, so it is done just for a part of at
  // least a quarter of the image, and not when the opacity makes the whole floor see-through.
  if (!sh.world || !sh.see_through || sh.alpha != 255 || band < 0.25) {
    quad(idx[0], idx[1], idx[2], idx[3]);
    return;
  }
  // For example, opaque_to = 0 and opaque_from = 0.6 give a band of 0.4 at the bottom: the cut is
  // at v = 0.6, the upper part stays see-through and the lower goes into the opaque run.
  const bool opaque_below = 1 - tex.opaque_from >= tex.opaque_to;
  const double t = opaque_below ? tex.opaque_from : tex.opaque_to;
  // Triangles (0, 1, 2) and (0, 2, 3), cut along v = t: e03 and e12 on the sides, d on the
  // diagonal.
  const uint32_t e03 = between(idx[0], idx[3], t), d = between(idx[0], idx[2], t),
                 e12 = between(idx[1], idx[2], t);
  const uint32_t upper[9] = {idx[0], idx[1], e12, idx[0], e12, d, idx[0], d, e03};
  const uint32_t lower[9] = {d, e12, idx[2], d, idx[2], idx[3], d, idx[3], e03};
  const auto add = [&](const uint32_t(&tris)[9]) {
    indices_.insert(indices_.end(), std::begin(tris), std::end(tris));
    commands_.back().count += 9;
  };
  add(opaque_below ? upper : lower);
  // Takes over pass, texture and matrix from the see-through run, but draws without blending or
  // alpha test. Its far end is worked out from its own vertices, because the copied one covers the
  // whole floor and would sort it wrongly.
  Command opaque = commands_.back();
  opaque.first = static_cast<uint32_t>(indices_.size());
  opaque.count = 0;
  opaque.blend = opaque.alpha_test = false;
  opaque.far = -std::numeric_limits<float>::infinity();
  for (const uint32_t i : opaque_below ? lower : upper) {
    const Vertex& v = vertices_[i];
    const double depth = dot(sub({v.x, v.y, v.z}, s_.eye), forward_);
    opaque.far = std::max(opaque.far, static_cast<float>(depth));
  }
  commands_.push_back(opaque);
  add(opaque_below ? lower : upper);
}

uint32_t GlRenderer::between(uint32_t i, uint32_t j, double t) {
  // Copies, not references: adding a vertex below may move the whole list in memory.
  const Vertex a = vertices_[i], b = vertices_[j];
  const auto mix = [t](double x, double y) { return x + (y - x) * t; };
  const auto mix_byte = [&](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::lround(mix(x, y)));
  };
  Vertex& v = vertices_.emplace_back();
  v.x = static_cast<float>(mix(a.x, b.x));
  v.y = static_cast<float>(mix(a.y, b.y));
  v.z = static_cast<float>(mix(a.z, b.z));
  v.u = static_cast<float>(mix(a.u, b.u));
  v.v = static_cast<float>(mix(a.v, b.v));
  for (int k = 0; k < 4; ++k) {
    v.colour[k] = mix_byte(a.colour[k], b.colour[k]);
    v.fog[k] = mix_byte(a.fog[k], b.fog[k]);
    v.ref[k] = a.ref[k];
  }
  const size_t at = vertices_.size() - 1;
  // The new vertex has to move exactly as the edge it lies on, or present_moved() would open a gap
  // along the cut. So the velocities are mixed like the positions, a missing one counts as
  // standing still, and the list is padded up to this vertex.
  if (i < velocity_.size() || j < velocity_.size()) {
    const std::array<float, 3> still{0, 0, 0};
    const std::array<float, 3> va = i < velocity_.size() ? velocity_[i] : still;
    const std::array<float, 3> vb = j < velocity_.size() ? velocity_[j] : still;
    velocity_.resize(at, still);
    velocity_.push_back({static_cast<float>(mix(va[0], vb[0])),
                         static_cast<float>(mix(va[1], vb[1])),
                         static_cast<float>(mix(va[2], vb[2]))});
  }
  return static_cast<uint32_t>(at);
}

void GlRenderer::text_quads(const Shade& sh, Vec3 origin, double em, bool world,
                            std::string_view text) {
  // Kept between calls for its memory, so a line of text need not allocate anew.
  static thread_local std::vector<FontAtlas::Quad> quads;
  quads.clear();
  font_.layout(text, em, quads);
  const Vec3 n{0, 0, 1};
  // Each glyph quad is given relative to the text's top-left corner and moved to origin before the
  // transform is applied, so 3D text turns as one piece.
  for (const FontAtlas::Quad& q : quads) {
    const Vec3 c[4] = {{origin.x + q.x0, origin.y + q.y0, origin.z},
                       {origin.x + q.x1, origin.y + q.y0, origin.z},
                       {origin.x + q.x1, origin.y + q.y1, origin.z},
                       {origin.x + q.x0, origin.y + q.y1, origin.z}};
    const float uv[4][2] = {{q.s0, q.t0}, {q.s1, q.t0}, {q.s1, q.t1}, {q.s0, q.t1}};
    uint32_t idx[4];
    for (int k = 0; k < 4; ++k)
      idx[k] = vertex(sh, world ? to_world(c[k]) : c[k], n, uv[k][0], uv[k][1]);
    quad(idx[0], idx[1], idx[2], idx[3]);
  }
}

void GlRenderer::draw_text(Vec3 top_left, std::string_view text) {
  if (!font_.loaded()) return;
  const Shade sh = begin_primitive(font_texture_, true, false, s_.colour, s_.alpha);
  text_quads(sh, top_left, kFontEm, sh.world, text);
}

void GlRenderer::draw_particle(Vec3 pos, double size, int colour, double opacity) {
  const Shade sh = begin_primitive(white_, true, false, colour, opacity);
  const double h = size / 2;
  uint32_t idx[4];
  if (sh.world) {
    const Vec3 c = to_world(pos);
    // Built along the camera's own axes, so a particle in 3D faces the viewer from wherever it is
    // seen. The transform moves its centre but does not turn or scale it.
    const Vec3 r = mul(right_, h), u = mul(cam_up_, h);
    idx[0] = vertex(sh, sub(add(c, u), r), {}, 0, 0);
    idx[1] = vertex(sh, add(add(c, u), r), {}, 1, 0);
    idx[2] = vertex(sh, sub(add(c, r), u), {}, 1, 1);
    idx[3] = vertex(sh, sub(sub(c, r), u), {}, 0, 1);
  } else {
    idx[0] = vertex(sh, {pos.x - h, pos.y - h, 0}, {}, 0, 0);
    idx[1] = vertex(sh, {pos.x + h, pos.y - h, 0}, {}, 1, 0);
    idx[2] = vertex(sh, {pos.x + h, pos.y + h, 0}, {}, 1, 1);
    idx[3] = vertex(sh, {pos.x - h, pos.y + h, 0}, {}, 0, 1);
  }
  quad(idx[0], idx[1], idx[2], idx[3]);
}

// ---- 2D ----

void GlRenderer::draw_image_2d(std::string_view name, double x, double y, double xscale,
                               double yscale) {
  const Texture& t = image(name);
  // An image that could not be loaded has id 0 and is drawn as a plain white square of 64 units,
  // scaled like the image would be.
  const double w = (t.id ? t.w : kMissingImageSize) * xscale;
  const double h = (t.id ? t.h : kMissingImageSize) * yscale;
  const Shade sh = begin_primitive(t.id ? t : white_, false, false, 0xFFFFFF, s_.alpha);
  const double x0 = x - w / 2, x1 = x + w / 2, y0 = y - h / 2, y1 = y + h / 2;
  // An image drawn at full opacity over the whole design screen is remembered as the backdrop for
  // fill_bars(); a later one in the same frame replaces it. The min and max allow for negative
  // scales, which mirror the image.
  if (!overlay_ && t.id && sh.alpha == 255 && std::min(x0, x1) <= 0 &&
      std::max(x0, x1) >= kDesignWidth && std::min(y0, y1) <= 0 &&
      std::max(y0, y1) >= kDesignHeight) {
    // u runs from x0 to x1 and v from y0 to y1, whichever way round the image is drawn.
    has_backdrop_ = true;
    // The backdrop stores the texture coordinates at the design screen's edges. An image 1000
    // units wide starting at x0 = -100 has u = 100 / 1000 = 0.1 at the left edge.
    backdrop_ = {t, -x0 / (x1 - x0), (kDesignWidth - x0) / (x1 - x0), -y0 / (y1 - y0),
                 (kDesignHeight - y0) / (y1 - y0)};
  }
  quad(vertex(sh, {x0, y0, 0}, {}, 0, 0), vertex(sh, {x1, y0, 0}, {}, 1, 0),
       vertex(sh, {x1, y1, 0}, {}, 1, 1), vertex(sh, {x0, y1, 0}, {}, 0, 1));
}

void GlRenderer::draw_rect_2d(double x1, double y1, double x2, double y2, bool outline) {
  const Shade sh = begin_primitive(white_, false, false, s_.colour, s_.alpha);
  const auto fill = [&](double ax, double ay, double bx, double by) {
    quad(vertex(sh, {ax, ay, 0}, {}, 0, 0), vertex(sh, {bx, ay, 0}, {}, 1, 0),
         vertex(sh, {bx, by, 0}, {}, 1, 1), vertex(sh, {ax, by, 0}, {}, 0, 1));
  };
  // Far beyond any screen, coordinates are clipped: past float range a corner would become
  // infinite and the GPU would drop the whole rectangle.
  static constexpr double kFar = 1e6;
  const auto clip = [](double v) { return std::clamp(v, -kFar, kFar); };
  const double l = clip(std::min(x1, x2)), r = clip(std::max(x1, x2)), t = clip(std::min(y1, y2)),
               b = clip(std::max(y1, y2));
  if (!outline) {
    fill(l, t, r, b);
    return;
  }
  // One unit wide, inside the rectangle.
  const double w = std::min(1.0, (r - l) / 2), h = std::min(1.0, (b - t) / 2);
  fill(l, t, r, t + h);
  fill(l, b - h, r, b);
  // The side strips run between the top and bottom ones, so a see-through outline is not blended
  // twice at its corners.
  fill(l, t + h, l + w, b - h);
  fill(r - w, t + h, r, b - h);
}

void GlRenderer::draw_text_2d(double x, double y, std::string_view text, double scale) {
  // The texts are noted even when there is no font to draw them with. Past 256 in a frame they are
  // still drawn but no longer noted.
  if (texts_.size() < 256) texts_.push_back({std::string(text), kFontEm * scale, overlay_});
  if (!font_.loaded()) return;
  const Shade sh = begin_primitive(font_texture_, false, false, s_.colour, s_.alpha);
  text_quads(sh, {x, y, 0}, kFontEm * scale, false, text);
}

double GlRenderer::text_width(std::string_view text) const {
  if (font_.loaded()) return font_.width(text, kFontEm);
  // Without the font, every character counts as a digit's width.
  double n = 0;
  for (size_t i = 0; i < text.size();) {
    next_codepoint(text, i);
    ++n;
  }
  // Three characters give 105. A multi-byte character counts once, because next_codepoint() moves
  // i past it.
  return 35.0 * n;
}

// ---- Overlay ----

void GlRenderer::begin_overlay() {
  // A second call without an end in between changes nothing; otherwise it would save the overlay's
  // state over the game's. The overlay starts from default settings, so the game's colour, opacity
  // or motion does not leak into it.
  if (overlay_) return;
  saved_ = s_;
  s_ = State{};
  overlay_ = true;
}

void GlRenderer::end_overlay() {
  if (!overlay_) return;
  s_ = saved_;
  overlay_ = false;
  camera_dirty_ = true;
}

// ---- Textures ----

GlRenderer::Texture GlRenderer::load_png(const std::filesystem::path& file) const {
  // Returns a texture with id 0 when the file is missing or cannot be read, after reporting why.
  // The callers store that result too, so a bad file is reported once and not in each frame.
  Texture t;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    report_content_fault(file, "missing");
    return {};
  }
  std::string why;
  std::optional<PngPixels> png = read_png_file(file, kMaxImagePixels, &why);
  if (!png) {
    report_content_fault(file, why);
    return {};
  }
  if (png->extra_data)
    report_content_fault(file, "more picture data than its size needs; the rest is left unread");
  t.w = png->w;
  t.h = png->h;
  unsigned char* pixels = png->rgba.get();
  // Whole rows without holes at the top and at the bottom of the image; kept 16 rows inside, so
  // that filtering (up to three mipmap levels down) never reaches a see-through texel.
  const auto row_opaque = [&](int y) {
    const unsigned char* row = pixels + static_cast<size_t>(y) * t.w * 4;
    for (int x = 0; x < t.w; ++x)
      if (row[x * 4 + 3] != 255) return false;
    return true;
  };
  int top = 0, bottom = t.h;
  while (top < t.h && row_opaque(top)) ++top;
  // The count reached the last row, so the image has no see-through texel at all.
  t.opaque = top == t.h;
  if (!t.opaque) {
    while (bottom > 0 && row_opaque(bottom - 1)) --bottom;
    constexpr int kMargin = 16;
    // In an image 512 rows high whose first 300 are without holes, this gives (300 - 16) / 512 =
    // 0.55. With a hole in the last row, opaque_from comes out as 512 / 512 = 1, an empty part.
    t.opaque_to = std::max(0, top - kMargin) / static_cast<double>(t.h);
    t.opaque_from = std::min(t.h, bottom + kMargin) / static_cast<double>(t.h);
  }
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (t.opaque) {
    // Without alpha: three bytes a texel in place of four (the neck's image is most of the
    // game's texture memory), sampled the same.
    const size_t n_px = static_cast<size_t>(t.w) * t.h;
    // Packs the pixels in place. Pixel i moves from byte 4i to 3i, which is at or before its old
    // place, so going upwards overwrites nothing still to be read.
    for (size_t i = 0; i < n_px; ++i) std::copy_n(pixels + i * 4, 3, pixels + i * 3);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, t.w, t.h, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.w, t.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  // GL has its own copy after the upload, so the decoded picture is freed before the mipmaps are
  // made.
  png.reset();
  glGenerateMipmap(GL_TEXTURE_2D);
  // One mipmap level per pixel: blending two levels costs the software rasteriser a fifth of
  // its frame for no visible gain on this game's textures.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

void GlRenderer::preload() {
  std::error_code ec;
  // With the error code, a folder that does not exist gives an empty loop instead of an exception.
  for (const auto& entry :
       std::filesystem::directory_iterator(options_.assets_dir / "textures", ec)) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() != ".png" || stem.rfind("slot", 0) != 0) continue;
    const std::string digits = stem.substr(4);
    // Files such as slot.png or slotA.png are passed over: what follows the prefix must be a
    // number.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    slot_texture(std::stoi(digits));
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(options_.assets_dir / "images", ec)) {
    if (entry.path().extension() == ".png") image(entry.path().stem().string());
  }
}

// Does one small draw a call, so the caller can spread the work over frames, and returns whether
// more are left. The first call also lists the work: 3 passes, with and without alpha test, with
// and without blending, makes 12 draws for a texture.
bool GlRenderer::warm_up_step() {
  if (!warm_up_listed_) {
    warm_up_listed_ = true;
    // Every way of drawing with each texture of the content.
    std::vector<int> slots;
    std::vector<std::string> images;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(options_.assets_dir / "textures", ec)) {
      const std::string stem = entry.path().stem().string();
      if (entry.path().extension() != ".png" || stem.rfind("slot", 0) != 0) continue;
      const std::string digits = stem.substr(4);
      // At most six digits, so std::stoi cannot overflow.
      if (digits.empty() || digits.size() > 6 ||
          digits.find_first_not_of("0123456789") != std::string::npos)
        continue;
      slots.push_back(std::stoi(digits));
    }
    for (const auto& entry :
         std::filesystem::directory_iterator(options_.assets_dir / "images", ec)) {
      if (entry.path().extension() == ".png") images.push_back(entry.path().stem().string());
    }
    // A directory is listed in no particular order; sorting makes the warm-up run the same way
    // each time.
    std::sort(slots.begin(), slots.end());
    std::sort(images.begin(), images.end());
    // The first way of drawing with a picture decodes it.
    const auto ways = [this](std::function<unsigned()> texture) {
      for (const Pass pass : {Pass::k3d, Pass::k2d, Pass::kOverlay}) {
        for (const bool alpha_test : {false, true}) {
          for (const bool blend : {false, true}) {
            warm_up_.push_back([=, this] { warm_up_draw(texture(), alpha_test, blend, pass); });
          }
        }
      }
    };
    ways([this] { return white_.id; });
    if (font_texture_.id) ways([this] { return font_texture_.id; });
    for (const int slot : slots) ways([this, slot] { return slot_texture(slot).id; });
    for (const std::string& name : images) ways([this, name] { return image(name).id; });
  }
  if (warm_up_next_ >= warm_up_.size()) return false;
  warm_up_[warm_up_next_++]();
  return warm_up_next_ < warm_up_.size();
}

// Draws one tiny triangle in the given state, because GL drivers may put off part of their
// preparation until a texture, program and state are first drawn with. Nothing is recorded, so the
// frame's lists stay as they are. A texture that could not be loaded is skipped.
void GlRenderer::warm_up_draw(unsigned texture, bool alpha_test, bool blend, Pass pass) {
  if (!texture) return;
  Buffers& b = warm_up_buffers_;
  if (!b.vao) {
    // One small triangle, set up as a frame's vertices are.
    glGenVertexArrays(1, &b.vao);
    glGenBuffers(1, &b.vbo);
    glGenBuffers(1, &b.ibo);
    glBindVertexArray(b.vao);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
    // The corners are already in clip space, hence the identity matrix below. The alpha of 128
    // lies above the reference of 40, so the fragments pass the alpha test and are really shaded.
    const Vertex v[3] = {
        {-1, -1, 0.5f, 0, 0, {255, 255, 255, 128}, {0, 0, 0, 255}, {40, 0, 0, 0}},
        {-0.9f, -1, 0.5f, 1, 0, {255, 255, 255, 128}, {0, 0, 0, 255}, {40, 0, 0, 0}},
        {-1, -0.9f, 0.5f, 0, 1, {255, 255, 255, 128}, {0, 0, 0, 255}, {40, 0, 0, 0}}};
    const uint32_t index[3] = {0, 1, 2};
    glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof index, index, GL_STATIC_DRAW);
    describe_vertices();
  }
  // The state end_frame() sets for a run of this kind; it sets all of it again itself.
  glBindVertexArray(b.vao);
  glViewport(0, 0, display_w_, display_h_);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  glActiveTexture(GL_TEXTURE0);
  const Program& program = alpha_test ? program_ : opaque_program_;
  glUseProgram(program.id);
  constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glUniformMatrix4fv(program.u_matrix, 1, GL_FALSE, kIdentity);
  blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
  if (pass == Pass::kOverlay) {
    glDisable(GL_SCISSOR_TEST);
  } else {
    // The scissor covers the whole display and cuts nothing off; it is on so that the state
    // matches that of a run in these passes.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, display_w_, display_h_);
  }
  pass == Pass::k3d ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, texture);
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
  glBindVertexArray(0);
  glDisable(GL_SCISSOR_TEST);
  glFlush();
}

const GlRenderer::Texture& GlRenderer::slot_texture(int slot) {
  // A negative slot stands for no texture and gives plain white.
  if (slot < 0) return white_;
  auto it = slots_.find(slot);
  if (it == slots_.end()) {
    // Loaded on first use and kept; a missing file is remembered as missing.
    const auto file = options_.assets_dir / "textures" / ("slot" + std::to_string(slot) + ".png");
    it = slots_.emplace(slot, load_png(file)).first;
  }
  // A slot that failed to load is drawn in white, so callers here need no check. image() differs:
  // it hands back the failed entry with id 0.
  return it->second.id ? it->second : white_;
}

// Sets the file from which image() loads this name, in place of the images folder. Nothing is
// loaded here, and registering the same file again keeps the texture already in use.
void GlRenderer::register_image(std::string_view name, const std::string& png_file) {
  auto [it, added] = image_files_.emplace(std::string(name), png_file);
  if (!added && it->second != png_file) {
    it->second = png_file;
    // Loaded again from the new file when next drawn.
    if (auto old = images_.find(std::string(name)); old != images_.end()) {
      if (old->second.id) glDeleteTextures(1, &old->second.id);
      images_.erase(old);
    }
  }
}

// Decodes a file and fits the picture to the given bounds, without making a GL call of its own;
// set_image() uploads the result. On failure out is left as it was.
bool GlRenderer::decode_png_fit(const std::string& png_file, int max_w, int max_h, Pixels& out,
                                std::string* why) {
  // The bounded reader: no more is inflated than the picture's own size needs.
  const std::optional<PngPixels> png = read_png_file(png_file, kMaxImagePixels, why);
  if (!png) return false;
  out = fit_image(png->rgba.get(), png->w, png->h, max_w, max_h);
  return true;
}

void GlRenderer::set_image(std::string_view name, const Pixels& p) {
  // The old image goes first, even if the new pixels are refused below. The name then has neither
  // texture nor registered file, and the next drawing looks for it in the images folder.
  forget_image(name);
  // The pixel data must hold exactly four bytes for each pixel, because GL reads that many from
  // the pointer without knowing its length.
  if (p.w <= 0 || p.h <= 0 || p.rgba.size() != static_cast<size_t>(p.w) * p.h * 4) return;
  Texture t;
  t.w = p.w;
  t.h = p.h;
  // Looks at the alpha bytes, at 3, 7, 11 and so on, and stops at the first one that is not 255.
  for (size_t i = 3; i < p.rgba.size() && t.opaque; i += 4) t.opaque = p.rgba[i] == 255;
  // Marks both hole-free parts as empty, so draw_floor() would not split such an image.
  t.opaque_to = 0;
  t.opaque_from = 1;
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.w, t.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  // Drawn near its own size: no mipmaps, a quarter less memory.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  images_.insert_or_assign(std::string(name), t);
}

void GlRenderer::forget_image(std::string_view name) {
  const std::string key(name);
  if (auto it = images_.find(key); it != images_.end()) {
    // Commands of the frame being recorded, and the kept frame that present_moved() shows, may
    // still name this texture, so end_frame() deletes it later.
    if (it->second.id) dead_textures_.push_back(it->second.id);
    images_.erase(it);
  }
  image_files_.erase(key);
}

// Looks first among the loaded images, then for a registered file, then for name.png in the images
// folder. A failed load is stored as well, so the file is not tried again until the name is
// forgotten or registered with another file.
const GlRenderer::Texture& GlRenderer::image(std::string_view name) {
  auto it = images_.find(std::string(name));
  if (it == images_.end()) {
    const auto named = image_files_.find(std::string(name));
    const std::filesystem::path file =
        named != image_files_.end() ? std::filesystem::path(named->second)
                                    : options_.assets_dir / "images" / (std::string(name) + ".png");
    it = images_.emplace(std::string(name), load_png(file)).first;
  }
  return it->second;
}

}  // namespace tf
