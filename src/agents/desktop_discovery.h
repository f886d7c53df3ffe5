// Finding the installed executable of an agent's desktop application, however it
// was installed: as a Store (AppX) package, through an installer that registered
// an App Paths or an Uninstall entry, or copied into one of the usual program
// folders. Only reads the registry and the file system; nothing is cached.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "agents/agent_environment.h"

namespace tavro::agents {

// The agent's executable names, display names and lower-case Store package-name
// prefixes, in the order they are tried; empty for an agent without a desktop
// application.
std::span<const std::string_view> agent_exe_names(std::string_view agent_id);
std::span<const std::string_view> agent_display_names(std::string_view agent_id);
std::span<const std::string_view> agent_appx_prefixes(std::string_view agent_id);

// The full path of the agent's installed executable, a regular file; nothing when
// none is found (at once, for an agent without a desktop application).
std::optional<std::filesystem::path> detect_desktop_app(std::string_view agent_id, const AgentEnvironment& environment);

// The first of the agent's executables in the folder, its "app" and "bin"
// subfolders or its "app-*" entries (the highest name first).
std::optional<std::filesystem::path> find_exe_in_install_dir(std::string_view agent_id,
                                                             const std::filesystem::path& folder);

// The absolute path that a registry text names (an App Paths default value or a
// `DisplayIcon`): quoted or bare, with an icon index or arguments dropped and
// %NAME% references expanded. Existence is not checked.
std::optional<std::filesystem::path> parse_registry_exe_path(std::string_view text,
                                                             const AgentEnvironment& environment);

// The folder that an Uninstall entry's `InstallLocation` names: trimmed, stripped
// of double quotes at both ends, %NAME% references expanded; nothing when that is
// not an absolute path.
std::optional<std::filesystem::path> install_location_folder(std::string_view location,
                                                             const AgentEnvironment& environment);

// True when the package key name, its ASCII letters lower-cased, begins with one of
// the agent's Store prefixes.
bool matches_appx_package(std::string_view agent_id, std::string_view package_name);

// A regular file, links followed: what an executable found in the registry or a
// folder must be.
bool is_regular_file_target(const std::filesystem::path& path);

}  // namespace tavro::agents
