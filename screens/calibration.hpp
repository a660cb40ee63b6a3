// The calibration screen "Calibrar" and the way to it: a small button beside Play on the title
// screen (BtnCalibrar), or the command line's --calibrate.
//
// The screen plays a steady click (core/click_track.hpp): a bar to listen to, then four bars to
// tap along to, anywhere on the screen (or by a lane's key or pad button). Each tap is taken at its
// own time (as the platform stamped it, not the frame that took it), against the click it
// follows, as the platform says the click is heard: from kEarliestTapMs
// before a click to kEarliestTapMs before the next one, so a tapper who comes late stays late
// however late (up to most of a click), instead of turning into an early one half way. The
// median tap and those near it give the offset and its spread. A result is refused, and nothing
// stored, when too few taps stayed near the median, when they spread too widely to have followed
// the click, or when their offset lies so near the middle between two clicks that it could be
// either; otherwise the offset (less the input offset already set) is stored as the audio offset,
// which is what makes taps in time with the music land on the hit line in play. The result shows
// as a number with the buttons that move it by 1 and 10 ms; "Again" measures anew, "Done" and
// the back key lead back to where the screen was reached from (the title or the settings screen).
// Keys and pads move the focus over the buttons and act on it once the measurement is done.
#pragma once

#include <optional>
#include <vector>

#include "core/game.hpp"

namespace tf {

inline constexpr const char* kCalibrationScreen = "Calibrar";
inline constexpr int kMinCalibrationTaps = 8;
inline constexpr double kCalibrationKeepMs = 120;  // taps further than this from the median go
// A tap belongs to the click it follows, or to the next one from this long before it.
inline constexpr double kEarliestTapMs = 150;
// Results no nearer than this to either end of that window: a tap stream there could be following
// either of two clicks.
inline constexpr double kAmbiguousMs = 50;
// Taps that spread wider than this did not follow the click.
inline constexpr double kMaxCalibrationSpreadMs = 50;
// Keys and pads act on the result's buttons only this long after the last tap could come (a
// lane's pad button is also the menus' confirm).
inline constexpr double kSettleUs = 500000;

struct CalibrationResult {
  int taps = 0;          // those that counted
  double offset_ms = 0;  // mean: positive when the taps came late
  double spread_ms = 0;  // standard deviation
};

enum class CalibrationVerdict {
  kStored,         // a result to store
  kTooFew,         // fewer than kMinCalibrationTaps near their median, or under half of all taps
  kUneven,         // spread beyond kMaxCalibrationSpreadMs
  kBetweenClicks,  // too near the middle between two clicks to tell which one they followed
};

struct CalibrationMeasure {
  CalibrationVerdict verdict = CalibrationVerdict::kTooFew;
  CalibrationResult result;  // what the taps near their median say, whatever the verdict
};

// The offset (ms) of a tap heard `since_first_ms` after the first click, against the click it
// belongs to, and that click's number.
struct TapOffset {
  int click = 0;
  double offset_ms = 0;
};
TapOffset tap_offset(double since_first_ms);

// From each tapped click's offset (ms).
CalibrationMeasure measure_taps(const std::vector<double>& offsets_ms);

class BtnCalibrar : public GameEntity {
 public:
  double pressed = 0;  // (the title screen's way in: Done leads back there)
  void pointer_pressed() override;
  void pointer_released() override;
  void draw() override;
};

class Calibrador : public GameEntity {
 public:
  double elapsed_us = 0;  // on the frame clock, since the frame that started the click
  double start_us = 0;    // that frame's start on the frame clock
  double lead_us = 0;     // the platform's: the click is heard this long after that frame began
  std::vector<double> offsets_ms;  // one per tapped click
  std::vector<bool> tapped;
  bool finished = false;
  std::optional<CalibrationResult> result;  // the result stored, when it was
  CalibrationMeasure measure;
  double stored_ms = 0;      // the audio offset stored, when a result was
  double since_done_us = 0;  // since the measurement was done
  double foco = 0;           // the button keys and pads act on (kButtons order)

  void screen_start() override;
  void key_pressed(int code) override;
  void step() override;
  void draw() override;
  void screen_end() override;
  void report_fields(Json& out) const override;

  // Buttons shown once the measurement is done, in screen units: the audio offset's steps, then
  // Again and Done.
  static constexpr Rect kDown10{40, 390, 128, 450};
  static constexpr Rect kDown1{138, 390, 226, 450};
  static constexpr Rect kUp1{254, 390, 342, 450};
  static constexpr Rect kUp10{352, 390, 440, 450};
  static constexpr Rect kAgain{70, 610, 220, 670};
  static constexpr Rect kDone{260, 610, 410, 670};
  static constexpr Rect kButtons[] = {kDown10, kDown1, kUp1, kUp10, kAgain, kDone};

 private:
  void finish();
  void press(int button);
  std::vector<double> key_taps_;  // when this frame's lane keys and pad buttons went down
  std::vector<int> menu_codes_;   // the frame's menu codes, acted on once done
};

// Creation code of the calibration screen.
void calibration_creation_code(Game& game);

}  // namespace tf
