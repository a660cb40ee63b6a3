// Sustains: notes the chart holds (imported songs only; the catalogue's charts have none). A
// sustain's note draws its tail behind its disc, up the neck, in its lane's colour. Its head is
// judged as any note's; once it is hit, a Cola takes over the tail: while the lane is held (a
// finger kept down on its button, or one of its keys or pad buttons) the tail runs into the hit
// line and every beat of it that passes counts, and the lead keeps sounding; a release before the
// end ends the sustain and silences the lead until the next hit, as a miss does. A tail whose head
// was missed, or that was let go, passes on grey and counts nothing.
#pragma once

#include <array>

#include "core/game.hpp"

namespace tf {

// A release with less of the tail left than this (the hit window's reach past the line) counts as
// holding to the end.
inline constexpr double kReleaseSlack = 67;
// Tails are drawn from no further up than the neck's far end.
inline constexpr double kNeckFarEnd = -800;

// A sustain's tail once its disc has gone: held, or let go.
class Cola : public GameEntity {
 public:
  int lane = 1;
  double largo = 0;  // units from the far end (the entity's y) to the near end
  double beats_per_unit = 0;
  bool held = false;   // its head was hit and the lane is still held
  double counted = 0;  // units of a held tail that have passed the line and been counted

  void step() override;
  void draw() override;
  void report_fields(Json& out) const override;

  // The units of a held tail that have passed the hit line by now.
  double passed() const;

 private:
  void count(double to);
  void end(bool to_the_end);
};

// Counts the lane keys and pad buttons held down, from the lane codes as they come (a focus loss
// lets them all go). Stands on the play screen of a chart with sustains.
class Sujecion : public GameEntity {
 public:
  void key_pressed(int code) override;
  bool held(int lane) const { return keys_[static_cast<size_t>(lane)] > 0; }

 private:
  std::array<int, 4> keys_{};
};

// Whether lane 1..3 is held down now: a touch kept down on its button, or one of its keys or pad
// buttons.
bool lane_held(Game& game, int lane);
// Whether a held tail of the lane runs into the hit line now (the bot keeps its touch down).
bool lane_sustaining(Game& game, int lane);

// Grey: a tail that counts for nothing (its head missed, or let go).
inline constexpr int kTailLetGoColour = 8421504;

// Draws a tail on the neck from far to near (places along it), from no further up than the neck's
// far end, under a transform that stands at y = at. Until the next frame it moves down the neck at
// speed (drawn units a second), but where the neck's far end cuts it, and at its near end if that
// stands (held at the hit line).
void draw_tail(Renderer& r, double at, double far, double near, int colour, double speed,
               bool near_stands);
// The lane of a note type: 1 to 3.
int lane_of_note(int note_type);

// The head of a sustain was hit (the judge's lane): its tail is held from now on.
void hold_tail(Game& game, const Entity& note, int lane);
// A note leaves the neck at the lane sink: whatever tail it has passes on by itself.
void pass_tail(Game& game, const Entity& note, int lane);

}  // namespace tf
