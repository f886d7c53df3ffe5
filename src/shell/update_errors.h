// The failures of the updater and the bare codes that the page understands:
// "updateBusy", "updateChanged", "updateNetwork", "updateSignature",
// "updateInstallError", "updatePermission", "updateSpace".
#pragma once

#include <string>
#include <system_error>

namespace tavro::shell {

inline constexpr const char* kUpdateBusy = "updateBusy";
inline constexpr const char* kUpdateChanged = "updateChanged";
inline constexpr const char* kUpdateNetwork = "updateNetwork";
inline constexpr const char* kUpdateSignature = "updateSignature";
inline constexpr const char* kUpdateInstallError = "updateInstallError";
inline constexpr const char* kUpdatePermission = "updatePermission";
inline constexpr const char* kUpdateSpace = "updateSpace";

struct UpdaterFailure {
  enum class Kind {
    // The package does not verify against the key; the key or the signature cannot
    // be decoded; the signature names another version, or none when one is required.
    Signature,
    Io,               // a file operation failed; `io` says how
    InstallerFailed,  // the installer could not be started, or failed
    Network,          // everything else: endpoint, connection, status, time-out, document, version, address
  };
  Kind kind = Kind::Network;
  std::error_code io;  // for Io
  std::string detail;  // for diagnostics only; never shown to the page

  static UpdaterFailure network(std::string detail) { return {Kind::Network, {}, std::move(detail)}; }
  static UpdaterFailure signature(std::string detail) { return {Kind::Signature, {}, std::move(detail)}; }
  static UpdaterFailure io_failure(std::error_code code, std::string detail) {
    return {Kind::Io, code, std::move(detail)};
  }
  static UpdaterFailure installer(std::string detail) { return {Kind::InstallerFailed, {}, std::move(detail)}; }
};

// The bare code of one failure: permission denied and a full disk have codes of
// their own, any other file failure and a failed installer are install errors.
std::string update_error_code(UpdaterFailure failure);

}  // namespace tavro::shell
