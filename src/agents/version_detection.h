// Reading the installed version of an agent: its command-line program is asked
// ("--version"); a desktop application's version comes from its Electron package
// description, else from the registry entry that installed it, else from the
// executable's version resource. No reading fails: each ends in a VersionInfo.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agents/agent_environment.h"
#include "agents/version_info.h"

namespace tavro::agents {

// The "cli" record for the program that `find_executable` found (or did not).
VersionInfo detect_cli_version(const std::optional<std::filesystem::path>& exe, const AgentEnvironment& environment);

// The "desktop" record of the executable that `detect_desktop_app` found, or the
// "not_installed" record.
VersionInfo desktop_not_installed_version(std::string_view agent_id, const std::optional<std::filesystem::path>& exe,
                                          const AgentEnvironment& environment);

// The "desktop" record of an installed executable: "metadata_unavailable" when no
// source answers.
VersionInfo detect_desktop_version(std::string_view agent_id, const std::filesystem::path& exe,
                                   const AgentEnvironment& environment);

// The version that the registry records for this executable: its Store package
// ("windows-store") or its Uninstall entry's `DisplayVersion` ("windows-uninstall").
std::optional<VersionInfo> read_registry_app_version(std::string_view agent_id, const std::filesystem::path& exe,
                                                     const AgentEnvironment& environment);

// The version of the Codex desktop client's Store package installed at the path.
std::optional<std::string> codex_store_version(const std::filesystem::path& path, const AgentEnvironment& environment);

// True when both paths resolve and their canonical forms are equal ignoring ASCII
// case.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The PowerShell script that prints the executable's product and file versions as
// JSON; it reads the file's path from TAVRO_VERSION_FILE, never from its own text.
extern const std::string_view kFileVersionScript;

}  // namespace tavro::agents
