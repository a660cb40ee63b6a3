// Headless renderer: draws nothing. When recording is on it keeps every call of the current frame
// with its arguments and the transform in force, so tests can check geometry in world terms.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "platform/common/affine.hpp"
#include "platform/renderer.hpp"

namespace tf {

struct DrawCall {
  std::string name;          // "box", "cylinder", "floor", "text", "projection", "colour", ...
  std::vector<double> args;  // numeric arguments in call order
  std::string text;          // text, image name
  Affine transform;          // in force at the call
  int colour = 0;            // drawing colour in force
  double alpha = 1;          // opacity in force
  bool alpha_test = false;
};

class HeadlessRenderer final : public Renderer {
 public:
  // Recording starts with the identity transform (every drawer sets its own from there).
  void set_recording(bool on) {
    if (on && !recording_) transform_ = {};
    recording_ = on;
  }
  const std::vector<DrawCall>& calls() const { return calls_; }  // of the current/last frame
  std::vector<DrawCall> calls_named(std::string_view name) const;
  int clear_colour() const { return clear_; }
  bool is_3d() const { return three_d_; }
  int alpha_test_ref() const { return alpha_ref_; }
  int frames() const { return frames_; }

  void begin_frame() override;
  void end_frame() override {}
  void set_clear_colour(int c) override { clear_ = c; }
  void set_3d(bool on) override {
    three_d_ = on;
    rec("set_3d", {double(on)});
  }
  void set_perspective(bool on) override { rec("set_perspective", {double(on)}); }
  void set_lighting(bool on) override { rec("set_lighting", {double(on)}); }
  void set_smooth_shading(bool on) override { rec("set_smooth_shading", {double(on)}); }
  void set_fog(bool on, int c, double s, double e) override {
    rec("set_fog", {double(on), double(c), s, e});
  }
  void set_projection(Vec3 eye, Vec3 t, Vec3 up) override {
    rec("projection", {eye.x, eye.y, eye.z, t.x, t.y, t.z, up.x, up.y, up.z});
  }
  // The transform is tracked only while recording: nothing else reads it.
  void transform_identity() override {
    if (recording_) transform_ = {};
  }
  void transform_add_rotation_x(double d) override {
    if (recording_) transform_ = transform_.then(Affine::rotation_x(d));
  }
  void transform_add_rotation_y(double d) override {
    if (recording_) transform_ = transform_.then(Affine::rotation_y(d));
  }
  void transform_add_translation(double x, double y, double z) override {
    if (recording_) transform_ = transform_.then(Affine::translation(x, y, z));
  }
  void set_colour(int c) override { colour_ = c; }
  void set_alpha(double a) override { alpha_ = a; }
  void set_alpha_test(bool on) override { alpha_test_ = on; }
  void set_alpha_test_ref(int ref) override { alpha_ref_ = ref; }
  void set_ambient(int c) override { rec("ambient", {double(c)}); }
  void light_define_point(int slot, Vec3 p, double range, int c) override {
    rec("light_point", {double(slot), p.x, p.y, p.z, range, double(c)});
  }
  void light_define_direction(int slot, Vec3 d, int c) override {
    rec("light_direction", {double(slot), d.x, d.y, d.z, double(c)});
  }
  void light_enable(int slot, bool on) override { rec("light_enable", {double(slot), double(on)}); }
  void draw_box(Vec3 a, Vec3 b, int tex) override {
    rec("box", {a.x, a.y, a.z, b.x, b.y, b.z, double(tex)});
  }
  void draw_cylinder(Vec3 a, Vec3 b, int tex, bool closed, int steps) override {
    rec("cylinder", {a.x, a.y, a.z, b.x, b.y, b.z, double(tex), double(closed), double(steps)});
  }
  void draw_floor(Vec3 a, Vec3 b, int tex) override {
    rec("floor", {a.x, a.y, a.z, b.x, b.y, b.z, double(tex)});
  }
  void draw_text(Vec3 p, std::string_view text) override { rec("text", {p.x, p.y, p.z}, text); }
  void draw_particle(Vec3 p, double size, int c, double a) override {
    rec("particle", {p.x, p.y, p.z, size, double(c), a});
  }
  void draw_image_2d(std::string_view image, double x, double y, double xs, double ys) override {
    rec("image", {x, y, xs, ys}, image);
  }
  // No decoder of its own: a test may hand it one.
  bool decode_png_fit(const std::string& file, int max_w, int max_h, Pixels& out,
                      std::string* why) override {
    if (decoder) return decoder(file, max_w, max_h, out, why);
    if (why) *why = "no picture decoder in a headless run";
    return false;
  }
  std::function<bool(const std::string&, int, int, Pixels&, std::string*)> decoder;
  void set_image(std::string_view image, const Pixels& p) override {
    images_.insert(std::string(image));
    rec("set_image", {double(p.w), double(p.h)}, image);
  }
  void forget_image(std::string_view image) override {
    images_.erase(std::string(image));
    rec("forget_image", {}, image);
  }
  // The images made of pixels and not forgotten.
  const std::set<std::string>& images() const { return images_; }
  void draw_rect_2d(double x1, double y1, double x2, double y2, bool outline) override {
    rec("rect", {x1, y1, x2, y2, double(outline)});
  }
  void draw_text_2d(double x, double y, std::string_view text, double scale) override {
    rec("text_2d", {x, y, scale}, text);
  }
  void begin_overlay() override { rec("begin_overlay", {}); }
  void end_overlay() override { rec("end_overlay", {}); }
  double text_width(std::string_view text) const override {
    return 35.0 * static_cast<double>(text.size());
  }

 private:
  // Arguments stay in an initializer list until a call is kept: no allocation when not recording.
  void rec(const char* name, std::initializer_list<double> args, std::string_view text = {}) {
    if (recording_) {
      calls_.push_back({name, std::vector<double>(args), std::string(text), transform_, colour_,
                        alpha_, alpha_test_});
    }
  }
  bool recording_ = false;
  std::vector<DrawCall> calls_;
  std::set<std::string> images_;
  Affine transform_;
  int colour_ = 16777215;
  double alpha_ = 1;
  bool alpha_test_ = false;
  int alpha_ref_ = 0;
  int clear_ = 0;
  bool three_d_ = false;
  int frames_ = 0;
};

}  // namespace tf
