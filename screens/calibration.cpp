#include "screens/calibration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/click_track.hpp"
#include "core/controls.hpp"
#include "core/json.hpp"
#include "core/sounds.hpp"

namespace tf {

namespace {

constexpr int kWhite = 16777215;
constexpr int kDim = make_colour(120, 110, 150);
constexpr int kLit = make_colour(255, 225, 60);
constexpr int kButton = make_colour(150, 60, 200);

std::string printed(const char* format, double a, double b = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

void centred(Renderer& r, double cx, double y, const std::string& text, double scale) {
  r.draw_text_2d(cx - r.text_width(text) * scale / 2, y, text, scale);
}

bool inside(const Rect& r, double x, double y) {
  return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

void button(Renderer& r, const Rect& at, const char* label) {
  r.set_colour(kButton);
  r.draw_rect_2d(at.x1, at.y1, at.x2, at.y2, false);
  r.set_colour(kWhite);
  r.draw_rect_2d(at.x1, at.y1, at.x2, at.y2, true);
  centred(r, (at.x1 + at.x2) / 2, (at.y1 + at.y2) / 2 - 13, label, 0.5);
}

std::string lateness(double ms) {
  const double shown = std::round(std::abs(ms));
  if (shown == 0) return "on time";
  return printed(ms > 0 ? "%.0f ms late" : "%.0f ms early", shown);
}

}  // namespace

std::optional<CalibrationResult> measure_taps(const std::vector<double>& offsets_ms) {
  if (offsets_ms.empty()) return std::nullopt;
  std::vector<double> sorted = offsets_ms;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  // A stray tap (a click missed, a finger that bounced) says nothing about the timing.
  std::vector<double> kept;
  for (double v : offsets_ms)
    if (std::abs(v - median) <= kCalibrationKeepMs) kept.push_back(v);
  if (static_cast<int>(kept.size()) < kMinCalibrationTaps) return std::nullopt;
  CalibrationResult r;
  r.taps = static_cast<int>(kept.size());
  for (double v : kept) r.offset_ms += v / r.taps;
  double var = 0;
  for (double v : kept) var += (v - r.offset_ms) * (v - r.offset_ms);
  r.spread_ms = std::sqrt(var / (r.taps - 1));
  return r;
}

// ---- The title screen's button ----

void BtnCalibrar::pointer_pressed() {
  pressed = 1;
}

void BtnCalibrar::pointer_released() {
  pressed = 0;
  game().audio.play(kSndNext, kSoundPriority);
  rt().goto_screen(kCalibrationScreen);
}

void BtnCalibrar::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  const double k = pressed == 1 ? 0.92 : 1.0;
  r.draw_image_2d("calibrar", x, y, k, k);
  r.set_colour(kWhite);
  // 16.5 units: 12 CSS pixels and more on a 360-pixel-wide phone.
  centred(r, x, y + 34, "Calibrate", 0.33);
}

// ---- The calibration screen ----

void calibration_creation_code(Game& game) {
  game.G.Room = kCalibrationScreen;
}

void Calibrador::screen_start() {
  Audio& audio = game().audio;
  audio.play(kSndCalibrar, kSoundPriority);
  lead_us = static_cast<double>(audio.lead_us());
  elapsed_us = 0;
  offsets_ms.clear();
  tapped.assign(kClicks, false);
  finished = false;
  result.reset();
}

void Calibrador::key_pressed(int code) {
  if (code >= lane_down_code(1) && code <= lane_down_code(3)) key_tap_ = true;
}

void Calibrador::step() {
  Runtime& r = rt();
  elapsed_us += static_cast<double>(r.prev_frame_us());
  const double period_us = kClickPeriodS * 1e6;
  const bool key_tap = key_tap_;
  key_tap_ = false;
  if (!finished) {
    for (int i = 0; i <= kMaxPointers; ++i) {
      if (i < kMaxPointers ? !r.pointer(i).went_down : !key_tap) continue;
      // The click this tap is nearest to, as heard; one tap per click, none in the count-in.
      const double since_first = elapsed_us - lead_us - kFirstClickS * 1e6;
      const auto k = static_cast<int>(std::lround(since_first / period_us));
      if (k < kCountIn || k >= kClicks || tapped[static_cast<size_t>(k)]) continue;
      tapped[static_cast<size_t>(k)] = true;
      offsets_ms.push_back((since_first - k * period_us) / 1000);
    }
    if (elapsed_us > lead_us + click_seconds(kClicks - 1) * 1e6 + period_us / 2) finish();
    return;
  }
  for (int i = 0; i < kMaxPointers; ++i) {
    const PointerState& p = r.pointer(i);
    if (!p.went_up) continue;
    if (inside(kAgain, p.x, p.y)) {
      game().audio.play(kSndNext, kSoundPriority);
      r.goto_screen(kCalibrationScreen);
      return;
    }
    if (inside(kDone, p.x, p.y)) {
      game().audio.play(kSndNext, kSoundPriority);
      r.goto_screen("room0");
      return;
    }
  }
}

void Calibrador::finish() {
  finished = true;
  result = measure_taps(offsets_ms);
  if (!result) return;
  // In play a tap already counts the input offset earlier; the audio offset makes up the rest.
  Game& g = game();
  stored_ms = std::round(
      std::clamp(result->offset_ms - g.timing.input_offset_ms, -kMaxOffsetMs, kMaxOffsetMs));
  write_audio_offset(g.ini, stored_ms);
  g.timing.audio_offset_ms = stored_ms;
}

void Calibrador::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  r.draw_image_2d("menu_bg", 240, 400, 1, 1);
  r.set_colour(kWhite);
  centred(r, 240, 90, "CALIBRATE", 1.0);
  if (!finished) {
    centred(r, 240, 200, "Tap anywhere on each click", 0.5);
    centred(r, 240, 235, "Listen to the first four, then tap along", 0.4);
    // The count-in, lit as each click is heard.
    const double heard = (elapsed_us - lead_us) / 1e6 - kFirstClickS;
    const int clicks_heard = heard < 0 ? 0 : static_cast<int>(heard / kClickPeriodS) + 1;
    for (int i = 0; i < kCountIn; ++i) {
      r.set_colour(clicks_heard > i ? kLit : kDim);
      const double cx = 240 + (i - 1.5) * 60;
      r.draw_rect_2d(cx - 18, 320, cx + 18, 356, false);
    }
    r.set_colour(kWhite);
    if (clicks_heard > kCountIn) {
      centred(r, 240, 420,
              printed("Taps: %.0f of %.0f", static_cast<double>(offsets_ms.size()),
                      static_cast<double>(kClicks - kCountIn)),
              0.5);
    }
    return;
  }
  if (result) {
    centred(r, 240, 260, "Your taps came " + lateness(result->offset_ms), 0.5);
    centred(r, 240, 300, printed("spread %.0f ms over %.0f taps", result->spread_ms, result->taps),
            0.45);
    centred(r, 240, 380, printed("Saved: audio offset %+.0f ms", stored_ms), 0.5);
  } else {
    centred(r, 240, 280, "Too few steady taps to tell", 0.5);
    centred(r, 240, 320, "Nothing was changed", 0.45);
  }
  button(r, kAgain, "Again");
  button(r, kDone, "Done");
}

void Calibrador::screen_end() {
  game().audio.stop_all();
}

void Calibrador::report_fields(Json& out) const {
  out.field("elapsed_us", elapsed_us)
      .field("lead_us", lead_us)
      .field("taps", static_cast<double>(offsets_ms.size()))
      .field("finished", finished);
  if (result) {
    out.field("offset_ms", result->offset_ms)
        .field("spread_ms", result->spread_ms)
        .field("stored_ms", stored_ms);
  }
}

}  // namespace tf
