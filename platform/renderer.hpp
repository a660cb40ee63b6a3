// Renderer seam: the immediate-mode 3D and 2D drawing the game issues every frame.
//
// What every implementation guarantees:
// - State carries over: colour, opacity, alpha testing and its reference, ambient colour, lights,
//   fog, 3D switches and the current transform stay as last set, across drawings and frames.
// - The current transform starts as the identity. Each add_* call appends a step that applies
//   AFTER the steps added before it: world = step_n(...step_2(step_1(p))). A rotation by a degrees
//   about x maps (x, y, z) to (x, y cos a + z sin a, z cos a - y sin a); about y it maps (x, y, z)
//   to (x cos a - z sin a, y, x sin a + z cos a).
// - While 3D drawing is on, hidden surfaces are removed by a depth test; both faces of every
//   primitive are drawn (an implementation may leave out the far faces of a closed opaque box or
//   cylinder, which cannot show from outside it). See-through drawings (a texture with see-through
//   texels, or opacity below 1) blend over everything opaque behind them, whenever it is drawn;
//   among themselves they keep the order in which they are drawn. The view is left-handed: screen
//   right = normalize(up x forward), so with the play camera +x shows to the right. Vertical field
//   of view kFovYDegrees, the screen's aspect, near kNear, far kFar.
// - With 3D drawing off, drawing is in screen units (design size, y down), transform ignored.
// - Colours are 24-bit, blue in the high byte, red in the low byte. Opacity is 0..1.
// - Textures are numbered slots (3D) or named images (2D); a missing texture or image draws
//   untextured (a plain rectangle for images), never fails. Each texture is stretched once across
//   and once along a face: a box face or floor gets the whole image with u along its first axis and
//   v along its second (top face: u along x from x1 to x2, v along y from y1 to y2); a cylinder
//   wraps u = angle/360 around its axis (angle 0 at the +x side of the cross-section, 90 at +y) and
//   v runs along the axis from its first corner's z to the second's.
// - Lighting (when on) is per vertex: ambient + every enabled light; a point light falls off
//   linearly to 0 at its range; a directional light shines along its direction.
// - Text is drawn in font0, sized so that a digit is 35 units wide (kFontEm units per em); its
//   top-left corner is at the given point and glyphs extend towards +x and +y.
// - 2D images are drawn untinted at the current opacity, centred on the given point; a negative
//   scale mirrors. Rectangles and 2D text use the current colour and opacity.
// - Motion: what is drawn may say how it moves until the next frame (set_motion). A platform that
//   shows more pictures than the game makes frames (the display's refresh rate) may show the last
//   frame again with every moving vertex that far along for the time passed; the frame itself is
//   always drawn as given. The game's frames never depend on it.
// It deliberately does not: keep anything between frames that changes what a frame shows, sort
// see-through drawings by depth, or clip 2D.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline constexpr double kFovYDegrees = 66.0;
inline constexpr double kNear = 1.0;
inline constexpr double kFar = 32000.0;
inline constexpr int kNoTexture = -1;
inline constexpr double kFontEm = 50.0;

struct Rgb {
  int r = 0, g = 0, b = 0;
};
// 24-bit colour with blue in the high byte.
constexpr Rgb unpack_colour(int c) {
  return {c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff};
}
constexpr int make_colour(int r, int g, int b) {
  return r | (g << 8) | (b << 16);
}

// An image as four bytes a pixel (red, green, blue, opacity), rows from the top.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
};

// How the vertices drawn from here on move, in units a second: each at world + the current
// transform's turn of local + stretch * (its place - origin), its place and origin in the terms
// its vertex is made in (world for 3D drawing, screen units for 2D). All zero: still.
struct Motion {
  Vec3 world, local, stretch, origin;
  bool still() const {
    return world.x == 0 && world.y == 0 && world.z == 0 && local.x == 0 && local.y == 0 &&
           local.z == 0 && stretch.x == 0 && stretch.y == 0 && stretch.z == 0;
  }
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  // Frame bracket: begin clears to the clear colour; end hands the picture over (present, capture).
  virtual void begin_frame() = 0;
  virtual void end_frame() = 0;
  virtual void set_clear_colour(int colour) = 0;

  // 3D switches.
  virtual void set_3d(bool on) = 0;
  virtual void set_perspective(bool on) = 0;
  virtual void set_lighting(bool on) = 0;
  virtual void set_smooth_shading(bool on) = 0;
  virtual void set_fog(bool on, int colour, double start, double end) = 0;
  virtual void set_projection(Vec3 eye, Vec3 target, Vec3 up) = 0;

  // Transform.
  virtual void transform_identity() = 0;
  virtual void transform_add_rotation_x(double degrees) = 0;
  virtual void transform_add_rotation_y(double degrees) = 0;
  virtual void transform_add_translation(double x, double y, double z) = 0;

  // Drawing state.
  virtual void set_colour(int colour) = 0;
  virtual void set_alpha(double opacity) = 0;
  virtual void set_alpha_test(bool on) = 0;
  virtual void set_alpha_test_ref(int ref) = 0;  // 0..255
  virtual void set_ambient(int colour) = 0;
  virtual void light_define_point(int slot, Vec3 pos, double range, int colour) = 0;
  virtual void light_define_direction(int slot, Vec3 dir, int colour) = 0;
  virtual void light_enable(int slot, bool on) = 0;
  // How what is drawn next moves (see above); it stays as set, like the rest of the state.
  virtual void set_motion(const Motion& /*m*/) {}

  // 3D primitives, in the current transform.
  virtual void draw_box(Vec3 a, Vec3 b, int texture) = 0;
  virtual void draw_cylinder(Vec3 a, Vec3 b, int texture, bool closed, int steps) = 0;
  virtual void draw_floor(Vec3 a, Vec3 b, int texture) = 0;
  virtual void draw_text(Vec3 top_left, std::string_view text) = 0;
  // Particles: small camera-facing squares of the given size, in the current transform.
  virtual void draw_particle(Vec3 pos, double size, int colour, double opacity) = 0;

  // 2D drawing in screen units.
  virtual void draw_image_2d(std::string_view image, double x, double y, double xscale,
                             double yscale) = 0;  // image centred on (x, y)
  // Names a PNG file outside the content folder as a 2D image (an imported song's label).
  virtual void register_image(std::string_view /*image*/, const std::string& /*png_file*/) {}
  // A PNG file decoded and scaled down (never up) to fit max_w x max_h pixels, its shape kept;
  // false with the reason when it cannot be (a renderer that draws nothing decodes nothing).
  virtual bool decode_png_fit(const std::string& png_file, int max_w, int max_h, Pixels& out,
                              std::string* why) = 0;
  // A 2D image of the given pixels, in place of any image of that name, drawn at one unit a pixel
  // like the others. forget_image() frees an image (the frame's drawing of it still shows).
  virtual void set_image(std::string_view image, const Pixels& pixels) = 0;
  virtual void forget_image(std::string_view image) = 0;
  virtual void draw_rect_2d(double x1, double y1, double x2, double y2, bool outline) = 0;
  virtual void draw_text_2d(double x, double y, std::string_view text, double scale) = 0;

  // Overlay: 2D drawing in display pixels over the whole finished frame, whatever the game's state;
  // end_overlay() restores the state the game had set.
  virtual void begin_overlay() = 0;
  virtual void end_overlay() = 0;

  // Width of a string in font0, in units (at scale 1).
  virtual double text_width(std::string_view text) const = 0;
};

}  // namespace tf
