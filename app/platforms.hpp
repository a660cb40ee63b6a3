// Builds the platform the command line asks for. Backends are compiled in when their libraries are
// available; the headless one always is.
#pragma once

#include <filesystem>
#include <memory>

#include "app/cli.hpp"
#include "platform/platform.hpp"

namespace tf {

std::unique_ptr<Platform> make_platform(const CliOptions& cli,
                                        const std::filesystem::path& save_dir,
                                        const std::filesystem::path& assets_dir);

}  // namespace tf
