// Every text the game draws, as it reads in English, with its Spanish (core/texts.hpp). Keep a
// row per text, in the order of the screens; "{}" marks where a number or a name goes, in the
// same order in both languages.
#include "core/texts.hpp"

namespace tf {

const TextRow kTextTable[] = {
    // The title screen
    {"Calibrate", "Calibrar"},
    {"Settings", "Ajustes"},
};
const size_t kTextTableSize = sizeof kTextTable / sizeof kTextTable[0];

const std::string_view kSpanishImages[] = {"btn_play_0", "btn_play_1", "title", "results_bg"};
const size_t kSpanishImagesSize = sizeof kSpanishImages / sizeof kSpanishImages[0];

// The tutorial's prompt under its halt.
const int kSpanishTextures[] = {17, 18};
const size_t kSpanishTexturesSize = sizeof kSpanishTextures / sizeof kSpanishTextures[0];

}  // namespace tf
