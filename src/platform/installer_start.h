// Starting a downloaded installer package. The package is first written into a
// directory of its own that only the owner may enter, and the installer is then
// started from there with an argument vector (never a command line of a shell).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_error.h"
#include "core/result.h"

namespace tavro::platform {

enum class InstallerKind {
  Nsis,              // an NSIS installer program ("-setup.exe")
  WindowsInstaller,  // a Windows Installer package (".msi")
};

struct InstallerCommand {
  std::string program;  // an absolute path, or a name looked up on the search path
  std::vector<std::string> arguments;
};

// The command that installs the package without asking questions, showing only
// its progress: the NSIS installer itself with "/P", or the Windows Installer
// with "/i", the package and "/passive".
InstallerCommand passive_installer_command(InstallerKind kind, const std::filesystem::path& package);

enum class InstallerOutcome {
  Started,   // the installer runs on its own; the program must end to let it replace it
  Finished,  // the install completed in place; the program restarts into the new version
};

// The seam through which the installer is run; tests put a fake program behind it.
class InstallerStarter {
 public:
  virtual ~InstallerStarter() = default;
  // Fails with a text when the installer cannot be started.
  virtual Result<InstallerOutcome> start(const InstallerCommand& command) = 0;
};

// Starts the command detached (its own process group, standard streams on the
// null device, none of our descriptors) and answers Started once it runs.
InstallerStarter& system_installer_starter();

// Writes `bytes` as `file_name` into a new directory under `parent` that only the
// owner may enter: the file is created exclusively (a link is never followed),
// owner-only (and executable when asked), written whole and flushed, and so is the
// directory. On a failure nothing of it is left. Answers the package's path.
Result<std::filesystem::path, IoError> write_installer_package(const std::filesystem::path& parent,
                                                               std::string_view file_name, std::string_view bytes,
                                                               bool executable);

}  // namespace tavro::platform
