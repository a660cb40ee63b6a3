// The settings: four pages of controls (Sound, Timing, Controls, Game) and Back, shown on the
// settings screen "Ajustes" (from the title screen's btn_ajustes) and over a paused play (from the
// pause's Settings). Touch, mouse, keys and pads all work: a tap acts on what it lands on and a
// slider follows the finger; the arrows (or the d-pad) move the menus' focus, Left and Right move a
// focused slider, Return (or the pad's a) acts, and the back key goes back.
//
// Every change is written at once to settings.ini (a slider's when the finger lifts), keeping
// every other line of the file. A volume is heard while it moves: the music and the lead guitar
// play a while after each change, the effects click. What a play is laid out with (the offsets,
// the note speed, the lefty flip) counts from the next play when changed over a paused one.
//
// A binding takes the next key or pad button pressed ("Press a key or pad button..."); the back
// key or a touch calls it off. A name bound to one action leaves the device's others (an action
// left with none takes the names the bound one had).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/game.hpp"

namespace tf {

inline constexpr const char* kSettingsScreen = "Ajustes";

class SettingsPanel {
 public:
  enum class Where { kScreen, kPause };
  enum class Tab { kSound, kTiming, kControls, kGame };
  enum class Id {
    kTabSound,
    kTabTiming,
    kTabControls,
    kTabGame,
    kBack,
    kMusic,
    kLead,
    kEffects,
    kAudioDown10,
    kAudioDown1,
    kAudioUp1,
    kAudioUp10,
    kAudioReset,
    kInputDown10,
    kInputDown1,
    kInputUp1,
    kInputUp10,
    kInputReset,
    kCalibrate,
    kBindLane1,
    kBindLane2,
    kBindLane3,
    kBindPause,
    kLefty,
    kResetControls,
    kNoteSpeed,
    kVibrate,
    kLanguage,
  };
  enum class Kind { kTab, kButton, kSlider };
  struct Widget {
    Id id;
    Kind kind;
    Rect at;  // screen units
  };

  SettingsPanel(Game& game, Where where);

  // Moves the frame's pointer events, back key and menu codes out of `in`, for step().
  void take_input(InputFrame& in);
  // Acts on what take_input() took, and runs the previews' time.
  void step();
  void draw();
  // Stops the sound previews (the panel is going).
  void leave();
  // Back was chosen over a paused play: the pause's menu shows again.
  bool closed() const { return closed_; }

  // The widgets of the page shown, in the order the focus counts them (the four tabs first).
  std::vector<Widget> widgets() const;
  // Where a widget of a page is (tests and scripts tap it there).
  static Rect area(Id id, Where where = Where::kScreen);
  Tab tab() const { return tab_; }
  int focus() const { return focus_; }
  // The action being bound: a lane 1..3, 0 for pause; none while no binding waits.
  std::optional<int> binding() const { return binding_; }

 private:
  struct Preview {
    int id = -1;
    double left_us = 0;
  };
  static std::vector<Widget> layout(Tab tab, Where where);
  std::optional<Widget> widget_at(double x, double y) const;
  void pointer(const PointerEvent& p);
  void key(int code);
  void act(Id id);
  void slide_to(Id id, double x);
  void slide_by(Id id, int steps);
  void set_slider(Id id, double value);
  void store_slider(Id id);
  double slider_value(Id id) const;
  void change_offset(bool audio, double by, bool reset);
  void finish_binding(const ButtonEvent& button);
  void preview(Id id);
  void click();

  Game& game_;
  const Where where_;
  Tab tab_ = Tab::kSound;
  int focus_ = 0;
  bool closed_ = false;
  std::optional<int> binding_;
  bool bind_refused_ = false;  // the last button pressed could not be bound
  std::vector<PointerEvent> pointers_;
  std::vector<int> keys_;
  // The touch that went down on a widget, until it lifts.
  int held_pointer_ = -1;
  std::optional<Id> held_;
  Preview music_, lead_;
  double effects_wait_us_ = 0;
};

}  // namespace tf
