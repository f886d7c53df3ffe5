// The package check before a download is kept: the minisign signature of the
// release document, made with the build's update key, must verify, and its
// trusted comment must name the announced version, so that an old signed package
// cannot be passed off as another release.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/update_errors.h"

namespace tavro::shell {

// The text after "version:" of the first tab-separated field of the trusted
// comment that begins with it; nothing when no field does.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Equal as semantic versions with leading "v"s ignored; when either side is not a
// semantic version, the two texts must be equal.
bool is_same_release_version(std::string_view signed_text, std::string_view announced);

struct PackageSignature {
  std::string public_key;  // base64 of the minisign public-key file
  std::string signature;   // base64 of the minisign signature file
  std::string version;     // the announced release version
  bool require_signed_version = true;
};

Result<void, UpdaterFailure> verify_update_package(const PackageSignature& expected, std::string_view package);

}  // namespace tavro::shell
