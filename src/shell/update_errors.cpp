/*
 * Maps each kind of updater failure to one bare code, dropping the detail text.
 */
#include "shell/update_errors.h"

namespace tavro::shell {

std::string update_error_code(UpdaterFailure failure) {
  switch (failure.kind) {
    case UpdaterFailure::Kind::Signature:
      return kUpdateSignature;
    case UpdaterFailure::Kind::Io:
      // Comparing with std::errc goes through the code's category, so equivalent native system
      // codes match too.
      if (failure.io == std::errc::permission_denied || failure.io == std::errc::operation_not_permitted) {
        return kUpdatePermission;
      }
      if (failure.io == std::errc::no_space_on_device) return kUpdateSpace;
      return kUpdateInstallError;
    case UpdaterFailure::Kind::InstallerFailed:
      return kUpdateInstallError;
    case UpdaterFailure::Kind::Network:
      return kUpdateNetwork;
  }
  return kUpdateNetwork;
}

}  // namespace tavro::shell
