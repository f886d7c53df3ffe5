/*
 * Chooses the program and arguments for an unattended install; the package path stays one
 * argument, blanks included.
 */
#include "platform/installer_start.h"

namespace tavro::platform {

InstallerCommand passive_installer_command(InstallerKind kind, const std::filesystem::path& package) {
  if (kind == InstallerKind::WindowsInstaller) return {"msiexec.exe", {"/i", package.string(), "/passive"}};
  return {package.string(), {"/P"}};
}

}  // namespace tavro::platform
