// The install of a downloaded, verified package, by its kind: a Linux release
// archive replaces the program's own installation and starts the new version; a
// Windows installer is written to a fresh owner-only folder and started there in
// the passive mode of its kind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/installer_start.h"
#include "shell/pending_download.h"
#include "shell/update_errors.h"

namespace tavro::shell {

// "-setup.exe" is an NSIS installer, ".msi" a Windows Installer package.
std::optional<platform::InstallerKind> installer_kind(std::string_view file_name);

// The ending of a Linux release archive.
inline constexpr std::string_view kLinuxPackageEnding = "-linux-x86_64.tar.gz";

struct InstallEnvironment {
  platform::InstallerStarter* starter = nullptr;  // starts an installer, or the new version of the program
  std::filesystem::path package_folder;           // where an installer's own folder is made
  std::filesystem::path executable;               // the running program
  std::vector<std::string> arguments;             // its arguments after its name
};

// A package that cannot be written fails with its file error; an installer that
// cannot be started fails as an installer failure, and its package is removed.
Result<platform::InstallerOutcome, UpdaterFailure> install_update(const DownloadedUpdate& update,
                                                                  const InstallEnvironment& environment);

}  // namespace tavro::shell
