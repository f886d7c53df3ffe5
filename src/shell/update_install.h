// The install of a downloaded, verified package: written to a fresh owner-only
// folder and started there in the passive mode of its kind.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "platform/installer_start.h"
#include "shell/pending_download.h"
#include "shell/update_errors.h"

namespace tavro::shell {

// "-setup.exe" is an NSIS installer, ".msi" a Windows Installer package.
std::optional<platform::InstallerKind> installer_kind(std::string_view file_name);

struct InstallEnvironment {
  platform::InstallerStarter* starter = nullptr;
  std::filesystem::path package_folder;  // where the package's own folder is made
};

// A package that cannot be written fails with its file error; an installer that
// cannot be started fails as an installer failure, and its package is removed.
Result<platform::InstallerOutcome, UpdaterFailure> install_update(const DownloadedUpdate& update,
                                                                  const InstallEnvironment& environment);

}  // namespace tavro::shell
