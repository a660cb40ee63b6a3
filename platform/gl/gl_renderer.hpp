// The renderer on OpenGL ES 3.0 / WebGL 2. Immediate-mode calls are turned into vertices on the
// CPU (transform, per-vertex lighting and fog included) and collected for the whole frame;
// end_frame() uploads them once and issues one draw call per run of the same texture and pass. It
// knows nothing of windows: the platform creates the context, tells it the display size, and
// presents through on_present.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/common/affine.hpp"
#include "platform/common/letterbox.hpp"
#include "platform/gl/font_atlas.hpp"
#include "platform/renderer.hpp"

namespace tf {

struct GlRendererOptions {
  std::filesystem::path assets_dir;
  std::filesystem::path font_file;  // empty: <assets_dir>/fonts/font0.ttf
  // The bars around the design screen: black, or the scene's own background carried on into them
  // (the clear colour, and a 2D image covering the whole design screen, the backdrop of the menus,
  // stretched from its edges).
  bool fill_bars = false;
};

class GlRenderer final : public Renderer {
 public:
  static constexpr int kLights = 8;
  // Frames handed over whose drawing may still be under way: end_frame() waits for the oldest
  // beyond this many, so a driver that queues work (the software rasteriser with no swap to
  // flush it) never holds more than a few frames' buffers.
  static constexpr int kFramesInFlight = 2;

  // Needs a current OpenGL ES 3.0 (or WebGL 2) context for its whole life.
  explicit GlRenderer(GlRendererOptions options);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Loads every texture slot and image of the assets folder now rather than on first use, so that
  // no frame later stops to decode one (where a long frame starves the sound, in a browser).
  void preload();
  // Does one small piece of what a later frame would otherwise stop for, for the platform's idle
  // time between frames: decodes one picture of the content not yet loaded, or draws a triangle
  // with one texture in one of the ways a frame draws (the software rasteriser compiles code for
  // each way on first use, a tenth of a second on a first play). Draws into the framebuffer that
  // the next frame clears: call it only between a frame's hand-over and the next frame. False
  // once nothing is left.
  bool warm_up_step();

  // Size of the framebuffer drawn into, in pixels, and the part of it that is safe to draw on.
  void set_display_size(int w, int h);
  void set_safe_area(Insets safe) { safe_ = safe; }
  int display_width() const { return display_w_; }
  int display_height() const { return display_h_; }
  // Runs at the end of end_frame(), once the frame is in the framebuffer (swap, capture).
  std::function<void()> on_present;
  // The framebuffer's RGBA pixels, top row first: the last finished frame until the next
  // end_frame() draws again.
  std::vector<uint8_t> read_pixels() const;

  struct Stats {
    int draw_calls = 0;
    int vertices = 0;
    int triangles = 0;
  };
  Stats last_frame_stats() const { return stats_; }
  // The flat texts of the last frame handed over: their font size (em) in design units, or in
  // display pixels for the overlay (ads). For the browser's check that no text is too small to
  // read on a phone.
  struct DrawnText {
    std::string text;
    double em = 0;
    bool overlay = false;
  };
  const std::vector<DrawnText>& texts() const { return shown_texts_; }
  // Vertices collected so far for the frame being drawn.
  int pending_vertices() const { return static_cast<int>(vertices_.size()); }
  const FontAtlas& font() const { return font_; }
  // Frames handed over that the GPU has not been seen to finish.
  int frames_in_flight() const { return static_cast<int>(fences_.size()); }

  void begin_frame() override;
  void end_frame() override;
  // Shows the last frame handed over again, every moving vertex moved on as it moves for this many
  // seconds after that frame (see Motion in platform/renderer.hpp), and hands the picture over
  // like end_frame(). False, drawing nothing, when there is no such frame or nothing in it moves:
  // the picture shown stays right as it is.
  bool present_moved(double seconds);
  void set_clear_colour(int colour) override { clear_colour_ = colour; }

  void set_3d(bool on) override { s_.three_d = on; }
  void set_perspective(bool on) override;
  void set_lighting(bool on) override { s_.lighting = on; }
  void set_smooth_shading(bool on) override { s_.smooth = on; }
  void set_fog(bool on, int colour, double start, double end) override;
  void set_projection(Vec3 eye, Vec3 target, Vec3 up) override;

  void transform_identity() override;
  void transform_add_rotation_x(double degrees) override;
  void transform_add_rotation_y(double degrees) override;
  void transform_add_translation(double x, double y, double z) override;

