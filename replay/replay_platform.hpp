// The platform a replayed play runs on: the frames last as the recording says and take its input;
// the play's end comes when the recording says its song ended; nothing is stored. It draws and
// sounds through another platform when one is given (watching in the window or the page), else
// nowhere (a verification, as fast as the machine allows).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace tf {

// Draws nothing; text is as wide as the headless renderer says.
class NullRenderer final : public Renderer {
 public:
  void begin_frame() override {}
  void end_frame() override {}
  void set_clear_colour(int) override {}
  void set_3d(bool) override {}
  void set_perspective(bool) override {}
  void set_lighting(bool) override {}
  void set_smooth_shading(bool) override {}
  void set_fog(bool, int, double, double) override {}
  void set_projection(Vec3, Vec3, Vec3) override {}
  void transform_identity() override {}
  void transform_add_rotation_x(double) override {}
  void transform_add_rotation_y(double) override {}
  void transform_add_translation(double, double, double) override {}
  void set_colour(int) override {}
  void set_alpha(double) override {}
  void set_alpha_test(bool) override {}
  void set_alpha_test_ref(int) override {}
  void set_ambient(int) override {}
  void light_define_point(int, Vec3, double, int) override {}
  void light_define_direction(int, Vec3, int) override {}
  void light_enable(int, bool) override {}
  void draw_box(Vec3, Vec3, int) override {}
  void draw_cylinder(Vec3, Vec3, int, bool, int) override {}
  void draw_floor(Vec3, Vec3, int) override {}
  void draw_text(Vec3, std::string_view) override {}
  void draw_particle(Vec3, double, int, double) override {}
  void draw_image_2d(std::string_view, double, double, double, double) override {}
  bool decode_png_fit(const std::string&, int, int, Pixels&, std::string* why) override {
    if (why) *why = "a renderer that draws nothing";
    return false;
  }
  void set_image(std::string_view, const Pixels&) override {}
  void forget_image(std::string_view) override {}
  void draw_rect_2d(double, double, double, double, bool) override {}
  void draw_text_2d(double, double, std::string_view, double) override {}
  void begin_overlay() override {}
  void end_overlay() override {}
  double text_width(std::string_view text) const override {
    return 35.0 * static_cast<double>(text.size());
  }
};

// The recordings sound (through the given mixer, if any) until stopped, or until the recording
// says the song ended; the lead is the one the play was recorded with. wait_us: how much later
// than the play asks for the songs' recordings start on the given mixer (one heard sooner than
// the recorded lead), so that sound and picture stay in step.
class ReplayAudio final : public Audio {
 public:
  ReplayAudio(Audio* inner, int64_t recorded_lead_us, int64_t wait_us = 0);
  void end_song() { song_ended_ = true; }

  void register_sound(int id, const std::string& file) override;
  void play(int id, int priority) override;
  void play_from(int id, int priority, int64_t from_us) override;
  bool is_playing(int id) const override;
  void set_gain(int id, double gain) override;
  void pause(int id) override;
  void resume_all() override;
  void stop(int id) override;
  void stop_all() override;
  void advance(int64_t us) override;
  void end_frame() override;
  int64_t lead_us() const override { return lead_us_; }
  void delay_start(int id, int64_t us) override;

 private:
  Audio* inner_;
  int64_t lead_us_;
  int64_t wait_us_ = 0;
  std::set<int> started_;
  bool song_ended_ = false;
};

// Reads as the given store does (the player's language, say); writes go nowhere.
class ReadOnlyIni final : public IniStore {
 public:
  explicit ReadOnlyIni(IniStore* inner) : inner_(inner) {}
  void open(std::string_view name) override;
  double read_real(std::string_view section, std::string_view key, double def) override;
  std::string read_text(std::string_view section, std::string_view key,
                        std::string_view def) override;
  void write_real(std::string_view, std::string_view, double) override {}
  void write_max(std::string_view, std::string_view, double) override {}
  void write_text(std::string_view, std::string_view, std::string_view) override {}
  void close() override;
  std::vector<IniEntry> peek(std::string_view name) override;

 private:
  IniStore* inner_;
  bool open_ = false;
};

// No advertising; over the picture, what the watching platform draws there (the replay's label).
class NoAds final : public AdService {
 public:
  void init(std::string_view) override {}
  void load_interstitial() override {}
  void show_interstitial() override {}
  void add_banner(std::string_view, int, double, double) override {}
  double banner_width() const override { return 0; }
  void move_banner(double, double) override {}
  double display_width() const override { return kDesignWidth; }
  void draw_overlay(Renderer&) override {}
  void take_input(InputFrame&) override {}
  bool interstitial_showing() const override { return false; }
  void close_interstitial() override {}
};

class ReplayPlatform final : public Platform {
 public:
  // base: the platform to draw and sound on, and whose clock paces the frames; null for none.
  ReplayPlatform(Platform* base, int64_t recorded_lead_us, int64_t wait_us = 0);

  // The next frame's duration and input, as the recording has them.
  void set_frame(int64_t us, InputFrame in) {
    frame_us_ = us;
    input_ = std::move(in);
    have_frame_ = true;
  }
  // What the player did on the watching platform meanwhile: left (the back key) or closed it.
  bool left() const { return left_; }
  bool closed() const { return closed_; }
  ReplayAudio& replay_audio() { return audio_; }

  Renderer& renderer() override { return base_ ? base_->renderer() : null_renderer_; }
  Audio& audio() override { return audio_; }
  IniStore& ini() override { return ini_; }
  AdService& ads() override { return ads_; }
  int64_t next_frame(double fps) override;
  InputFrame poll_input() override;
  void set_double_tap_is_right_click(bool on) override;
  bool sounds_ready(std::span<const int> ids) override;

 private:
  Platform* base_;
  NullRenderer null_renderer_;
  ReplayAudio audio_;
  ReadOnlyIni ini_;
  NoAds ads_;
  int64_t frame_us_ = 0;
  InputFrame input_;
  bool have_frame_ = false;
  bool left_ = false, closed_ = false;
};

}  // namespace tf
