// What a detection says about the installed version of an agent: the version,
// where it was read, what sort of version it is, what was examined and, when no
// version was found, why. Every reading goes through one normaliser that accepts
// dotted numeric versions only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace tavro::agents {

struct VersionInfo {
  std::optional<std::string> version;  // without a leading "v"
  std::optional<std::string> source;   // "cli-command", "electron-package", "electron-asar", ...
  std::optional<std::string> kind;     // "application", "package" or "file"
  std::string target;                  // "cli" or "desktop"
  std::string status;                  // "ok", or why there is no version

  // A version that was read: status "ok".
  static VersionInfo found(std::string_view target, std::string version, std::string_view source,
                           std::string_view kind);
  // No version, for the given reason.
  static VersionInfo missing(std::string_view target, std::string_view status);

  bool operator==(const VersionInfo&) const = default;
};

inline constexpr std::string_view kCliTarget = "cli";
inline constexpr std::string_view kDesktopTarget = "desktop";

// Writes `version`, `versionSource`, `versionKind` (null when absent),
// `versionTarget` and `versionStatus` into the object.
void serialize_version_info(const VersionInfo& info, Json& object);

// The version in the text (trimmed, byte-order marks at its start dropped, at most
// 128 bytes, the whole text one dotted numeric version with an optional "v", a
// prerelease and a build part) without its "v"; nothing when the text is no such
// version or holds no digit from 1 to 9.
std::optional<std::string> normalize_version(std::string_view text);

// The first version banner in a program's output ("codex-cli 0.46.0", "Claude Code,
// version 2.1.3", "v0.9.1", ...): terminal escapes are removed, then each line must
// be a banner as a whole.
std::optional<std::string> parse_version_output(std::string_view text);

}  // namespace tavro::agents