  void set_colour(int colour) override { s_.colour = colour; }
  void set_alpha(double opacity) override { s_.alpha = opacity; }
  void set_alpha_test(bool on) override { s_.alpha_test = on; }
  void set_alpha_test_ref(int ref) override { s_.alpha_ref = ref; }
  void set_ambient(int colour) override { s_.ambient = colour; }
  void light_define_point(int slot, Vec3 pos, double range, int colour) override;
  void light_define_direction(int slot, Vec3 dir, int colour) override;
  void light_enable(int slot, bool on) override;
  void set_motion(const Motion& m) override { s_.motion = m; }

  void draw_box(Vec3 a, Vec3 b, int texture) override;
  void draw_cylinder(Vec3 a, Vec3 b, int texture, bool closed, int steps) override;
  void draw_floor(Vec3 a, Vec3 b, int texture) override;
  void draw_text(Vec3 top_left, std::string_view text) override;
  void draw_particle(Vec3 pos, double size, int colour, double opacity) override;

  void register_image(std::string_view image, const std::string& png_file) override;
  bool decode_png_fit(const std::string& png_file, int max_w, int max_h, Pixels& out,
                      std::string* why) override;
  void set_image(std::string_view image, const Pixels& pixels) override;
  void forget_image(std::string_view image) override;
  void draw_image_2d(std::string_view image, double x, double y, double xscale,
                     double yscale) override;
  void draw_rect_2d(double x1, double y1, double x2, double y2, bool outline) override;
  void draw_text_2d(double x, double y, std::string_view text, double scale) override;

  void begin_overlay() override;
  void end_overlay() override;

  double text_width(std::string_view text) const override;

 private:
  std::vector<DrawnText> texts_, shown_texts_;
  struct Light {
    bool enabled = false;
    bool point = false;
    Vec3 pos, dir;
    double range = 0;
    int colour = 0;
  };
  struct State {
    int colour = 0xFFFFFF;
    double alpha = 1;
    bool alpha_test = false;
    int alpha_ref = 0;
    int ambient = 0;
    std::array<Light, kLights> lights{};
    bool lighting = false;
    bool smooth = true;
    bool fog = false;
    int fog_colour = 0;
    double fog_start = 0, fog_end = 1;
    bool three_d = false;
    bool perspective = true;
    Vec3 eye{240, 400, 1000}, target{240, 400, 0}, up{0, -1, 0};
    Affine transform;  // world = transform * local
    Motion motion;
  };
  enum class Pass : uint8_t { k3d, k2d, kOverlay };
  struct Command {
    Pass pass;
    unsigned texture;
    int matrix;
    uint32_t first, count;  // in the index buffer
    // What the run needs of the pipeline; opaque runs go without blending and without the
    // alpha test's discard, which the software rasteriser draws much faster.
    bool blend = false, alpha_test = false;
    float far = -std::numeric_limits<float>::infinity();  // farthest view depth, 3D only
  };
  std::vector<uint32_t> order_;     // the runs in the order they are drawn
  static void describe_vertices();  // for the bound vertex array
  struct Vertex {
    float x, y, z, u, v;
    uint8_t colour[4];
    uint8_t fog[4];  // fog colour, and how much of the surface's own colour remains
    uint8_t ref[4];  // alpha-test reference (0: off)
  };
  // How the vertices of one primitive are finished.
  // How the vertices of one primitive are finished; what every vertex needs of the state is
  // worked out once here.
  struct ShadeLight {
    bool point;
    Vec3 pos, dir;
    double range, r, g, b;
  };
  struct Shade {
    bool world = false;  // in the 3D view: fogged, maybe lit
    bool lit = false;
    bool fog = false;
    bool see_through = false;
    double r = 1, g = 1, b = 1, a = 1;
    uint8_t alpha = 255, ref = 0;
    uint8_t fog_rgb[3] = {0, 0, 0};
    double fog_end = 0, fog_inv_span = 0;
    double amb[3] = {0, 0, 0};
    int n_lights = 0;
    std::array<ShadeLight, kLights> lights;
    // Velocity of its vertices, less the stretch about origin (in the vertices' own terms).
    bool moving = false;
    Vec3 velocity, stretch, origin;
  };
  struct Texture {
    unsigned id = 0;
    int w = 0, h = 0;
    bool opaque = true;  // every texel's alpha is 255
    // Bands of whole rows in which every texel is opaque, as v from the top (0) to the bottom (1)
    // of the image, a little inside so that filtering stays within them: rows from v = 0 down
    // to opaque_to, and from opaque_from down to v = 1.
    double opaque_to = 0, opaque_from = 1;
  };

