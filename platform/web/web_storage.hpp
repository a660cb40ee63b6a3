// The save folder in the browser's persistent storage. pre.js mounts IndexedDB-backed IDBFS at
// kSaveDir and copies what was stored into it before main() runs; sync_storage() writes the
// folder back after each finished write of a file. The file store writes a temporary file and
// renames it, and the copy back is one IndexedDB transaction, so a failed write leaves the stored
// file as it was.
#pragma once

#include <string>

namespace tf {

inline constexpr const char* kSaveDir = "/save";
// What the song list needs of the songs added with "+ SONGS" (platform/web/songstore.js).
inline constexpr const char* kSongsDir = "/songs";
// Where the build's --preload-file puts the content (read-only, in memory).
inline constexpr const char* kAssetsDir = "/assets";

// Starts copying the save folder to IndexedDB; a request made while one copy is under way runs
// once that one has finished. Progress is visible to the page as Module.tfStorage.
void sync_storage();

// Offers a file of the save folder to the player as a download (platform/web/replays.js); false
// when the page cannot.
bool hand_out(const std::string& file);

}  // namespace tf
