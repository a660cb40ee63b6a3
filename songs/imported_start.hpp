// Song start of an imported song: like IniciarCancion for a catalogue row, with the row's values
// made from the song folder. The chosen difficulty's folded chart becomes the play's chart, its
// note count Notas; guitar.ogg is Guitarras, the first other recording Pista and the rest join it
// in PistasExtra; the notes move at the difficulty's speed at 30 frames per second.
#pragma once

#include <string>

#include "songs/library.hpp"

namespace tf {

class Game;

// Sound ids of imported recordings: a block of kSoundsPerSong per song of the library, the lead
// first, then the backing.
inline constexpr int kImportedSoundBase = 2000;
inline constexpr int kSoundsPerSong = 1 + static_cast<int>(kMaxBackingRecordings);

// False, with the reason, when the song cannot start (its chart no longer reads); then nothing
// has changed.
bool IniciarCancionImportada(Game& game, const SongInfo& song, Difficulty d, std::string* why);

}  // namespace tf
