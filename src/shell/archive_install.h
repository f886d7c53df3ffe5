// The install of a Linux release archive over the program's own installation:
// unpacked beside the installed versions, its program asked for its version, the
// `current` link switched in one rename, the new version started with the running
// program's arguments. Until the new version runs, every failure puts things back
// as they were: the running version stays installed and current and the unpacked
// folder goes. A program that was not installed from its package changes nothing.
#pragma once

#include <chrono>
#include <string>

#include "core/package_archive.h"
#include "core/result.h"
#include "shell/update_install.h"

namespace tavro::shell {

// How long the new program may take to tell its version.
inline constexpr std::chrono::seconds kVersionCheckTimeout{10};

// The one folder that holds every entry of the package, and in it the program.
Result<std::string> package_folder_of(const PackageArchive& archive);

Result<platform::InstallerOutcome, UpdaterFailure> install_archive_package(const DownloadedUpdate& update,
                                                                           const InstallEnvironment& environment);

// The last step, taken by the new version once it has started: the folder of the
// version it replaced goes. Does nothing for a program not installed from its package.
void finish_archive_install(const std::filesystem::path& executable);

}  // namespace tavro::shell
