// The lane buttons and the hit judgement. Cilindro, Cilindro2 and Cilindro3 judge the notes of
// lanes 1, 2 and 3; Tablero is a board that judges lane-1 notes like Cilindro, with no pressed
// look, no tutorial halt and no shake. Cilindro also runs the tutorial halt.
//
// A note is in its judge's window while its own shape overlaps the judge's shape moved 20 units
// up the neck; other notes of the lane have no say in it. A note that has left the window untapped
// is missed once, in the frame whose motion took it out (the note asks its lane's judge after
// moving), so a frame's misses come before its hits, as they came before them in time.
//
// A press is judged where the notes stand after the frame's motion: the hits in the overlap stage,
// the empty-press test (the shake) in the end step, after them. A press that hit a note, or found
// one in the window, or one within the 20 units before the button, is no empty press. A hit is
// graded by its offset from the note's arrival: where the note stands at the frame's start,
// less how long before that start the press was made (its own time, where the platform gives it).
//
// A lane's keys and pad buttons (core/controls) press the lane's button as a touch going down on
// it does: the same pressed look, the same empty-press shake and, for the whole frame, the same
// press in the judgement. Several lanes' keys in one frame are a chord.
#pragma once

#include <cstdint>
#include <optional>

#include "core/game.hpp"
#include "core/lanes.hpp"

namespace tf {

// 1 when a pointer 0..3 went down this frame inside the caller's shape.
int mouse_sprite_check_pressed(const Entity& caller);

class LaneJudge : public GameEntity {
 public:
  double conteo = 0;
  double tamano = 45;
  double tamanoy = 36;

  void create() override;
  void step() override;
  void overlap(Entity& other) override;
  void end_step() override;
  void draw() override;
  void key_pressed(int code) override;

  // The judge's lane (core/lanes.hpp): its number, the note type it judges, its effect flag,
  // ring and texture.
  virtual const LaneRow& row() const = 0;
  int lane() const { return row().lane; }
  int judged_type() const { return row().note_type; }
  // Whether any entity of the type lies where the window test looks (the empty-press test's).
  bool window_holds(int note_type) const;
  // Whether this note is inside the window, and whether it has gone past it.
  bool in_window(const Entity& note) const;
  bool past_window(const Entity& note) const;
  // Marks a still-judged note missed: the lead falls silent, the combo ends. Once per note.
  void miss(Entity& note);

 protected:
  double& effect_flag() const { return G().*row().effect; }
  virtual int texture() const { return row().texture; }
  virtual bool pressed_look() const { return false; }
  virtual void draw_body();
  // always_in_window: the note counts as inside the window wherever it overlaps the judge.
  void judge(Entity& note, bool always_in_window = false);
  // press_us: when the press was made, on the frame clock (its own time, where the platform gives
  // one; else the frame's start).
  void hit(Entity& note, double press_us);
  // The button's own press (a touch over it, or one of the lane's keys) went down this frame: the
  // end step tests it for an empty press.
  void note_press();
  // When a touch on the button or one of the lane's keys went down this frame (the first touch
  // of pointers 0..3, else the key), on the frame clock; none without a press.
  std::optional<double> press_us() const;
  // The lane's keys: the judges with a button to press take them (Tablero has none).
  virtual bool takes_keys() const { return false; }

 private:
  static constexpr uint64_t kNever = ~uint64_t{0};
  uint64_t key_frame_ = kNever;     // the frame in which one of the lane's keys last went down
  double key_us_ = 0;               // and when, on the frame clock
  uint64_t press_frame_ = kNever;   // the frame of the button's last press
  uint64_t window_frame_ = kNever;  // the last frame whose judgement found a note in the window
};

// Called by a note after its motion: the note has gone past its lane's window untapped when its
// lane's judge says so, and is then missed.
void judge_passing(Entity& note, int judge_type);

class Cilindro : public LaneJudge {
 public:
  double presionados2 = 0;
  void overlap(Entity& other) override;
  void pointer_pressed() override;
  void pointer_released() override;
  void report_fields(Json& out) const override;
  const LaneRow& row() const override { return kLanes[0]; }

 protected:
  bool takes_keys() const override { return true; }
  bool pressed_look() const override { return presionados2 == 1; }
};

// The buttons of lanes 2 and 3, alike but for their lane.
class LaneButton : public LaneJudge {
 public:
  double presionado = 0;
  void pointer_pressed() override;
  void pointer_released() override;
  void report_fields(Json& out) const override;

 protected:
  bool takes_keys() const override { return true; }
  bool pressed_look() const override { return presionado == 1; }
};

class Cilindro2 : public LaneButton {
 public:
  const LaneRow& row() const override { return kLanes[1]; }
};

class Cilindro3 : public LaneButton {
 public:
  const LaneRow& row() const override { return kLanes[2]; }
};

class Tablero : public LaneJudge {
 public:
  void report_fields(Json& out) const override;
  // Lane 1's, with a texture of its own.
  const LaneRow& row() const override { return kLanes[0]; }

 protected:
  int texture() const override { return 4; }
  void draw_body() override;
};

// Switches off the platform's double-tap-as-second-button on creation (which no platform of ours
// has: a double tap is always two taps).
class Mouse : public GameEntity {
 public:
  void create() override;
};

}  // namespace tf
