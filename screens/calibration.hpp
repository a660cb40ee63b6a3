// The calibration screen "Calibrar" and the way to it: a small button beside Play on the title
// screen (BtnCalibrar), or the command line's --calibrate.
//
// The screen plays a steady click (core/click_track.hpp): a bar to listen to, then four bars to
// tap along to, anywhere on the screen (or by a lane's key or pad button). Each tap is taken
// against the click nearest to it, as the platform says it is heard, by the frame it arrives in,
// the way the play screen takes taps. The median tap and those near it give the offset and its
// spread; with enough of them the offset (less the input offset already set) is stored as the audio
// offset, which is what makes taps in time with the music land on the hit line in play. "Again"
// measures anew, "Done" and the back key lead back to the title screen.
#pragma once

#include <optional>
#include <vector>

#include "core/game.hpp"

namespace tf {

inline constexpr const char* kCalibrationScreen = "Calibrar";
inline constexpr int kMinCalibrationTaps = 8;
inline constexpr double kCalibrationKeepMs = 120;  // taps further than this from the median go

struct CalibrationResult {
  int taps = 0;          // those that counted
  double offset_ms = 0;  // mean: positive when the taps came late
  double spread_ms = 0;  // standard deviation
};

// From each tapped click's offset (ms): nothing unless enough of them lie near their median.
std::optional<CalibrationResult> measure_taps(const std::vector<double>& offsets_ms);

class BtnCalibrar : public GameEntity {
 public:
  double pressed = 0;
  void pointer_pressed() override;
  void pointer_released() override;
  void draw() override;
};

class Calibrador : public GameEntity {
 public:
  double elapsed_us = 0;  // on the frame clock, since the frame that started the click
  double lead_us = 0;     // the platform's: the click is heard this long after that frame began
  std::vector<double> offsets_ms;  // one per tapped click
  std::vector<bool> tapped;
  bool finished = false;
  std::optional<CalibrationResult> result;
  double stored_ms = 0;  // the audio offset stored, when a result was

  void screen_start() override;
  void key_pressed(int code) override;
  void step() override;
  void draw() override;
  void screen_end() override;
  void report_fields(Json& out) const override;

  // Buttons shown once the measurement is done, in screen units.
  static constexpr Rect kAgain{70, 610, 220, 670};
  static constexpr Rect kDone{260, 610, 410, 670};

 private:
  void finish();
  bool key_tap_ = false;  // a lane's key or pad button went down this frame
};

// Creation code of the calibration screen.
void calibration_creation_code(Game& game);

}  // namespace tf
