// Decorators that put every call to the audio mixer, the INI-file store and the advertising
// service into the trace before passing it on.
#pragma once

#include <string>

#include "core/sounds.hpp"
#include "core/trace.hpp"
#include "platform/ads.hpp"
#include "platform/audio.hpp"
#include "platform/ini_store.hpp"

namespace tf {

class TracedAudio final : public Audio {
 public:
  TracedAudio(Audio& inner, Trace& trace) : inner_(inner), trace_(trace) {}
  void register_sound(int id, const std::string& file) override { inner_.register_sound(id, file); }
  void play(int id, int priority) override {
    trace_.event("audio.play",
                 [&](Json& j) { j.field("sound", sound_name(id)).field("priority", priority); });
    inner_.play(id, priority);
  }
  void play_from(int id, int priority, int64_t from_us) override {
    trace_.event("audio.play", [&](Json& j) {
      j.field("sound", sound_name(id))
          .field("priority", priority)
          .field("from_us", static_cast<double>(from_us));
    });
    inner_.play_from(id, priority, from_us);
  }
  bool is_playing(int id) const override { return inner_.is_playing(id); }
  void set_gain(int id, double gain) override {
    trace_.event("audio.gain",
                 [&](Json& j) { j.field("sound", sound_name(id)).field("gain", gain); });
    inner_.set_gain(id, gain);
  }
  void pause(int id) override {
    trace_.event("audio.pause", [&](Json& j) { j.field("sound", sound_name(id)); });
    inner_.pause(id);
  }
  void resume_all() override {
    trace_.event("audio.resume_all");
    inner_.resume_all();
  }
  void stop(int id) override {
    trace_.event("audio.stop", [&](Json& j) { j.field("sound", sound_name(id)); });
    inner_.stop(id);
  }
  void stop_all() override {
    trace_.event("audio.stop_all");
    inner_.stop_all();
  }
  void advance(int64_t us) override { inner_.advance(us); }
  void end_frame() override { inner_.end_frame(); }
  int64_t lead_us() const override { return inner_.lead_us(); }
  void delay_start(int id, int64_t us) override {
    trace_.event("audio.delay", [&](Json& j) {
      j.field("sound", sound_name(id)).field("us", static_cast<double>(us));
    });
    inner_.delay_start(id, us);
  }

 private:
  Audio& inner_;
  Trace& trace_;
};

class TracedIni final : public IniStore {
 public:
  TracedIni(IniStore& inner, Trace& trace) : inner_(inner), trace_(trace) {}
  void open(std::string_view name) override {
    trace_.event("ini.open", [&](Json& j) { j.field("file", name); });
    inner_.open(name);
  }
  double read_real(std::string_view section, std::string_view key, double def) override {
    const double v = inner_.read_real(section, key, def);
    trace_.event("ini.read", [&](Json& j) {
      j.field("section", section).field("key", key).field("default", def).field("value", v);
    });
    return v;
  }
  std::string read_text(std::string_view section, std::string_view key,
                        std::string_view def) override {
    std::string v = inner_.read_text(section, key, def);
    trace_.event("ini.read_text", [&](Json& j) {
      j.field("section", section).field("key", key).field("default", def).field("value", v);
    });
    return v;
  }
  void write_real(std::string_view section, std::string_view key, double value) override {
    trace_.event("ini.write", [&](Json& j) {
      j.field("section", section).field("key", key).field("value", value);
    });
    inner_.write_real(section, key, value);
  }
  // Traced as the write it is to the game.
  void write_max(std::string_view section, std::string_view key, double value) override {
    trace_.event("ini.write", [&](Json& j) {
      j.field("section", section).field("key", key).field("value", value);
    });
    inner_.write_max(section, key, value);
  }
  void write_text(std::string_view section, std::string_view key, std::string_view text) override {
    trace_.event("ini.write_text", [&](Json& j) {
      j.field("section", section).field("key", key).field("value", text);
    });
    inner_.write_text(section, key, text);
  }
  void close() override {
    trace_.event("ini.close");
    inner_.close();
  }
  SaveOutcome last_save() const override { return inner_.last_save(); }
  std::vector<IniEntry> peek(std::string_view name) override { return inner_.peek(name); }

 private:
  IniStore& inner_;
  Trace& trace_;
};

// The ad service's calls, and when an interstitial opens and closes (with what closed it: its
// control or the back key, its time running out, or the game).
class TracedAds final : public AdService {
 public:
  TracedAds(AdService& inner, Trace& trace) : inner_(inner), trace_(trace) {}
  void init(std::string_view unit) override {
    trace_.event("ads.init", [&](Json& j) { j.field("unit", unit); });
    inner_.init(unit);
  }
  void load_interstitial() override {
    trace_.event("ads.load_interstitial");
    inner_.load_interstitial();
  }
  void show_interstitial() override {
    trace_.event("ads.show_interstitial");
    inner_.show_interstitial();
    note_state("show");
  }
  void take_input(InputFrame& in) override {
    inner_.take_input(in);
    note_state("input");
  }
  bool interstitial_showing() const override { return inner_.interstitial_showing(); }
  void close_interstitial() override {
    inner_.close_interstitial();
    note_state("game");
  }
  // Once per frame, before the frame runs: the service's own time may have closed it.
  void poll() { note_state("time"); }
  void add_banner(std::string_view unit, int size_type, double x, double y) override {
    trace_.event("ads.add_banner", [&](Json& j) {
      j.field("unit", unit).field("size_type", size_type).field("x", x).field("y", y);
    });
    inner_.add_banner(unit, size_type, x, y);
  }
  double banner_width() const override { return inner_.banner_width(); }
  void move_banner(double x, double y) override {
    trace_.event("ads.move_banner", [&](Json& j) { j.field("x", x).field("y", y); });
    inner_.move_banner(x, y);
  }
  double display_width() const override { return inner_.display_width(); }
  void draw_overlay(Renderer& r) override { inner_.draw_overlay(r); }

 private:
  void note_state(const char* by) {
    const bool now = inner_.interstitial_showing();
    if (now == showing_) return;
    showing_ = now;
    if (now) {
      trace_.event("ads.interstitial_open");
    } else {
      trace_.event("ads.interstitial_close", [&](Json& j) { j.field("by", by); });
    }
  }
  AdService& inner_;
  Trace& trace_;
  bool showing_ = false;
};

}  // namespace tf
