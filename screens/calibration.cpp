#include "screens/calibration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/click_track.hpp"
#include "core/controls.hpp"
#include "core/json.hpp"
#include "core/sounds.hpp"
#include "screens/drawn_text.hpp"
#include "screens/focus_ring.hpp"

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
  draw_centred(r, cx, y, text, scale);
}

bool inside(const Rect& r, double x, double y) {
  return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

void button(Renderer& r, const Rect& at, const std::string& label) {
  r.set_colour(kButton);
  r.draw_rect_2d(at.x1, at.y1, at.x2, at.y2, false);
  r.set_colour(kWhite);
  r.draw_rect_2d(at.x1, at.y1, at.x2, at.y2, true);
  centred(r, (at.x1 + at.x2) / 2, (at.y1 + at.y2) / 2 - 13, label, 0.5);
}

std::string lateness(const Texts& tr, double ms) {
  const double shown = std::round(std::abs(ms));
  if (shown == 0) return tr("Your taps came on time");
  return fill(tr(ms > 0 ? "Your taps came {} ms late" : "Your taps came {} ms early"),
              {printed("%.0f", shown)});
}

}  // namespace

TapOffset tap_offset(double since_first_ms) {
  const double period_ms = kClickPeriodS * 1000;
  const auto k = static_cast<int>(std::floor((since_first_ms + kEarliestTapMs) / period_ms));
  return {k, since_first_ms - k * period_ms};
}

CalibrationMeasure measure_taps(const std::vector<double>& offsets_ms) {
  CalibrationMeasure m;
  if (offsets_ms.empty()) return m;
  std::vector<double> sorted = offsets_ms;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  // A stray tap (a click missed, a finger that bounced) says nothing about the timing.
  std::vector<double> kept;
  for (double v : offsets_ms)
    if (std::abs(v - median) <= kCalibrationKeepMs) kept.push_back(v);
  CalibrationResult& r = m.result;
  r.taps = static_cast<int>(kept.size());
  if (kept.empty()) return m;
  for (double v : kept) r.offset_ms += v / r.taps;
  double var = 0;
  for (double v : kept) var += (v - r.offset_ms) * (v - r.offset_ms);
  r.spread_ms = r.taps > 1 ? std::sqrt(var / (r.taps - 1)) : 0;
  // Most taps far from the rest followed no click; so did taps spread wide.
  if (r.taps < kMinCalibrationTaps || 2 * kept.size() < n) return m;
  if (r.spread_ms > kMaxCalibrationSpreadMs) {
    m.verdict = CalibrationVerdict::kUneven;
    return m;
  }
  const double period_ms = kClickPeriodS * 1000;
  if (r.offset_ms < -kEarliestTapMs + kAmbiguousMs ||
      r.offset_ms > period_ms - kEarliestTapMs - kAmbiguousMs) {
    m.verdict = CalibrationVerdict::kBetweenClicks;
    return m;
  }
  m.verdict = CalibrationVerdict::kStored;
  return m;
}

// ---- The title screen's button ----

void BtnCalibrar::pointer_pressed() {
  pressed = 1;
}

void BtnCalibrar::pointer_released() {
  pressed = 0;
  game().audio.play(kSndNext, kSoundPriority);
  game().calibration_return = "room0";
  rt().goto_screen(kCalibrationScreen);
}

void BtnCalibrar::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  const double k = pressed == 1 ? 0.92 : 1.0;
  r.draw_image_2d("calibrar", x, y, k, k);
  r.set_colour(kWhite);
  // 16.5 units: 12 CSS pixels and more on a 360-pixel-wide phone.
  centred(r, x, y + 34, game().texts("Calibrate"), 0.33);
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
  start_us = rt().clock_us();
  offsets_ms.clear();
  tapped.assign(kClicks, false);
  finished = false;
  result.reset();
  measure = {};
  since_done_us = 0;
  foco = 5;  // Done
}

void Calibrador::key_pressed(int code) {
  if (code >= lane_down_code(1) && code <= lane_down_code(3)) key_taps_.push_back(rt().input_us());
  if (code >= kCodeMenuLeft && code <= kCodeMenuConfirm) menu_codes_.push_back(code);
}

void Calibrador::press(int button) {
  Game& g = game();
  g.audio.play(kSndNext, kSoundPriority);
  if (button < 4) {
    static constexpr double kSteps[] = {-10, -1, 1, 10};
    const double ms =
        std::clamp(g.timing.audio_offset_ms + kSteps[button], -kMaxOffsetMs, kMaxOffsetMs);
    write_audio_offset(g.ini, ms);
    g.timing.audio_offset_ms = std::round(ms);
    return;
  }
  rt().goto_screen(button == 4 ? kCalibrationScreen : g.calibration_return);
}

