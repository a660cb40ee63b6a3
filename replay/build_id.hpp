// The id of this build of the game: 16 hex digits of a hash of the game's own sources (those
// whose code decides what a play does), made by the build (replay/build_id.cmake). Two builds of
// the same sources, native or for the browser, have the same id and play a replay alike.
#pragma once

namespace tf {

const char* build_id();

}  // namespace tf
