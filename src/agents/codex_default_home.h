// Codex's own default data directory, which must not change under a running Codex.
#pragma once

#include <filesystem>
#include <optional>

#include "engine/agent_running.h"

namespace tavro::agents {

// CODEX_HOME when it is usable, else the user home's ".codex"; in canonical form
// when it has one. Nothing when the user home cannot be found.
std::optional<std::filesystem::path> codex_default_home();

// The agent-running probe of this computer.
const engine::AgentRunningProbe& program_agent_running_probe();

}  // namespace tavro::agents
