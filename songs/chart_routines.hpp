// Chart routines: each creates every note of its song at once, far up the lanes, at
// y = -(t * velocidad) for chart time t. Every catalogue song's routine is the one general routine
// over the chart file its catalogue row names; an imported song has its own.
#pragma once

#include <string_view>

namespace tf {

class Game;

// Creates one note per entry of the named chart file; returns the number of notes created.
int lay_out_chart(Game& game, std::string_view chart_file);

// The routines of the catalogue's songs, by their names; each lays out its row's chart.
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

// The routine of a catalogue song number, or nullptr for a number the catalogue does not hold.
using ChartRoutine = void (*)(Game&);
ChartRoutine chart_routine(int cancion);

// An imported song's routine: the folded chart that its song start left in GameGlobals.
void PartituraImportada(Game& g);

}  // namespace tf
