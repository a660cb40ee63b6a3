// Builds the platform the command line asks for. Backends are compiled in when their libraries are
// available; the headless one always is.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/cli.hpp"
#include "platform/platform.hpp"

namespace tf {

std::unique_ptr<Platform> make_platform(const CliOptions& cli,
                                        const std::filesystem::path& save_dir,
                                        const std::filesystem::path& assets_dir);

// Once the run is over: what the platform was asked for and could not do (the screenshot, whose
// frame the run never reached or which could not be written), as a one-line message; empty when
// all is done.
std::string finish_platform(Platform& platform, const CliOptions& cli);

}  // namespace tf
