// Claude Desktop's configuration library: inference profiles, one file each in
// `configLibrary/<profile id>.json`, and the index `configLibrary/_meta.json`
// that names the applied profile (`appliedId`) and lists the profiles
// (`entries`, objects with `id` and `name`). The program's own profile is listed
// under the name "Tavro".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::claude_desktop {

inline constexpr std::string_view kClaudeDesktopConfigName = "claude_desktop_config.json";
inline constexpr std::string_view kClaudeLibraryDirName = "configLibrary";
inline constexpr std::string_view kClaudeLibraryIndexName = "_meta.json";
inline constexpr std::string_view kClaudeProductEntryName = "Tavro";
// Claude Desktop reads its inference from the library only in this deployment mode.
inline constexpr std::string_view kClaudeDeploymentModeKey = "deploymentMode";
inline constexpr std::string_view kClaudeThirdPartyMode = "3p";

std::filesystem::path claude_library_dir(const std::filesystem::path& home);
std::filesystem::path claude_library_index_path(const std::filesystem::path& home);
std::filesystem::path claude_profile_path(const std::filesystem::path& home, std::string_view profile_id);

// A profile id as the program writes them: 36 characters, each a digit, "a" to
// "f" or "-". Nothing else is taken for one when reading.
bool is_claude_profile_id(std::string_view text);

// True for an index entry named exactly "Tavro".
bool names_claude_product(const Json& entry);

// Makes `profile_id` the applied profile and lists it once as the product entry
// {"id", "name": "Tavro"} at the end, dropping every earlier entry named "Tavro"
// (the user's entries stay in their order). Fails when the index is not an
// object or its `entries` is not an array.
Status upsert_claude_library_entry(Json& index, const std::string& profile_id);

// The profile Claude Desktop applies: `configLibrary/<appliedId>.json` read as
// JSON; nothing when the index or the profile is missing or no JSON, or when
// `appliedId` is no profile id. The library folder must be a usable directory.
Result<std::optional<Json>> read_claude_config_library(const std::filesystem::path& home);

}  // namespace tavro::agents::claude_desktop
