// The program as a release package installs it for one user (the package's
// install.sh makes the first install, the self-update every later one):
//   <root>/versions/<version>/   the package's files, one folder per version
//   <root>/current               a link to "versions/<version>": the version in use
//   <root>/previous              a link to the version that an update replaced,
//                                kept until the new version has started once
// The program's data folder lies elsewhere and is never touched here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/local_error.h"
#include "core/result.h"

namespace tavro::platform {

// The executable's name inside a version folder.
inline constexpr std::string_view kInstalledProgramName = "tavro-connect";

struct Installation {
  std::filesystem::path root;
  std::string current;  // the version folder that `current` names, where the running program lies

  std::filesystem::path versions() const { return root / "versions"; }
  std::filesystem::path version_folder(std::string_view name) const { return versions() / std::string(name); }
  std::filesystem::path current_link() const { return root / "current"; }
  std::filesystem::path previous_link() const { return root / "previous"; }
};

// True for a name that can be a version folder: not empty, ".", "..", nor
// starting with "." (those are the program's own unpack folders), without "/".
bool is_version_folder_name(std::string_view name);

// The installation that the program at `executable` belongs to: the program lies
// in the version folder that `current` names. Nothing for a program started from
// anywhere else (a build tree, a version folder that is not current).
std::optional<Installation> find_installation(const std::filesystem::path& executable);

// A new, empty, owner-only folder beside the installed versions.
Result<std::filesystem::path, IoError> make_unpack_folder(const Installation& installation);

// Moves `unpacked` to versions/<name> in one rename. A folder already there
// (left by an update that broke off) is first moved into `trash`.
Result<void, IoError> place_version_folder(const Installation& installation, const std::filesystem::path& unpacked,
                                           std::string_view name, const std::filesystem::path& trash);

// Makes `link` a link to `target`, replacing whatever link is there in one rename,
// and flushes its folder.
Result<void, IoError> point_link(const std::filesystem::path& link, const std::filesystem::path& target);

// Removes the folder with everything in it; links inside are removed, never followed.
Result<void, IoError> remove_folder(const std::filesystem::path& folder);

// Once an updated program runs: removes the version folder that `previous` names,
// unless it is the current one, and then the link.
void remove_previous_version(const Installation& installation);

}  // namespace tavro::platform
