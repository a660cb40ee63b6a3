// Chart routines: each creates every note of its song at once, far up the lanes, at
// y = -(t * velocidad) for chart time t. Every catalogue song's routine is the one general routine
// over the chart file its catalogue row names; an imported song has its own.
#pragma once

#include <string_view>

namespace tf {

class Game;

// Creates one note per entry of the named chart file; returns the number of notes created.
int lay_out_chart(Game& game, std::string_view chart_file);

// An imported song's routine: the folded chart that its song start left in GameGlobals.
void PartituraImportada(Game& g);

}  // namespace tf
