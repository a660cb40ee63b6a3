// The lane buttons and the hit judgement. Cilindro, Cilindro2 and Cilindro3 judge the notes of
// lanes 1, 2 and 3; Tablero is a board that judges lane-1 notes like Cilindro, with no pressed
// look, no tutorial halt and no shake. Cilindro also runs the tutorial halt.
//
// A judge's window test: its shape moved 20 units up the neck overlaps any note of the judged type.
//
// A lane's keys and pad buttons (core/controls) press the lane's button as a touch going down on
// it does: the same pressed look, the same empty-press shake and, for the whole frame, the same
// press in the judgement. Several lanes' keys in one frame are a chord.
#pragma once

#include <cstdint>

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
  void draw() override;
  void key_pressed(int code) override;

  // The judge's lane (core/lanes.hpp): its number, the note type it judges, its effect flag,
  // ring and texture.
  virtual const LaneRow& row() const = 0;
  int lane() const { return row().lane; }
  int judged_type() const { return row().note_type; }
  bool window_holds(int note_type) const;

 protected:
  double& effect_flag() const { return G().*row().effect; }
  virtual int texture() const { return row().texture; }
  virtual bool pressed_look() const { return false; }
  virtual void draw_body();
  // in_window: the note counts as inside the window whatever the window test says.
  void judge(Entity& note, bool in_window = false);
  void empty_press_test();
  // A touch on the button or one of the lane's keys went down this frame.
  bool pressed_this_frame() const;
  // The lane's keys: the judges with a button to press take them (Tablero has none).
  virtual bool takes_keys() const { return false; }

 private:
  uint64_t key_frame_ = 0;  // the frame in which one of the lane's keys last went down
};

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

// Switches off the platform's double-tap-as-second-button on creation.
class Mouse : public GameEntity {
 public:
  void create() override;
};

}  // namespace tf
