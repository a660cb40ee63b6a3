#pragma once

namespace tf {
class Game;
// The song subsystem's entity types (the song-select thumbnails) and the files behind every
// recording slot and click sound.
void register_songs(Game& game);
}  // namespace tf
