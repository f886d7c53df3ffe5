// The check that every update command starts with: reads the release document on
// the product's web site and yields the release when it is newer than the running
// version and its package lies where official packages are published.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "platform/release_platform.h"
#include "shell/update_errors.h"

namespace tavro::shell {

struct ShellServices;

struct UpdaterSettings {
  std::string endpoint;    // the release document, an https address
  std::string public_key;  // base64 of the minisign public-key file that signs packages
  bool require_signed_version = true;
  std::string install_mode = "passive";
  std::string current_version;
  std::string site_origin;    // official packages live on this origin's host
  std::string extra_ca_file;  // a CA trusted besides the system store (test builds)
  // What the release packages of this system are, and so which entry and address are taken.
  platform::ReleasePlatform platform = platform::release_platform();
};

// The updater settings of the running program.
UpdaterSettings updater_settings(const ShellServices& services);

inline constexpr std::chrono::seconds kCheckTimeout{15};
inline constexpr std::chrono::seconds kDownloadTimeout{600};

// A newer release that passed the check.
struct Update {
  std::string version;  // as the release document gives it
  std::string current_version;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;  // base64 of the package's minisign signature file
  std::chrono::seconds download_timeout{0};
  UpdaterSettings settings;  // what it was checked with
};

// The release-document keys of this platform, in the order they are tried:
// "<platform>-x86_64-<bundle>" (only with a bundle), then "<platform>-x86_64".
std::vector<std::string> platform_keys(std::string_view platform, const std::optional<std::string>& bundle);

// Reads the body of a release document: nothing when the release is not newer
// than the running version or has no entry for this platform.
Result<std::optional<Update>, UpdaterFailure> read_release_document(std::string_view body,
                                                                    const UpdaterSettings& settings);

// Asks the web site. Nothing when there is no update; a failure is its bare code.
Result<std::optional<Update>> check_app_update(const UpdaterSettings& settings);

// {"version", "currentVersion", "notes"} in this order.
OrderedJson update_info_json(const Update& update);

}  // namespace tavro::shell
