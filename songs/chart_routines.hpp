// Chart routines: each creates every note of its song at once, far up the lanes, at
// y = -(t * velocidad) for chart time t. All share one general routine over the chart files.
#pragma once

#include <string_view>

namespace tf {

class Game;

// Creates one note per entry of the named chart file; returns the number of notes created.
int lay_out_chart(Game& game, std::string_view chart_file);

void Partitura01(Game& g);
void Partitura02(Game& g);
void Partitura03(Game& g);
void Partitura04(Game& g);
void Partitura05(Game& g);
void Partitura06(Game& g);
void Partitura07(Game& g);
void Partitura08(Game& g);
void Partitura09(Game& g);
void Partitura10(Game& g);
void Partitura11(Game& g);
void Partitura12(Game& g);
void Tutorial(Game& g);
// An imported song's routine: the folded chart that its song start left in GameGlobals.
void PartituraImportada(Game& g);

}  // namespace tf