  Shade begin_primitive(const Texture& texture, bool world_primitive, bool lit, int colour,
                        double opacity);
  uint32_t vertex(const Shade& sh, Vec3 p, Vec3 n, float u, float v);
  // A vertex t of the way from vertex i to vertex j, everything about it in between.
  uint32_t between(uint32_t i, uint32_t j, double t);
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
  Vec3 to_world(Vec3 p) const;
  Vec3 rotate(Vec3 n) const;
  void update_camera();
  // Fills the bound buffer of the target, growing it when the data outgrows it.
  void upload(unsigned target, size_t& capacity, const void* data, size_t bytes);
  // Marks the frame just handed over and waits until no more than kFramesInFlight are.
  void wait_for_old_frames();
  const Texture& slot_texture(int slot);
  const Texture& image(std::string_view name);
  Texture load_png(const std::filesystem::path& file) const;
  void text_quads(const Shade& sh, Vec3 origin, double em, bool world, std::string_view text);

  // The last 2D image of the frame that covered the whole design screen, and where its edges are
  // in its texture (u at design x 0 and 480, v at design y 0 and 800).
  struct Backdrop {
    Texture texture;
    double u0 = 0, u1 = 1, v0 = 0, v1 = 1;
  };
  void fill_bars(const Viewport& lb);

  GlRendererOptions options_;
  int display_w_ = 480, display_h_ = 800;
  Insets safe_;
  bool has_backdrop_ = false;
  Backdrop backdrop_;
  State s_;
  State saved_;
  bool overlay_ = false;
  int clear_colour_ = 0;
  int frame_clear_colour_ = 0;

  // Camera, derived from the projection state.
  bool camera_dirty_ = true;
  Vec3 right_{1, 0, 0}, cam_up_{0, 1, 0}, forward_{0, 0, 1};
  std::array<float, 16> view_proj_{};
  int view_matrix_ = -1;  // this frame's index of view_proj_, -1 until used

  std::vector<Vertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<Command> commands_;
  std::vector<std::array<float, 16>> matrices_;  // 0: design screen, 1: display pixels, then views
  // Units a second of the vertices that move, by index (those beyond its end stand still).
  std::vector<std::array<float, 3>> velocity_;
  // The last frame handed over, kept to be shown again moved on.
  struct Kept {
    bool valid = false;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<Command> commands;
    std::vector<std::array<float, 16>> matrices;
    std::vector<uint32_t> order;
    std::vector<std::array<float, 3>> velocity;
    int clear_colour = 0;
  };
  Kept kept_;
  std::vector<Vertex> moved_;
  // Clears and draws the frame's runs from these vertices, in this order; then hands it over.
  void draw_and_present(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                        const std::vector<Command>& commands,
                        const std::vector<std::array<float, 16>>& matrices,
                        const std::vector<uint32_t>& order, int clear_colour);
  Stats stats_;

  struct Program {
    unsigned id = 0;
    int u_matrix = -1;
  };
  Program program_;         // with the alpha test
  Program opaque_program_;  // without it
  // Vertex and index buffers, one pair per frame that may be in flight and one to fill: a frame
  // never rewrites a buffer that the GPU may still be reading, and a buffer is reallocated only
  // when a frame outgrows it.
  struct Buffers {
    unsigned vao = 0, vbo = 0, ibo = 0;
    size_t vbo_bytes = 0, ibo_bytes = 0;
  };
  std::array<Buffers, kFramesInFlight + 1> buffers_{};
  size_t next_buffers_ = 0;
  std::deque<void*> fences_;  // GLsync of every frame in flight, oldest first
  Texture white_;
  Texture font_texture_;
  FontAtlas font_;
  // Cylinders in their own frame, kept from one drawing to the next: the vertices (the same for
  // every frame), the triangles, and which triangles make each flat face.
  struct MeshVertex {
    Vec3 p, n;
    float u, v;
  };
  struct Face {
    Vec3 normal;            // outward
    uint32_t first, count;  // in the mesh's indices
  };
  struct CylinderMesh {
    Vec3 a, b;
    int steps = 0;
    bool closed = false, smooth = false;
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<Face> faces;
  };
  const CylinderMesh& cylinder_mesh(Vec3 a, Vec3 b, int steps, bool closed, bool smooth);
  std::vector<CylinderMesh> cylinders_;
  size_t next_cylinder_ = 0;
  std::vector<Vec3> mesh_world_;
  std::vector<uint32_t> mesh_emitted_;
  std::vector<bool> face_drawn_;
  // What warm_up_step() has still to do, listed at its first call.
  std::vector<std::function<void()>> warm_up_;
  size_t warm_up_next_ = 0;
  bool warm_up_listed_ = false;
  Buffers warm_up_buffers_;
  void warm_up_draw(unsigned texture, bool alpha_test, bool blend, Pass pass);
  std::unordered_map<int, Texture> slots_;
  std::unordered_map<std::string, Texture> images_;
  std::unordered_map<std::string, std::string> image_files_;  // images from outside the content
  // Textures forgotten during the frame being made, and during the kept one (shown again moved
  // on): each deleted once no kept frame may draw it.
  std::vector<unsigned> dead_textures_, dying_textures_;
};

}  // namespace tf
