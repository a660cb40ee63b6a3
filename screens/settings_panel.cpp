#include "screens/settings_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/controls.hpp"
#include "core/sounds.hpp"
#include "screens/calibration.hpp"
#include "screens/drawn_text.hpp"
#include "screens/focus_ring.hpp"
#include "songs/catalogue.hpp"

namespace tf {

namespace {

using Id = SettingsPanel::Id;
using Kind = SettingsPanel::Kind;
using Tab = SettingsPanel::Tab;
using Widget = SettingsPanel::Widget;

constexpr int kWhite = 16777215;
constexpr int kButtonColour = make_colour(150, 60, 200);
constexpr int kHeldColour = make_colour(105, 40, 145);
constexpr int kTabColour = make_colour(70, 30, 100);
constexpr int kChosenTab = make_colour(230, 180, 40);
constexpr int kTrackColour = make_colour(60, 40, 80);
constexpr int kFillColour = make_colour(230, 180, 40);
constexpr int kHintColour = make_colour(210, 200, 230);

constexpr double kPreviewUs = 1.5e6;        // a preview plays this long after the last change
constexpr double kEffectsEveryUs = 120000;  // a dragged effects slider clicks no oftener
constexpr double kSliderEnd = 20;           // the track starts and ends this far inside its area

// What a volume slider plays while it moves: the last song's backing and lead (short, and the
// first fetched in the browser after the tutorial's); the tutorial's when that song is on pause.
constexpr int kPreviewSong = 12;
constexpr int kPreviewOtherSong = 100;

struct SliderRange {
  double lo, hi, touch_step, key_step;
};
SliderRange range_of(Id id) {
  if (id == Id::kNoteSpeed) return {kMinNoteSpeed, kMaxNoteSpeed, 0.05, 0.05};
  return {0, 100, 1, 5};
}

std::vector<Widget> tabs_and_back() {
  return {
      {Id::kTabSound, Kind::kTab, {6, 110, 118, 160}},
      {Id::kTabTiming, Kind::kTab, {124, 110, 236, 160}},
      {Id::kTabControls, Kind::kTab, {242, 110, 354, 160}},
      {Id::kTabGame, Kind::kTab, {360, 110, 472, 160}},
      {Id::kBack, Kind::kButton, {150, 690, 330, 750}},
  };
}

Tab tab_of(Id id) {
  switch (id) {
    case Id::kTabTiming:
      return Tab::kTiming;
    case Id::kTabControls:
      return Tab::kControls;
    case Id::kTabGame:
      return Tab::kGame;
    default:
      return Tab::kSound;
  }
}

bool inside(const Rect& r, double x, double y) {
  return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

std::string number(const char* format, double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string offset_text(double ms) {
  // Whole milliseconds as the buttons make them; a hand-written fraction as it is.
  return number(ms == std::round(ms) ? "%+.0f ms" : "%+.1f ms", ms);
}

// From x on, no further than the screen's right margin (or room).
void text_at(Renderer& r, double x, double y, const std::string& text, double scale,
             double room = 0) {
  r.draw_text_2d(x, y, text, fit_scale(r, text, scale, room > 0 ? room : kDesignWidth - 10 - x));
}
void centred(Renderer& r, double cx, double y, const std::string& text, double scale) {
  draw_centred(r, cx, y, text, scale);
}
void right_aligned(Renderer& r, double x2, double y, const std::string& text, double scale) {
  r.draw_text_2d(x2 - r.text_width(text) * scale, y, text, scale);
}
double fitted(const Renderer& r, const std::string& text, double scale, double room) {
  return fit_scale(r, text, scale, room);
}

void box(Renderer& r, const Rect& at, int fill) {
  r.set_colour(fill);
  r.draw_rect_2d(at.x1, at.y1, at.x2, at.y2, false);
  r.set_colour(kWhite);
  r.draw_rect_2d(at.x1, at.y1, at.x2, at.y2, true);
}

void labelled_box(Renderer& r, const Rect& at, int fill, const std::string& label) {
  box(r, at, fill);
  const double scale = fitted(r, label, 0.42, at.x2 - at.x1 - 12);
  centred(r, (at.x1 + at.x2) / 2, (at.y1 + at.y2) / 2 - 25 * scale, label, scale);
}

std::vector<std::string>& names_of(Binding& b, int action) {
  return action == 0 ? b.pause : b.lane[static_cast<size_t>(action - 1)];
}

int action_of(Id id) {
  switch (id) {
    case Id::kBindLane1:
      return 1;
    case Id::kBindLane2:
      return 2;
    case Id::kBindLane3:
      return 3;
    default:
      return 0;
  }
}

std::string spaced(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

SettingsPanel::SettingsPanel(Game& game, Where where) : game_(game), where_(where) {}

std::vector<Widget> SettingsPanel::layout(Tab tab, Where where) {
  std::vector<Widget> w = tabs_and_back();
  auto add = [&](Id id, Kind kind, Rect at) { w.push_back({id, kind, at}); };
  switch (tab) {
    case Tab::kSound:
      add(Id::kMusic, Kind::kSlider, {40, 222, 440, 282});
      add(Id::kLead, Kind::kSlider, {40, 342, 440, 402});
      add(Id::kEffects, Kind::kSlider, {40, 462, 440, 522});
      break;
    case Tab::kTiming:
      add(Id::kAudioReset, Kind::kButton, {350, 182, 440, 226});
      add(Id::kAudioDown10, Kind::kButton, {40, 236, 128, 296});
      add(Id::kAudioDown1, Kind::kButton, {138, 236, 226, 296});
      add(Id::kAudioUp1, Kind::kButton, {254, 236, 342, 296});
      add(Id::kAudioUp10, Kind::kButton, {352, 236, 440, 296});
      add(Id::kInputReset, Kind::kButton, {350, 352, 440, 396});
      add(Id::kInputDown10, Kind::kButton, {40, 406, 128, 466});
      add(Id::kInputDown1, Kind::kButton, {138, 406, 226, 466});
      add(Id::kInputUp1, Kind::kButton, {254, 406, 342, 466});
      add(Id::kInputUp10, Kind::kButton, {352, 406, 440, 466});
      // Over a paused play the calibration, a screen of its own, would end the play.
      if (where == Where::kScreen) add(Id::kCalibrate, Kind::kButton, {120, 540, 360, 600});
      break;
    case Tab::kControls:
      add(Id::kBindLane1, Kind::kButton, {30, 180, 450, 244});
      add(Id::kBindLane2, Kind::kButton, {30, 254, 450, 318});
      add(Id::kBindLane3, Kind::kButton, {30, 328, 450, 392});
      add(Id::kBindPause, Kind::kButton, {30, 402, 450, 466});
      add(Id::kLefty, Kind::kButton, {30, 490, 450, 546});
      add(Id::kResetControls, Kind::kButton, {100, 590, 380, 646});
      break;
    case Tab::kGame:
      add(Id::kNoteSpeed, Kind::kSlider, {40, 222, 440, 282});
      add(Id::kVibrate, Kind::kButton, {30, 340, 450, 396});
      add(Id::kLanguage, Kind::kButton, {30, 420, 450, 476});
      break;
  }
  return w;
}

std::vector<Widget> SettingsPanel::widgets() const {
  return layout(tab_, where_);
}

Rect SettingsPanel::area(Id id, Where where) {
  for (Tab t : {Tab::kSound, Tab::kTiming, Tab::kControls, Tab::kGame}) {
    for (const Widget& w : layout(t, where)) {
      if (w.id == id) return w.at;
    }
  }
  return {};
}

std::optional<Widget> SettingsPanel::widget_at(double x, double y) const {
  for (const Widget& w : widgets()) {
    if (inside(w.at, x, y)) return w;
  }
  return std::nullopt;
}

void SettingsPanel::take_input(InputFrame& in) {
  for (const PointerEvent& p : in.pointers) pointers_.push_back(p);
  in.pointers.clear();
  std::erase_if(in.keys, [&](int code) {
    const bool mine = code == kKeyBack || (code >= kCodeMenuLeft && code <= kCodeMenuConfirm);
    if (mine) keys_.push_back(code);
    return mine;
  });
}

void SettingsPanel::step() {
  const auto pointers = std::move(pointers_);
  pointers_.clear();
  const auto keys = std::move(keys_);
  keys_.clear();
  if (binding_) {
    if (auto b = game_.controls.take_captured()) finish_binding(*b);
  }
  for (const PointerEvent& p : pointers) pointer(p);
  for (int code : keys) key(code);
  // The previews stop a while after the last change.
  const auto us = static_cast<double>(game_.rt.prev_frame_us());
  for (Preview* p : {&music_, &lead_}) {
    if (p->id < 0) continue;
    p->left_us -= us;
    if (p->left_us <= 0) {
      game_.audio.stop(p->id);
      p->id = -1;
    }
  }
  effects_wait_us_ = std::max(0.0, effects_wait_us_ - us);
}

void SettingsPanel::leave() {
  for (Preview* p : {&music_, &lead_}) {
    if (p->id >= 0) game_.audio.stop(p->id);
    p->id = -1;
  }
  if (binding_) game_.controls.end_capture();
  binding_.reset();
}

void SettingsPanel::pointer(const PointerEvent& p) {
  if (p.kind == PointerEvent::Kind::kDown) {
    if (binding_) {
      // A touch calls the binding off (a touch player has no key to press).
      game_.controls.end_capture();
      binding_.reset();
      return;
    }
    if (held_) return;  // one widget at a time
    const std::optional<Widget> w = widget_at(p.x, p.y);
    if (!w) return;
    held_ = w->id;
    held_pointer_ = p.pointer;
    const auto list = widgets();
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].id == w->id) focus_ = static_cast<int>(i);
    }
    if (w->kind == Kind::kSlider) slide_to(w->id, p.x);
    return;
  }
  if (!held_ || p.pointer != held_pointer_) return;
  const Id id = *held_;
  const Rect at = area(id, where_);
  const bool slider =
      id == Id::kMusic || id == Id::kLead || id == Id::kEffects || id == Id::kNoteSpeed;
  if (p.kind == PointerEvent::Kind::kMove) {
    if (slider) slide_to(id, p.x);
    return;
  }
  held_.reset();
  held_pointer_ = -1;
  if (slider) {
    slide_to(id, p.x);
    store_slider(id);
  } else if (inside(at, p.x, p.y)) {
    act(id);
  }
}

void SettingsPanel::key(int code) {
  if (binding_) {
    if (code == kKeyBack) {
      game_.controls.end_capture();
      binding_.reset();
    }
    return;
  }
  const auto list = widgets();
  focus_ = std::clamp(focus_, 0, static_cast<int>(list.size()) - 1);
  const Widget& w = list[static_cast<size_t>(focus_)];
  if (code == kKeyBack) {
    act(Id::kBack);
    return;
  }
  if (code == kCodeMenuConfirm) {
    if (w.kind != Kind::kSlider) act(w.id);
    return;
  }
  if (w.kind == Kind::kSlider && (code == kCodeMenuLeft || code == kCodeMenuRight)) {
    slide_by(w.id, code == kCodeMenuLeft ? -1 : 1);
    return;
  }
  std::vector<Rect> areas;
  for (const Widget& x : list) areas.push_back(x.at);
  const double dx = code == kCodeMenuLeft ? -1 : code == kCodeMenuRight ? 1 : 0;
  const double dy = code == kCodeMenuUp ? -1 : code == kCodeMenuDown ? 1 : 0;
  if (const int to = nearest_in_direction(areas, focus_, dx, dy); to >= 0) focus_ = to;
}

void SettingsPanel::click() {
  game_.audio.play(kSndNext, kSoundPriority);
}

void SettingsPanel::act(Id id) {
  Game& g = game_;
  PlayerSettings& s = g.settings;
  switch (id) {
    case Id::kTabSound:
    case Id::kTabTiming:
    case Id::kTabControls:
    case Id::kTabGame:
      tab_ = tab_of(id);
      click();
      return;
    case Id::kBack:
      click();
      if (where_ == Where::kScreen) {
        g.rt.goto_screen("room0");
      } else {
        closed_ = true;
      }
      return;
    case Id::kAudioDown10:
      return change_offset(true, -10, false);
    case Id::kAudioDown1:
      return change_offset(true, -1, false);
    case Id::kAudioUp1:
      return change_offset(true, 1, false);
    case Id::kAudioUp10:
      return change_offset(true, 10, false);
    case Id::kAudioReset:
      return change_offset(true, 0, true);
    case Id::kInputDown10:
      return change_offset(false, -10, false);
    case Id::kInputDown1:
      return change_offset(false, -1, false);
    case Id::kInputUp1:
      return change_offset(false, 1, false);
    case Id::kInputUp10:
      return change_offset(false, 10, false);
    case Id::kInputReset:
      return change_offset(false, 0, true);
    case Id::kCalibrate:
      click();
      g.calibration_return = kSettingsScreen;
      g.rt.goto_screen(kCalibrationScreen);
      return;
    case Id::kBindLane1:
    case Id::kBindLane2:
    case Id::kBindLane3:
    case Id::kBindPause:
      click();
      binding_ = action_of(id);
      bind_refused_ = false;
      g.controls.begin_capture();
      return;
    case Id::kLefty:
      click();
      s.lefty = !s.lefty;
      store_setting(g.ini, "play", "lefty", s.lefty ? 1 : 0);
      return;
    case Id::kResetControls: {
      click();
      const ControlSettings before = g.controls.settings();
      write_control_changes(g.ini, before, default_controls());
      g.controls.set(default_controls());
      return;
    }
    case Id::kVibrate:
      click();
      s.vibrate = !s.vibrate;
      store_setting(g.ini, "play", "vibrate", s.vibrate ? 1 : 0);
      return;
    case Id::kLanguage:
      click();
      // The system's, then English, then Spanish, then the system's again.
      s.language = s.language.empty() ? "en" : s.language == "en" ? "es" : "";
      store_setting_text(g.ini, "ui", "language", s.language);
      g.apply_language();
      return;
    case Id::kMusic:
    case Id::kLead:
    case Id::kEffects:
    case Id::kNoteSpeed:
      return;
  }
}

void SettingsPanel::change_offset(bool audio, double by, bool reset) {
  click();
  Game& g = game_;
  double& ms = audio ? g.timing.audio_offset_ms : g.timing.input_offset_ms;
  ms = reset ? 0 : std::clamp(ms + by, -kMaxOffsetMs, kMaxOffsetMs);
  store_setting(g.ini, kTimingSection, audio ? kAudioOffsetKey : kInputOffsetKey, ms);
}

double SettingsPanel::slider_value(Id id) const {
  const PlayerSettings& s = game_.settings;
  switch (id) {
    case Id::kMusic:
      return s.music;
    case Id::kLead:
      return s.lead;
    case Id::kEffects:
      return s.effects;
    default:
      return s.note_speed;
  }
}

void SettingsPanel::set_slider(Id id, double value) {
  const SliderRange r = range_of(id);
  value = std::clamp(std::round(value / r.touch_step) * r.touch_step, r.lo, r.hi);
  if (id == Id::kNoteSpeed) value = std::round(value * 100) / 100;  // 1.05, not 1.0500000001
  if (value == slider_value(id)) return;
  PlayerSettings& s = game_.settings;
  switch (id) {
    case Id::kMusic:
      s.music = value;
      break;
    case Id::kLead:
      s.lead = value;
      break;
    case Id::kEffects:
      s.effects = value;
      break;
    default:
      s.note_speed = value;
      break;
  }
  game_.apply_volumes();
  preview(id);
}

void SettingsPanel::slide_to(Id id, double x) {
  const Rect at = area(id, where_);
  const SliderRange r = range_of(id);
  const double t =
      std::clamp((x - at.x1 - kSliderEnd) / (at.x2 - at.x1 - 2 * kSliderEnd), 0.0, 1.0);
  set_slider(id, r.lo + t * (r.hi - r.lo));
}

void SettingsPanel::slide_by(Id id, int steps) {
  set_slider(id, slider_value(id) + steps * range_of(id).key_step);
  store_slider(id);
}

void SettingsPanel::store_slider(Id id) {
  const char* key = id == Id::kMusic     ? "music"
                    : id == Id::kLead    ? "lead"
                    : id == Id::kEffects ? "effects"
                                         : "note_speed";
  store_setting(game_.ini, id == Id::kNoteSpeed ? "play" : "sound", key, slider_value(id));
}

void SettingsPanel::preview(Id id) {
  Game& g = game_;
  if (id == Id::kEffects) {
    if (effects_wait_us_ > 0) return;
    click();
    effects_wait_us_ = kEffectsEveryUs;
    return;
  }
  if (id != Id::kMusic && id != Id::kLead) return;
  // Not a recording of the play on pause: stopping the preview must leave that one be.
  auto in_use = [&](int slot) {
    return (g.G.Pista && *g.G.Pista == slot) || (g.G.Guitarras && *g.G.Guitarras == slot) ||
           std::find(g.G.PistasExtra.begin(), g.G.PistasExtra.end(), slot) != g.G.PistasExtra.end();
  };
  const SongRow* row = find_song(kPreviewSong);
  if (in_use(row->pista) || in_use(row->guitarras)) row = find_song(kPreviewOtherSong);
  Preview& p = id == Id::kMusic ? music_ : lead_;
  const int slot = id == Id::kMusic ? row->pista : row->guitarras;
  if (p.id < 0 || !g.audio.is_playing(p.id)) {
    const int ids[] = {slot};
    if (!g.platform.sounds_ready(ids)) return;  // on its way (the browser): heard next time
    g.audio.play(slot, kSoundPriority);
    p.id = slot;
  }
  p.left_us = kPreviewUs;
}

void SettingsPanel::finish_binding(const ButtonEvent& button) {
  Game& g = game_;
  const int action = *binding_;
  const ControlSettings before = g.controls.settings();
  const auto after = bind(before, button, action);
  if (!after) {
    // A back key of the pad: say so and wait for another.
    bind_refused_ = true;
    g.controls.begin_capture();
    return;
  }
  binding_.reset();
  write_control_changes(g.ini, before, *after);
  g.controls.set(*after);
  click();
}

void SettingsPanel::draw() {
  Renderer& r = game_.renderer;
  const Texts& tr = game_.texts;
  r.set_alpha(1);
  if (where_ == Where::kScreen) {
    r.draw_image_2d("menu_bg", 240, 400, 1, 1);
  } else {
    r.set_colour(0);
    r.set_alpha(0.85);
    r.draw_rect_2d(0, 0, kDesignWidth, kDesignHeight, false);
    r.set_alpha(1);
  }
  r.set_colour(kWhite);
  centred(r, 240, 58, tr("SETTINGS"), 0.9);

  const auto list = widgets();
  const PlayerSettings& s = game_.settings;
  const TimingSettings& t = game_.timing;
  const ControlSettings& c = game_.controls.settings();
  for (const Widget& w : list) {
    const bool held = held_ && *held_ == w.id;
    switch (w.id) {
      case Id::kTabSound:
      case Id::kTabTiming:
      case Id::kTabControls:
      case Id::kTabGame: {
        static constexpr std::array<const char*, 4> kTabNames = {"Sound", "Timing", "Controls",
                                                                 "Game"};
        const auto index = static_cast<size_t>(w.id) - static_cast<size_t>(Id::kTabSound);
        const bool chosen = tab_of(w.id) == tab_;
        box(r, w.at, chosen ? kChosenTab : held ? kHeldColour : kTabColour);
        r.set_colour(chosen ? 0 : kWhite);
        const std::string name = tr(kTabNames[index]);
        const double scale = fitted(r, name, 0.4, w.at.x2 - w.at.x1 - 10);
        centred(r, (w.at.x1 + w.at.x2) / 2, (w.at.y1 + w.at.y2) / 2 - 25 * scale, name, scale);
        break;
      }
      case Id::kMusic:
      case Id::kLead:
      case Id::kEffects:
      case Id::kNoteSpeed: {
        const char* label = w.id == Id::kMusic     ? "Music"
                            : w.id == Id::kLead    ? "Lead guitar"
                            : w.id == Id::kEffects ? "Effects"
                                                   : "Note speed";
        const double v = slider_value(w.id);
        const SliderRange range = range_of(w.id);
        r.set_colour(kWhite);
        text_at(r, w.at.x1, w.at.y1 - 34, tr(label), 0.45);
        right_aligned(r, w.at.x2, w.at.y1 - 34,
                      w.id == Id::kNoteSpeed ? number("%.2fx", v) : number("%.0f %%", v), 0.45);
        const double x1 = w.at.x1 + kSliderEnd, x2 = w.at.x2 - kSliderEnd;
        const double cy = (w.at.y1 + w.at.y2) / 2;
        const double kx = x1 + (v - range.lo) / (range.hi - range.lo) * (x2 - x1);
        r.set_colour(kTrackColour);
        r.draw_rect_2d(x1, cy - 5, x2, cy + 5, false);
        r.set_colour(kFillColour);
        r.draw_rect_2d(x1, cy - 5, kx, cy + 5, false);
        r.set_colour(held ? kFillColour : kWhite);
        r.draw_rect_2d(kx - 12, cy - 20, kx + 12, cy + 20, false);
        if (w.id == Id::kNoteSpeed) {
          r.set_colour(kHintColour);
          text_at(r, w.at.x1, w.at.y2 + 8, tr("The hit windows keep their milliseconds"), 0.3);
        }
        break;
      }
      case Id::kAudioDown10:
      case Id::kInputDown10:
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour, "-10");
        break;
      case Id::kAudioDown1:
      case Id::kInputDown1:
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour, "-1");
        break;
      case Id::kAudioUp1:
      case Id::kInputUp1:
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour, "+1");
        break;
      case Id::kAudioUp10:
      case Id::kInputUp10:
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour, "+10");
        break;
      case Id::kAudioReset:
      case Id::kInputReset: {
        const bool audio = w.id == Id::kAudioReset;
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour, tr("Reset"));
        r.set_colour(kWhite);
        const std::string value = offset_text(audio ? t.audio_offset_ms : t.input_offset_ms);
        right_aligned(r, w.at.x1 - 14, w.at.y1 + 4, value, 0.45);
        text_at(r, 40, w.at.y1 + 4, tr(audio ? "Audio offset" : "Input offset"), 0.45,
                w.at.x1 - 14 - r.text_width(value) * 0.45 - 12 - 40);
        r.set_colour(kHintColour);
        text_at(r, 40, w.at.y2 + 76,
                tr(audio ? "The music plays this much earlier than the picture"
                         : "A tap counts as made this much earlier"),
                0.28);
        break;
      }
      case Id::kCalibrate:
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour, tr("Calibrate"));
        break;
      case Id::kBindLane1:
      case Id::kBindLane2:
      case Id::kBindLane3:
      case Id::kBindPause: {
        const int action = action_of(w.id);
        box(r, w.at, held ? kHeldColour : kButtonColour);
        if (action > 0) {
          r.set_colour(kLanes[static_cast<size_t>(action - 1)].note_colour);
          r.draw_rect_2d(w.at.x1 + 10, w.at.y1 + 12, w.at.x1 + 34, w.at.y2 - 12, false);
        }
        r.set_colour(kWhite);
        const std::string name =
            action > 0 ? fill(tr("Lane {}"), {std::to_string(action)}) : tr("Pause");
        text_at(r, w.at.x1 + 44, w.at.y1 + 6, name, 0.42);
        Binding keys = c.keys, pad = c.pad;
        const std::string k = spaced(names_of(keys, action)), p = spaced(names_of(pad, action));
        const double room = w.at.x2 - w.at.x1 - 54;
        r.set_colour(kHintColour);
        const std::string keys_line = fill(tr("Keys: {}"), {k});
        const std::string pad_line = fill(tr("Pad: {}"), {p});
        text_at(r, w.at.x1 + 44, w.at.y1 + 30, keys_line, fitted(r, keys_line, 0.3, room));
        text_at(r, w.at.x1 + 44, w.at.y1 + 46, pad_line, fitted(r, pad_line, 0.28, room));
        break;
      }
      case Id::kLefty:
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour,
                     fill(tr("Lefty flip: {}"), {tr(s.lefty ? "On" : "Off")}));
        if (s.lefty) {
          r.set_colour(kHintColour);
          centred(r, 240, w.at.y2 + 8,
                  tr("Keys play the lane at their place; pad buttons keep their lanes"), 0.26);
        }
        break;
      case Id::kResetControls:
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour, tr("Reset controls"));
        break;
      case Id::kVibrate:
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour,
                     fill(tr("Vibration: {}"), {tr(s.vibrate ? "On" : "Off")}));
        break;
      case Id::kLanguage: {
        // Each language is named in its own.
        const std::string own =
            game_.texts.language() == Language::kSpanish ? "Español" : "English";
        const std::string value = s.language.empty() ? fill(tr("System ({})"), {own}) : own;
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour,
                     fill(tr("Language: {}"), {value}));
        break;
      }
      case Id::kBack:
        labelled_box(r, w.at, held ? kHeldColour : kButtonColour, tr("Back"));
        break;
    }
  }
  if (where_ == Where::kPause) {
    r.set_colour(kHintColour);
    centred(r, 240, 650, tr("Offsets, note speed and lefty count from the next play"), 0.28);
  }
  if (game_.controls.show_focus() && !binding_ && focus_ >= 0 &&
      focus_ < static_cast<int>(list.size())) {
    draw_focus_ring(r, list[static_cast<size_t>(focus_)].at);
  }
  if (binding_) {
    r.set_colour(0);
    r.set_alpha(0.8);
    r.draw_rect_2d(0, 0, kDesignWidth, kDesignHeight, false);
    r.set_alpha(1);
    r.set_colour(kWhite);
    const std::string what =
        *binding_ > 0 ? fill(tr("Lane {}"), {std::to_string(*binding_)}) : tr("Pause");
    centred(r, 240, 300, what, 0.8);
    centred(r, 240, 370, tr("Press a key or pad button..."), 0.5);
    r.set_colour(kHintColour);
    centred(r, 240, 420, tr("Escape or a tap calls it off"), 0.36);
    if (bind_refused_) centred(r, 240, 470, tr("That one cannot be bound"), 0.36);
  }
}

}  // namespace tf
