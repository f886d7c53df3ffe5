// The parts of a detect answer that every agent writes alike: where its
// configuration file is and whether it exists, and what was found of its
// installation (command-line program, desktop application, version) and whether
// the agent can therefore be used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agents/version_info.h"
#include "core/json.h"

namespace tavro::agents {

struct AgentInstallation {
  std::optional<std::filesystem::path> cli;      // the command-line program found on the search path
  std::optional<std::filesystem::path> desktop;  // the desktop application's executable
  VersionInfo version;
};

// A command-line program that was found but cannot start or answers its
// "--version" probe with an error: the agent cannot be used through it. A probe
// that runs past its deadline or prints something unexpected does not count.
bool cli_probe_failed(const VersionInfo& version);

// Writes `cliInstalled`, `desktopInstalled`, `installPath` (the desktop
// executable, else the program, else null), `available` (a desktop application,
// else a program whose probe did not fail) and the version keys.
void write_installation(const AgentInstallation& installation, Json& status);

// A metadata query of the path succeeds, links followed, whatever it names.
bool config_exists(const std::filesystem::path& path);

}  // namespace tavro::agents