void Calibrador::step() {
  Runtime& r = rt();
  elapsed_us += static_cast<double>(r.prev_frame_us());
  std::vector<double> taps = std::move(key_taps_);
  key_taps_.clear();
  for (int i = 0; i < kMaxPointers; ++i) {
    if (r.pointer(i).went_down) taps.push_back(r.pointer(i).down_us);
  }
  std::sort(taps.begin(), taps.end());
  const auto codes = std::move(menu_codes_);
  menu_codes_.clear();
  if (!finished) {
    for (double tap_us : taps) {
      // The click this tap follows, as heard; one tap per click, none in the count-in.
      const TapOffset t = tap_offset((tap_us - start_us - lead_us) / 1000 - kFirstClickS * 1000);
      if (t.click < kCountIn || t.click >= kClicks || tapped[static_cast<size_t>(t.click)])
        continue;
      tapped[static_cast<size_t>(t.click)] = true;
      offsets_ms.push_back(t.offset_ms);
    }
    // Done once a tap could no longer belong to the last click.
    const double last_us = lead_us + click_seconds(kClicks - 1) * 1e6;
    if (elapsed_us > last_us + (kClickPeriodS * 1000 - kEarliestTapMs) * 1000) finish();
    return;
  }
  since_done_us += static_cast<double>(r.prev_frame_us());
  for (int i = 0; i < kMaxPointers; ++i) {
    const PointerState& p = r.pointer(i);
    if (!p.went_up) continue;
    for (int b = 0; b < 6; ++b) {
      if (!inside(kButtons[b], p.x, p.y)) continue;
      foco = b;
      press(b);
      if (r.change_pending()) return;
    }
  }
  // Keys and pads only once the last taps are well over: a lane's pad button is also the confirm.
  if (since_done_us < kSettleUs) return;
  for (int code : codes) {
    if (code == kCodeMenuConfirm) {
      press(static_cast<int>(foco));
      if (r.change_pending()) return;
      continue;
    }
    const std::vector<Rect> areas(std::begin(kButtons), std::end(kButtons));
    const double dx = code == kCodeMenuLeft ? -1 : code == kCodeMenuRight ? 1 : 0;
    const double dy = code == kCodeMenuUp ? -1 : code == kCodeMenuDown ? 1 : 0;
    if (const int to = nearest_in_direction(areas, static_cast<int>(foco), dx, dy); to >= 0)
      foco = to;
  }
}

void Calibrador::finish() {
  finished = true;
  measure = measure_taps(offsets_ms);
  if (measure.verdict != CalibrationVerdict::kStored) return;
  result = measure.result;
  // In play a tap already counts the input offset earlier; the audio offset makes up the rest.
  Game& g = game();
  stored_ms = std::round(
      std::clamp(result->offset_ms - g.timing.input_offset_ms, -kMaxOffsetMs, kMaxOffsetMs));
  write_audio_offset(g.ini, stored_ms);
  g.timing.audio_offset_ms = stored_ms;
}

void Calibrador::draw() {
  Renderer& r = R();
  const Texts& tr = game().texts;
  r.set_alpha(1);
  r.draw_image_2d("menu_bg", 240, 400, 1, 1);
  r.set_colour(kWhite);
  centred(r, 240, 90, tr("CALIBRATE"), 1.0);
  if (!finished) {
    centred(r, 240, 200, tr("Tap anywhere on each click"), 0.5);
    centred(r, 240, 235, tr("Listen to the first four, then tap along"), 0.4);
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
              fill(tr("Taps: {} of {}"),
                   {std::to_string(offsets_ms.size()), std::to_string(kClicks - kCountIn)}),
              0.5);
    }
    return;
  }
  const CalibrationResult& m = measure.result;
  switch (measure.verdict) {
    case CalibrationVerdict::kStored:
      centred(r, 240, 200, lateness(tr, m.offset_ms), 0.5);
      centred(r, 240, 240,
              fill(tr("spread {} ms over {} taps"),
                   {printed("%.0f", m.spread_ms), std::to_string(m.taps)}),
              0.4);
      break;
    case CalibrationVerdict::kTooFew:
      centred(r, 240, 200, tr("Too few steady taps to tell"), 0.5);
      centred(r, 240, 240, tr("Nothing was changed"), 0.4);
      break;
    case CalibrationVerdict::kUneven:
      centred(
          r, 240, 200,
          fill(tr("The taps spread {} ms: too unsteady to tell"), {printed("%.0f", m.spread_ms)}),
          0.42);
      centred(r, 240, 240, tr("Nothing was changed"), 0.4);
      break;
    case CalibrationVerdict::kBetweenClicks:
      centred(r, 240, 200, tr("The taps fell between the clicks"), 0.5);
      centred(r, 240, 240, tr("Nothing was changed: tap on each click"), 0.4);
      break;
  }
  // The offset as it stands now, with the buttons that move it.
  r.set_colour(kWhite);
  centred(r, 240, 320,
          fill(tr("Audio offset: {}"), {printed("%+.0f ms", game().timing.audio_offset_ms)}), 0.55);
  static constexpr const char* kLabels[] = {"-10", "-1", "+1", "+10"};
  for (int b = 0; b < 4; ++b) button(r, kButtons[b], kLabels[b]);
  button(r, kAgain, tr("Again"));
  button(r, kDone, tr("Done"));
  if (game().controls.show_focus()) draw_focus_ring(r, kButtons[static_cast<int>(foco)]);
}

void Calibrador::screen_end() {
  game().audio.stop_all();
}

void Calibrador::report_fields(Json& out) const {
  out.field("elapsed_us", elapsed_us)
      .field("lead_us", lead_us)
      .field("taps", static_cast<double>(offsets_ms.size()))
      .field("finished", finished)
      .field("verdict", static_cast<double>(measure.verdict))
      .field("foco", foco);
  if (result) {
    out.field("offset_ms", result->offset_ms)
        .field("spread_ms", result->spread_ms)
        .field("stored_ms", stored_ms);
  }
}

}  // namespace tf
