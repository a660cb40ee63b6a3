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

namespace tf {

// 1 when a pointer 0..3 went down this frame inside the caller's shape.
int mouse_sprite_check_pressed(const Entity& caller);

class LaneJudge : public GameEntity {
 public:
  double conteo = 0;
  double tamano = 45;
  double tamanoy = 36;

  void step() override;
  void overlap(Entity& other) override;
  void draw() override;
  void key_pressed(int code) override;

  // Lane of the judge and the note type it judges.
  virtual int lane() const = 0;
  virtual int judged_type() const = 0;
  bool window_holds(int note_type) const;

 protected:
  virtual double& effect_flag() const = 0;
  virtual int texture() const = 0;
  virtual int ring_colour() const = 0;
  virtual double ring_x() const = 0;
  virtual double ring_bottom() const { return 0; }
  virtual bool pressed_look() const { return false; }
  virtual void draw_body();
  void judge(Entity& note);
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
  int lane() const override { return 1; }
  int judged_type() const override { return kNota; }

 protected:
  bool takes_keys() const override { return true; }
  double& effect_flag() const override { return G().efecto; }
  int texture() const override { return 3; }
  int ring_colour() const override { return 255; }
  double ring_x() const override { return 96; }
  bool pressed_look() const override { return presionados2 == 1; }
};

class Cilindro2 : public LaneJudge {
 public:
  double presionado = 0;
  void pointer_pressed() override;
  void pointer_released() override;
  void report_fields(Json& out) const override;
  int lane() const override { return 2; }
  int judged_type() const override { return kNota2; }

 protected:
  bool takes_keys() const override { return true; }
  double& effect_flag() const override { return G().efecto2; }
  int texture() const override { return 15; }
  int ring_colour() const override { return 8388736; }
  double ring_x() const override { return 240; }
  bool pressed_look() const override { return presionado == 1; }
};

class Cilindro3 : public LaneJudge {
 public:
  double presionado = 0;
  void pointer_pressed() override;
  void pointer_released() override;
  void report_fields(Json& out) const override;
  int lane() const override { return 3; }
  int judged_type() const override { return kNota3; }

 protected:
  bool takes_keys() const override { return true; }
  double& effect_flag() const override { return G().efecto3; }
  int texture() const override { return 6; }
  int ring_colour() const override { return 65535; }
  double ring_x() const override { return 384; }
  double ring_bottom() const override { return -15; }
  bool pressed_look() const override { return presionado == 1; }
};

class Tablero : public LaneJudge {
 public:
  void report_fields(Json& out) const override;
  int lane() const override { return 1; }
  int judged_type() const override { return kNota; }

 protected:
  double& effect_flag() const override { return G().efecto; }
  int texture() const override { return 4; }
  int ring_colour() const override { return 255; }
  double ring_x() const override { return 96; }
  void draw_body() override;
};

// Switches off the platform's double-tap-as-second-button on creation.
class Mouse : public GameEntity {
 public:
  void create() override;
};

}  // namespace tf
