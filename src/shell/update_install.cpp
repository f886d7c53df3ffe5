/*
 * Chooses the way to install from the file name at the end of the download address. A Linux
 * archive is handed to install_archive_package, while a Windows installer is written to disk and
 * started, and any other name fails before anything is written.
 */
#include "shell/update_install.h"

#include "platform/directories.h"
#include "platform/https_url.h"
#include "shell/archive_install.h"

namespace tavro::shell {

std::optional<platform::InstallerKind> installer_kind(std::string_view file_name) {
  if (file_name.ends_with("-setup.exe")) return platform::InstallerKind::Nsis;
  if (file_name.ends_with(".msi")) return platform::InstallerKind::WindowsInstaller;
  return std::nullopt;
}

Result<platform::InstallerOutcome, UpdaterFailure> install_update(const DownloadedUpdate& update,
                                                                  const InstallEnvironment& environment) {
  const auto url = platform::parse_https_url(update.download_url);
  if (!url) return fail(UpdaterFailure::installer("the package address cannot be read"));
  // "/files/app-setup.exe" gives "app-setup.exe". Without a slash, npos + 1 wraps to 0 and the
  // whole path is taken.
  const std::string_view file_name = std::string_view(url->path).substr(url->path.rfind('/') + 1);
  if (file_name.ends_with(kLinuxPackageEnding)) return install_archive_package(update, environment);
  const auto kind = installer_kind(file_name);
  if (!kind || environment.starter == nullptr) return fail(UpdaterFailure::installer("no installer for this package"));

  // An NSIS setup is itself a program, whereas an .msi is data for Windows Installer.
  const bool executable = *kind == platform::InstallerKind::Nsis;
  auto package = platform::write_installer_package(environment.package_folder, file_name, update.bytes, executable);
  if (!package) return fail(UpdaterFailure::io_failure(package.error().code, package.error().description()));

  auto outcome = environment.starter->start(platform::passive_installer_command(*kind, *package));
  // Removes the folder along with the package. After a successful start both stay, as the
  // installer may still be reading them.
  if (!outcome) {
    (void)platform::remove_tree(package->parent_path());
    return fail(UpdaterFailure::installer(outcome.error()));
  }
  return *outcome;
}

}  // namespace tavro::shell
