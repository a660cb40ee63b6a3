// Content the game cannot use (a missing or broken chart, recording, click, image or font, or a
// missing content folder): one line on standard error per file, naming it and what is wrong,
// the first time it is met. The game goes on without it and the player is told nothing.
#pragma once

#include <filesystem>
#include <string_view>

namespace tf {

void report_content_fault(const std::filesystem::path& file, std::string_view what);

// Says so once when the content folder itself is missing; the files it would hold are then not
// listed one by one.
void check_content_folder(const std::filesystem::path& dir);

}  // namespace tf
