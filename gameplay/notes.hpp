// The notes: discs travelling down their lane, revealed at the reveal zone (type 34), judged by
// their lane's button, counted and removed at the lane sink (type 42).
//
// Each type carries the judgement fields its button reads and writes; the lane-2 note names them
// with the suffix 2, exactly as its button expects. The note itself never changes them.
#pragma once

#include "core/game.hpp"
#include "core/lanes.hpp"

namespace tf {

class Camara;

class NoteBase : public GameEntity {
 public:
  // A sustain's tail behind the disc, up the neck (gameplay/sustains.hpp): its length in units and
  // in beats; 0 for a tap.
  double cola = 0;
  double cola_beats = 0;
  // Where the chart placed the note: the order in which the notes come to the hit line.
  double chart_y = 0;
  void create() override { chart_y = y; }
  void step() override;
  void overlap(Entity& other) override;
  void draw() override;

 protected:
  // The note's lane: its colour and its judge.
  virtual const LaneRow& row() const = 0;
};

// The judgement fields under their plain names: the lane-1, lane-3 and tutorial notes.
class PlainNote : public NoteBase {
 public:
  double activo = 1, entro = 0, salio = 0, acierto = 1, presionado = 0;
  void report_fields(Json& out) const override;
};

class Nota : public PlainNote {
 protected:
  const LaneRow& row() const override { return kLanes[0]; }
};

class NotaTutorial : public PlainNote {
 protected:
  const LaneRow& row() const override { return kLanes[0]; }
};

// The lane-2 note names its judgement fields with the suffix 2, as its button expects.
class Nota2 : public NoteBase {
 public:
  double activo2 = 1, entro2 = 0, salio2 = 0, acierto2 = 1, presionado2 = 0;
  void report_fields(Json& out) const override;

 protected:
  const LaneRow& row() const override { return kLanes[1]; }
};

class Nota3 : public PlainNote {
 protected:
  const LaneRow& row() const override { return kLanes[2]; }
};

// The five judgement fields of a note, under the names its type gives them.
struct JudgeFields {
  double& activo;
  double& entro;
  double& salio;
  double& acierto;
  double& presionado;
};
JudgeFields judge_fields(Entity& note);
// A number that grows with the moment the note comes to the hit line, for the combo's order.
double arrival_of(const Entity& note);

// Type 34: touching it makes a note visible.
class RevealZone : public GameEntity {};
// Type 42: touching it counts a note as passed and removes it.
class LaneSink : public GameEntity {};

// The frame factor of the play screen's one camera (1 when none stands on the screen).
double frame_delta(Game& game);
// How far every note moves in this frame: what each one's step adds to its y. (The runtime moves
// the notes far up the neck by it without their step handlers.)
double note_drift(Game& game);
// How fast the notes move down the neck as drawn until the next frame, in units a second: what the
// runtime gives their drawings.
double drawn_speed(Game& game);

}  // namespace tf
